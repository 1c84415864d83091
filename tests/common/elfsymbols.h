// Reads the dynamic symbol table of an ELF shared object straight from the
// file, so that export tests need no outside tool.
#pragma once

#include <string>
#include <vector>

namespace kvtest {

struct ElfSymbol
{
	std::string name;
	unsigned type {0};       // STT_*
	unsigned binding {0};    // STB_*
	unsigned visibility {0}; // STV_*
	bool defined {false};    // section index other than SHN_UNDEF
};

/** Every entry of .dynsym but the null one. Empty with 'error' set when the file is not a
    64-bit little-endian ELF object or has no dynamic symbol table. */
std::vector<ElfSymbol> readDynamicSymbols (const std::string& path, std::string& error);

/** The libraries that the file names as needed (DT_NEEDED), in their order. Empty with
    'error' set when the file is no such ELF object or has no dynamic section. */
std::vector<std::string> readNeededLibraries (const std::string& path, std::string& error);

/** The names a loader can bind to: defined, global, weak or unique, default or protected
    visibility, not a section or file symbol. Sorted. */
std::vector<std::string> exportedNames (const std::vector<ElfSymbol>& symbols);

} // namespace kvtest
