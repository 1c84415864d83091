#include "elfsymbols.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>

namespace kvtest {

std::vector<ElfSymbol> readDynamicSymbols (const std::string& path, std::string& error)
{
	std::ifstream file (path, std::ios::binary);
	if (!file)
	{
		error = "cannot open " + path;
		return {};
	}
	const std::vector<char> image ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
	auto fits = [&image] (size_t offset, size_t size) { return offset <= image.size () && size <= image.size () - offset; };

	Elf64_Ehdr header;
	if (!fits (0, sizeof header))
	{
		error = path + " is too short for an ELF header";
		return {};
	}
	std::memcpy (&header, image.data (), sizeof header);
	if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
	    header.e_ident[EI_DATA] != ELFDATA2LSB)
	{
		error = path + " is not a 64-bit little-endian ELF file";
		return {};
	}
	if (header.e_shentsize != sizeof (Elf64_Shdr) || !fits (header.e_shoff, size_t (header.e_shnum) * sizeof (Elf64_Shdr)))
	{
		error = path + " has no readable section table";
		return {};
	}
	std::vector<Elf64_Shdr> sections (header.e_shnum);
	std::memcpy (sections.data (), image.data () + header.e_shoff, sections.size () * sizeof (Elf64_Shdr));

	for (const auto& section : sections)
	{
		if (section.sh_type != SHT_DYNSYM)
			continue;
		if (section.sh_link >= sections.size () || section.sh_entsize != sizeof (Elf64_Sym) ||
		    !fits (section.sh_offset, section.sh_size))
		{
			error = path + ": malformed .dynsym";
			return {};
		}
		const Elf64_Shdr& strings = sections[section.sh_link];
		if (!fits (strings.sh_offset, strings.sh_size))
		{
			error = path + ": malformed dynamic string table";
			return {};
		}
		std::vector<ElfSymbol> symbols;
		const size_t count = section.sh_size / sizeof (Elf64_Sym);
		for (size_t i = 1; i < count; ++i)
		{
			Elf64_Sym sym;
			std::memcpy (&sym, image.data () + section.sh_offset + i * sizeof (Elf64_Sym), sizeof sym);
			ElfSymbol out;
			if (sym.st_name < strings.sh_size)
			{
				const char* name = image.data () + strings.sh_offset + sym.st_name;
				out.name.assign (name, strnlen (name, strings.sh_size - sym.st_name));
			}
			out.type = ELF64_ST_TYPE (sym.st_info);
			out.binding = ELF64_ST_BIND (sym.st_info);
			out.visibility = ELF64_ST_VISIBILITY (sym.st_other);
			out.defined = sym.st_shndx != SHN_UNDEF;
			symbols.push_back (out);
		}
		return symbols;
	}
	error = path + " has no dynamic symbol table";
	return {};
}

std::vector<std::string> exportedNames (const std::vector<ElfSymbol>& symbols)
{
	std::vector<std::string> names;
	for (const auto& s : symbols)
	{
		const bool bindable = s.binding == STB_GLOBAL || s.binding == STB_WEAK || s.binding == STB_GNU_UNIQUE;
		const bool visible = s.visibility == STV_DEFAULT || s.visibility == STV_PROTECTED;
		if (s.defined && bindable && visible && s.type != STT_SECTION && s.type != STT_FILE)
			names.push_back (s.name);
	}
	std::sort (names.begin (), names.end ());
	return names;
}

} // namespace kvtest
