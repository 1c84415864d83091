/*
 * Reads a 64-bit little-endian ELF file from disk to list its dynamic symbols and the libraries it
 * needs, without loading it. ElfImage holds the whole file and its section table; each reader
 * loads one, takes the first section of the wanted type, checks that it and its linked string
 * table lie inside the file, then copies entries out one by one. exportedNames filters the symbol
 * list down to defined names that other modules can bind to, and sorts them. Failures return an
 * empty result with the reason in error.
 */
#include "elfsymbols.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>

namespace kvtest {

namespace {

/** A whole ELF file with its section table, checked for the reads below. */
struct ElfImage
{
	std::vector<char> bytes;
	std::vector<Elf64_Shdr> sections;

	// Checking offset first lets size be compared with what remains, so offset plus size never
	// overflows: in 100 bytes, offset 90 with size 20 fails because 20 exceeds 10.
	bool fits (size_t offset, size_t size) const { return offset <= bytes.size () && size <= bytes.size () - offset; }

	bool load (const std::string& path, std::string& error)
	{
		std::ifstream file (path, std::ios::binary);
		if (!file)
		{
			error = "cannot open " + path;
			return false;
		}
		bytes.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ());
		Elf64_Ehdr header;
		if (!fits (0, sizeof header))
		{
			error = path + " is too short for an ELF header";
			return false;
		}
		// Structs are copied out rather than read through cast pointers, since the byte vector
		// gives no alignment for them.
		std::memcpy (&header, bytes.data (), sizeof header);
		if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
		    header.e_ident[EI_DATA] != ELFDATA2LSB)
		{
			error = path + " is not a 64-bit little-endian ELF file";
			return false;
		}
		// Entries must be the size of the struct read here, or the copy below would misread every
		// section.
		if (header.e_shentsize != sizeof (Elf64_Shdr) ||
		    !fits (header.e_shoff, size_t (header.e_shnum) * sizeof (Elf64_Shdr)))
		{
			error = path + " has no readable section table";
			return false;
		}
		sections.resize (header.e_shnum);
		std::memcpy (sections.data (), bytes.data () + header.e_shoff, sections.size () * sizeof (Elf64_Shdr));
		return true;
	}

	/** The string table that a section links to; null when it lies outside the file. */
	const Elf64_Shdr* linkedStrings (const Elf64_Shdr& section) const
	{
		// sh_link is an index into the section table and is bounded before use.
		if (section.sh_link >= sections.size ())
			return nullptr;
		const Elf64_Shdr& strings = sections[section.sh_link];
		return fits (strings.sh_offset, strings.sh_size) ? &strings : nullptr;
	}

	std::string stringAt (const Elf64_Shdr& strings, size_t offset) const
	{
		// An offset past the table gives an empty name; strnlen stops at the table's end when the
		// string has no terminator.
		if (offset >= strings.sh_size)
			return {};
		const char* text = bytes.data () + strings.sh_offset + offset;
		return std::string (text, strnlen (text, strings.sh_size - offset));
	}
};

} // namespace

std::vector<ElfSymbol> readDynamicSymbols (const std::string& path, std::string& error)
{
	ElfImage image;
	if (!image.load (path, error))
		return {};
	for (const auto& section : image.sections)
	{
		if (section.sh_type != SHT_DYNSYM)
			continue;
		const Elf64_Shdr* strings = image.linkedStrings (section);
		if (!strings || section.sh_entsize != sizeof (Elf64_Sym) || !image.fits (section.sh_offset, section.sh_size))
		{
			error = path + ": malformed .dynsym";
			return {};
		}
		std::vector<ElfSymbol> symbols;
		// Integer division drops any partial entry at the end; index 0 is skipped below because it
		// is the reserved null symbol.
		const size_t count = section.sh_size / sizeof (Elf64_Sym);
		for (size_t i = 1; i < count; ++i)
		{
			Elf64_Sym sym;
			std::memcpy (&sym, image.bytes.data () + section.sh_offset + i * sizeof (Elf64_Sym), sizeof sym);
			ElfSymbol out;
			out.name = image.stringAt (*strings, sym.st_name);
			out.type = ELF64_ST_TYPE (sym.st_info);
			out.binding = ELF64_ST_BIND (sym.st_info);
			out.visibility = ELF64_ST_VISIBILITY (sym.st_other);
			out.defined = sym.st_shndx != SHN_UNDEF;
			symbols.push_back (out);
		}
		// Only the first dynamic symbol section is read.
		return symbols;
	}
	error = path + " has no dynamic symbol table";
	return {};
}

std::vector<std::string> readNeededLibraries (const std::string& path, std::string& error)
{
	ElfImage image;
	if (!image.load (path, error))
		return {};
	for (const auto& section : image.sections)
	{
		if (section.sh_type != SHT_DYNAMIC)
			continue;
		const Elf64_Shdr* strings = image.linkedStrings (section);
		if (!strings || section.sh_entsize != sizeof (Elf64_Dyn) || !image.fits (section.sh_offset, section.sh_size))
		{
			error = path + ": malformed .dynamic";
			return {};
		}
		std::vector<std::string> needed;
		for (size_t i = 0; i < section.sh_size / sizeof (Elf64_Dyn); ++i)
		{
			Elf64_Dyn entry;
			std::memcpy (&entry, image.bytes.data () + section.sh_offset + i * sizeof (Elf64_Dyn), sizeof entry);
			// DT_NULL ends the array, so entries after it are never read.
			if (entry.d_tag == DT_NULL)
				break;
			if (entry.d_tag == DT_NEEDED)
				needed.push_back (image.stringAt (*strings, entry.d_un.d_val));
		}
		return needed;
	}
	error = path + " has no dynamic section";
	return {};
}

std::vector<std::string> exportedNames (const std::vector<ElfSymbol>& symbols)
{
	std::vector<std::string> names;
	for (const auto& s : symbols)
	{
		// Only defined symbols with global, weak or unique binding and default or protected
		// visibility count; section and file symbols are left out.
		const bool bindable = s.binding == STB_GLOBAL || s.binding == STB_WEAK || s.binding == STB_GNU_UNIQUE;
		const bool visible = s.visibility == STV_DEFAULT || s.visibility == STV_PROTECTED;
		if (s.defined && bindable && visible && s.type != STT_SECTION && s.type != STT_FILE)
			names.push_back (s.name);
	}
	// Sorted, so the result does not depend on symbol table order.
	std::sort (names.begin (), names.end ());
	return names;
}

} // namespace kvtest
