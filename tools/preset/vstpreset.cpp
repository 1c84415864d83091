/*
 * Reads and writes the .vstpreset layout that the header describes. parse checks the header, the
 * class ID and the chunk list against the buffer size, and only then copies the "Comp", "Cont" and
 * "Info" chunks into a Preset. serialize places the chunks right after the 48-byte header and
 * appends the list after them. readFile loads a file up to kMaxFileSize and hands the bytes to
 * parse. The XML helpers form a pair: metaInfoValue reads back the Attr elements that metaInfoXml
 * writes and resolves the entities that appendEscaped produces.
 */
#include "vstpreset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace kvpreset {

namespace {

constexpr char kHeaderId[4] = {'V', 'S', 'T', '3'};
constexpr char kListId[4] = {'L', 'i', 's', 't'};
constexpr char kComponentId[4] = {'C', 'o', 'm', 'p'};
constexpr char kControllerId[4] = {'C', 'o', 'n', 't'};
constexpr char kMetaInfoId[4] = {'I', 'n', 'f', 'o'};
// The list offset follows the 4-byte "VST3", the 4-byte version and the 32-digit class ID: 4 + 4 +
// 32 = 40.
constexpr std::size_t kListOffsetAt = 40;
constexpr std::size_t kListHeaderSize = 8;  // "List" and the entry count
// 4 bytes of id, then an 8-byte offset and an 8-byte size.
constexpr std::size_t kEntrySize = 20;      // id, offset, size

// Little-endian: the loop starts at the highest byte and shifts each lower one in, so the bytes 30
// 00 00 00 read with 4 give 48.
std::uint64_t readLe (const std::uint8_t* p, int bytes)
{
	std::uint64_t v = 0;
	for (int i = bytes - 1; i >= 0; --i)
		v = v << 8 | p[i];
	return v;
}

bool isHexDigit (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

struct Entry
{
	std::uint64_t offset;
	std::uint64_t size;
};

/** The first entry with this id; its data must lie within the file. */
bool findChunk (const std::uint8_t* list, std::uint32_t count, std::size_t fileSize, const char (&id)[4],
                std::optional<Entry>& found, std::string& error)
{
	// Only the first entry with the id counts; later duplicates are never looked at.
	for (std::uint32_t i = 0; i < count; ++i)
	{
		const std::uint8_t* e = list + i * kEntrySize;
		if (std::memcmp (e, id, 4) != 0)
			continue;
		const std::uint64_t offset = readLe (e + 4, 8);
		const std::uint64_t size = readLe (e + 12, 8);
		// Both are signed 64-bit in the file: a negative one reads as huge here and fails too.
		// Chunk data follows the header.
		if (offset < kHeaderSize || offset > fileSize || size > fileSize - offset)
		{
			// The offset is printed as signed, so a negative value in the file appears negative in
			// the message.
			error = "is damaged: its \"" + std::string (id, 4) + "\" chunk (" + std::to_string (size) +
			        " bytes at byte " + std::to_string (static_cast<std::int64_t> (offset)) + ") lies outside the data " +
			        "between its header and the end of the file (" + std::to_string (fileSize) + " bytes)";
			return false;
		}
		found = Entry {offset, size};
		return true;
	}
	// A missing chunk is not an error here: found stays empty, and parse decides which chunks it
	// requires.
	return true;
}

} // namespace

bool parse (const std::uint8_t* data, std::size_t size, Preset& preset, std::string& error)
{
	// The id is checked before the header size, so a short file of another kind is reported as not
	// a preset rather than as damaged.
	if (size < sizeof (kHeaderId) || std::memcmp (data, kHeaderId, sizeof (kHeaderId)) != 0)
	{
		error = "is not a VST 3 preset: it does not start with \"VST3\"";
		return false;
	}
	if (size < kHeaderSize)
	{
		error = "is damaged: it ends inside its header (" + std::to_string (size) + " of " +
		        std::to_string (kHeaderSize) + " bytes)";
		return false;
	}
	// The format version is not checked: hosts read every version the same way.
	const char* id = reinterpret_cast<const char*> (data + 8);
	// Only the digits are checked, in either case; the class ID is stored exactly as written.
	for (std::size_t i = 0; i < kClassIdSize; ++i)
	{
		if (!isHexDigit (id[i]))
		{
			error = "is damaged: its class ID is not 32 hexadecimal digits";
			return false;
		}
	}
	const std::uint64_t listOffset = readLe (data + kListOffsetAt, 8);
	// listOffset > size is tested before size - listOffset is taken, so the subtraction cannot
	// wrap; the lower bound keeps the list from overlapping the header.
	if (listOffset < kHeaderSize || listOffset > size || size - listOffset < kListHeaderSize)
	{
		error = "is damaged: its chunk list (at byte " + std::to_string (static_cast<std::int64_t> (listOffset)) +
		        ") lies outside the file (" + std::to_string (size) + " bytes)";
		return false;
	}
	const std::uint8_t* list = data + listOffset;
	if (std::memcmp (list, kListId, sizeof (kListId)) != 0)
	{
		error = "is damaged: there is no chunk list (\"List\") at byte " + std::to_string (listOffset);
		return false;
	}
	// Read as signed, so a count with its high bit set is negative and fails the count < 1 test.
	const auto count = static_cast<std::int32_t> (readLe (list + 4, 4));
	// The number of whole 20-byte entries that fit after "List" and the count; for example, 60
	// bytes left gives room 3.
	const std::size_t room = (size - listOffset - kListHeaderSize) / kEntrySize;
	if (count < 1 || static_cast<std::uint64_t> (count) > room)
	{
		error = "is damaged: its chunk list has " + std::to_string (count) + " entries where the file has room for " +
		        std::to_string (room);
		return false;
	}

	std::optional<Entry> component, controller, metaInfo;
	const auto entries = list + kListHeaderSize;
	const auto n = static_cast<std::uint32_t> (count);
	// The calls stop at the first failure, whose message stays in 'error'.
	if (!findChunk (entries, n, size, kComponentId, component, error) ||
	    !findChunk (entries, n, size, kControllerId, controller, error) ||
	    !findChunk (entries, n, size, kMetaInfoId, metaInfo, error))
		return false;
	if (!component)
	{
		error = "holds no component state (no \"Comp\" chunk)";
		return false;
	}

	// 'preset' is written only after every check has passed, so a failed parse leaves it as it
	// was.
	preset.classId.assign (id, kClassIdSize);
	preset.componentState.assign (data + component->offset, data + component->offset + component->size);
	if (controller)
		preset.controllerState.emplace (data + controller->offset, data + controller->offset + controller->size);
	else
		preset.controllerState.reset ();
	if (metaInfo)
		preset.metaInfo.emplace (reinterpret_cast<const char*> (data + metaInfo->offset), metaInfo->size);
	else
		preset.metaInfo.reset ();
	return true;
}

std::vector<std::uint8_t> serialize (const Preset& preset)
{
	struct Chunk
	{
		const char* id;
		const void* data;
		std::size_t size;
		std::uint64_t offset;
	};
	// "Comp" is always written, even when the state is empty.
	std::vector<Chunk> chunks = {{kComponentId, preset.componentState.data (), preset.componentState.size (), 0}};
	if (preset.controllerState)
		chunks.push_back ({kControllerId, preset.controllerState->data (), preset.controllerState->size (), 0});
	// Last: the SDK's preset code only rewrites meta information that ends the list.
	if (preset.metaInfo)
		chunks.push_back ({kMetaInfoId, preset.metaInfo->data (), preset.metaInfo->size (), 0});
	// The chunk data begins right after the header. For example, "Comp" of 100 bytes and "Info" of
	// 300 bytes get offsets 48 and 148, the list starts at 448, and the file is 448 + 8 + 2 × 20 =
	// 496 bytes.
	std::size_t listOffset = kHeaderSize;
	for (auto& chunk : chunks)
	{
		chunk.offset = listOffset;
		listOffset += chunk.size;
	}

	std::vector<std::uint8_t> out (listOffset + kListHeaderSize + chunks.size () * kEntrySize);
	std::size_t at = 0;
	// memcpy is skipped for zero bytes, since data () of an empty vector may be null.
	const auto put = [&] (const void* bytes, std::size_t n) {
		if (n > 0)
			std::memcpy (out.data () + at, bytes, n);
		at += n;
	};
	const auto putLe = [&] (std::uint64_t v, int bytes) {
		for (int i = 0; i < bytes; ++i)
			out[at++] = static_cast<std::uint8_t> (v >> (8 * i));
	};
	put (kHeaderId, 4);
	putLe (static_cast<std::uint32_t> (kFormatVersion), 4);
	// Cut or padded with '0' to exactly 32 characters, so the header is always 48 bytes and the
	// list offset stays correct.
	std::string id = preset.classId.substr (0, kClassIdSize);
	id.resize (kClassIdSize, '0');
	put (id.data (), kClassIdSize);
	putLe (listOffset, 8);
	for (const auto& chunk : chunks)
		put (chunk.data, chunk.size);
	put (kListId, 4);
	putLe (chunks.size (), 4);
	for (const auto& chunk : chunks)
	{
		put (chunk.id, 4);
		putLe (chunk.offset, 8);
		putLe (chunk.size, 8);
	}
	return out;
}

bool readFile (const std::string& path, Preset& preset, std::string& error)
{
	struct stat st {};
	// stat comes first so that a missing path, a non-file and an oversized file each get their own
	// message before anything is read.
	if (::stat (path.c_str (), &st) != 0)
	{
		error = errno == ENOENT ? "preset file '" + path + "' does not exist"
		                        : "cannot read the preset '" + path + "': " + std::strerror (errno);
		return false;
	}
	if (!S_ISREG (st.st_mode))
	{
		error = "the preset '" + path + "' is not a file";
		return false;
	}
	// 16u << 20 shifted back by 20 prints as 16 MiB.
	if (static_cast<std::uint64_t> (st.st_size) > kMaxFileSize)
	{
		error = "the preset '" + path + "' is not a VST 3 preset of this plug-in: it is larger than " +
		        std::to_string (kMaxFileSize >> 20) + " MiB";
		return false;
	}
	std::FILE* f = std::fopen (path.c_str (), "rb");
	if (!f)
	{
		error = "cannot read the preset '" + path + "': " + std::strerror (errno);
		return false;
	}
	std::vector<std::uint8_t> bytes (static_cast<std::size_t> (st.st_size));
	// An empty file is not read; parse then rejects it as not starting with "VST3".
	const std::size_t got = bytes.empty () ? 0 : std::fread (bytes.data (), 1, bytes.size (), f);
	const bool failed = std::ferror (f) != 0;
	std::fclose (f);
	// A read that returns fewer bytes than stat reported also fails.
	if (failed || got != bytes.size ())
	{
		error = "cannot read the preset '" + path + "'";
		return false;
	}
	std::string why;
	if (!parse (bytes.data (), bytes.size (), preset, why))
	{
		error = "the preset '" + path + "' " + why;
		return false;
	}
	return true;
}

std::string classIdText (const Steinberg::TUID cid)
{
	// One byte more than the 32 digits, for the terminator that toString writes.
	char text[kClassIdSize + 1] {};
	Steinberg::FUID::fromTUID (cid).toString (text);
	return std::string (text, kClassIdSize);
}

bool sameClassId (const std::string& a, const std::string& b)
{
	if (a.size () != b.size ())
		return false;
	for (std::size_t i = 0; i < a.size (); ++i)
	{
		// Only ASCII letters are lowered, so "ABCD" and "abcd" match; strings of different lengths
		// never do.
		const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };
		if (lower (a[i]) != lower (b[i]))
			return false;
	}
	return true;
}

namespace {

// All five XML special characters are escaped, so a value may hold quotes of either kind inside
// the double-quoted attribute.
void appendEscaped (std::string& out, const std::string& text)
{
	for (char c : text)
	{
		switch (c)
		{
			case '&': out += "&amp;"; break;
			case '<': out += "&lt;"; break;
			case '>': out += "&gt;"; break;
			case '"': out += "&quot;"; break;
			case '\'': out += "&apos;"; break;
			default: out += c;
		}
	}
}

// Writes the code point as 1 to 4 UTF-8 bytes; for example, 0xE9 becomes C3 A9. unescaped only
// passes values up to 0x10FFFF that are not surrogates.
void appendUtf8 (std::string& out, std::uint32_t code)
{
	if (code < 0x80)
		out += static_cast<char> (code);
	else if (code < 0x800)
	{
		out += static_cast<char> (0xC0 | code >> 6);
		out += static_cast<char> (0x80 | (code & 0x3F));
	}
	else if (code < 0x10000)
	{
		out += static_cast<char> (0xE0 | code >> 12);
		out += static_cast<char> (0x80 | ((code >> 6) & 0x3F));
		out += static_cast<char> (0x80 | (code & 0x3F));
	}
	else
	{
		out += static_cast<char> (0xF0 | code >> 18);
		out += static_cast<char> (0x80 | ((code >> 12) & 0x3F));
		out += static_cast<char> (0x80 | ((code >> 6) & 0x3F));
		out += static_cast<char> (0x80 | (code & 0x3F));
	}
}

/** An attribute value with its entities resolved; one that names no character stays as written. */
std::string unescaped (const std::string& text)
{
	static const std::pair<const char*, char> kNamed[] = {
		{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
	std::string out;
	for (std::size_t i = 0; i < text.size (); ++i)
	{
		const std::size_t semicolon = text[i] == '&' ? text.find (';', i) : std::string::npos;
		// An '&' with no ';' within 10 characters is copied as a plain character.
		if (semicolon == std::string::npos || semicolon - i > 10)
		{
			out += text[i];
			continue;
		}
		const std::string entity = text.substr (i + 1, semicolon - i - 1);
		bool known = false;
		for (const auto& [name, c] : kNamed)
			if (entity == name)
			{
				out += c;
				known = true;
			}
		// Numeric references, decimal such as "#65" or hexadecimal such as "#x41"; a lone "#" is
		// not treated as one.
		if (!known && entity.size () > 1 && entity[0] == '#')
		{
			const bool hex = entity[1] == 'x' || entity[1] == 'X';
			const std::string digits = entity.substr (hex ? 2 : 1);
			std::uint32_t code = 0;
			bool valid = !digits.empty ();
			for (char d : digits)
			{
				const int v = d >= '0' && d <= '9'                   ? d - '0'
				              : hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f' ? (d | 0x20) - 'a' + 10
				                                                      : -1;
				// The limit is tested before each multiply, so code stays within 32 bits; once it
				// is exceeded, valid stays false and code is held at 0.
				valid = valid && v >= 0 && code <= 0x10FFFF;
				code = valid ? code * (hex ? 16 : 10) + static_cast<std::uint32_t> (v) : 0;
			}
			// Zero, values above 0x10FFFF and surrogates such as "&#xD800;" stay as written.
			if (valid && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
			{
				appendUtf8 (out, code);
				known = true;
			}
		}
		// A resolved entity skips to its ';'. For an unknown one only the '&' is copied, and the
		// rest of it is copied as plain text on the next turns.
		if (known)
			i = semicolon;
		else
			out += text[i];
	}
	return out;
}

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

std::string metaInfoXml (const std::string& name, const std::string& comment)
{
	// The layout is fixed, and metaInfoValue reads back each value it writes.
	std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n";
	const auto attr = [&] (const char* id, const std::string& value) {
		xml += "\t<Attr id=\"";
		xml += id;
		xml += "\" value=\"";
		appendEscaped (xml, value);
		xml += "\" type=\"string\"/>\n";
	};
	attr ("MediaType", "VstPreset");
	attr ("Name", name);
	attr ("Comment", comment);
	xml += "</MetaInfo>\n";
	return xml;
}

std::string metaInfoValue (const std::string& xml, const std::string& id)
{
	constexpr const char* kTag = "<Attr";
	constexpr std::size_t kTagLength = 5;
	for (std::size_t at = xml.find (kTag); at != std::string::npos; at = xml.find (kTag, at + kTagLength))
	{
		std::size_t i = at + kTagLength;
		// Requiring whitespace after "<Attr" skips other tags that begin with those letters, such
		// as "<Attribute".
		if (i >= xml.size () || !isSpace (xml[i]))
			continue;
		// name="value" pairs up to the end of the tag.
		std::string attrId, value;
		bool hasId = false, hasValue = false;
		for (;;)
		{
			while (i < xml.size () && isSpace (xml[i]))
				++i;
			const std::size_t nameStart = i;
			while (i < xml.size () && xml[i] != '=' && xml[i] != '>' && xml[i] != '/' && !isSpace (xml[i]))
				++i;
			const std::string name = xml.substr (nameStart, i - nameStart);
			while (i < xml.size () && isSpace (xml[i]))
				++i;
			// The end of the tag, or a malformed pair, ends the scan; any id and value read before
			// it still count.
			if (name.empty () || i >= xml.size () || xml[i] != '=')
				break;
			++i;
			while (i < xml.size () && isSpace (xml[i]))
				++i;
			if (i >= xml.size () || (xml[i] != '"' && xml[i] != '\''))
				break;
			// A value ends at the same quote character that opened it, so values in single or
			// double quotes both work.
			const std::size_t close = xml.find (xml[i], i + 1);
			if (close == std::string::npos)
				break;
			const std::string text = unescaped (xml.substr (i + 1, close - i - 1));
			i = close + 1;
			if (name == "id")
			{
				attrId = text;
				hasId = true;
			}
			else if (name == "value")
			{
				value = text;
				hasValue = true;
			}
		}
		// The first Attr that has both a matching id and a value wins; when there is none, the
		// empty result looks the same as an empty value.
		if (hasId && hasValue && attrId == id)
			return value;
	}
	return {};
}

} // namespace kvpreset
