/*
 * Builds the module information a host reads from a loaded module's factory and writes it as JSON.
 * describeModule copies the factory fields and, for each class, the richest record it offers.
 * Fixed-width char8 and char16 fields become UTF-8 through fieldText. findSnapshots scans the
 * bundle's snapshot folder for files named exactly as snapshotFileName writes them. toJson walks
 * the result with JsonWriter, which keeps one flag per open bracket so that commas go only between
 * items.
 */
#include "moduleinfo.h"

#include "kvhost/module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace kvbundle {

using namespace Steinberg;

namespace {

/** A zero-terminated text in a fixed-width field (no terminator when it fills the field). */
std::string fieldText (const char8* field, size_t size) { return std::string (field, strnlen (field, size)); }

// Converts UTF-16 to UTF-8, stopping at the first zero unit or at the field's width, whichever
// comes first.
std::string fieldText (const char16* field, size_t size)
{
	std::string out;
	for (size_t i = 0; i < size && field[i]; ++i)
	{
		// Read as an unsigned 16-bit unit, whatever the signedness of char16.
		uint32_t c = static_cast<uint16_t> (field[i]);
		// A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
		// (0x3D << 10) + 0x200 = 0x1F600, written as the four bytes F0 9F 98 80.
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < size && field[i + 1] >= 0xDC00 && field[i + 1] < 0xE000)
			c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t> (field[++i]) - 0xDC00);
		if (c < 0x80)
			out += static_cast<char> (c);
		else if (c < 0x800)
			out += {static_cast<char> (0xC0 | (c >> 6)), static_cast<char> (0x80 | (c & 0x3F))};
		else if (c < 0x10000)
			out += {static_cast<char> (0xE0 | (c >> 12)), static_cast<char> (0x80 | ((c >> 6) & 0x3F)),
			        static_cast<char> (0x80 | (c & 0x3F))};
		else
			out += {static_cast<char> (0xF0 | (c >> 18)), static_cast<char> (0x80 | ((c >> 12) & 0x3F)),
			        static_cast<char> (0x80 | ((c >> 6) & 0x3F)), static_cast<char> (0x80 | (c & 0x3F))};
	}
	return out;
}

// Takes the width from the array type, so a record field's size is never passed by hand.
template <typename Char, size_t N>
std::string text (const Char (&field)[N])
{
	return fieldText (field, N);
}

// Splits a '|'-separated list and drops the empty parts: "Fx||Delay" gives "Fx" and "Delay".
std::vector<std::string> splitSubCategories (const std::string& list)
{
	std::vector<std::string> parts;
	std::stringstream s (list);
	for (std::string part; std::getline (s, part, '|');)
		if (!part.empty ())
			parts.push_back (part);
	return parts;
}

std::string quoted (const std::string& value)
{
	std::string out = "\"";
	for (const char c : value)
	{
		if (c == '"' || c == '\\')
			out += {'\\', c};
		else if (static_cast<unsigned char> (c) < 0x20)
		{
			char escape[8];
			std::snprintf (escape, sizeof escape, "\\u%04X", static_cast<unsigned> (c));
			out += escape;
		}
		else
			out += c;
	}
	return out + "\"";
}

std::string number (double value)
{
	char buffer[32];
	// %g gives up to six significant digits with no trailing zeros, so scale 2.0 is written 2 and
	// 1.5 is written 1.5.
	std::snprintf (buffer, sizeof buffer, "%g", value);
	return buffer;
}

/** Writes JSON members and items with commas only between them. */
class JsonWriter
{
public:
	// Writes the key, if any, and the bracket, then pushes a flag that stays true until the first
	// member inside is written.
	void open (const char* key, char bracket)
	{
		prefix (key);
		out += bracket;
		first.push_back (true);
	}
	// An empty container closes on the same line, as "[]"; otherwise the bracket goes on a new
	// line, indented to the outer level because the flag is popped before newline runs.
	void close (char bracket)
	{
		const bool empty = first.back ();
		first.pop_back ();
		if (!empty)
			newline ();
		out += bracket;
	}
	void value (const char* key, const std::string& literal)
	{
		prefix (key);
		out += literal;
	}
	std::string result () { return out + "\n"; }

private:
	// Before a member or item inside a container: a comma unless it is the first, then a new line
	// indented two spaces per open level. A null key writes a bare value, as array items and the
	// root need.
	void prefix (const char* key)
	{
		if (!first.empty ())
		{
			if (!first.back ())
				out += ',';
			first.back () = false;
			newline ();
		}
		if (key)
			out += quoted (key) + ": ";
	}
	void newline () { out += "\n" + std::string (2 * first.size (), ' '); }

	std::string out;
	std::vector<bool> first;
};

} // namespace

std::string classIdText (const TUID cid)
{
	// toString writes 32 digits and a terminator, hence 33 zeroed chars.
	char8 digits[33] {};
	FUID::fromTUID (cid).toString (digits);
	return digits;
}

std::string snapshotFileName (const std::string& cidText, double scaleFactor)
{
	// Scale 1 has no suffix; other scales get one decimal, so 2 gives "<cid>_snapshot_2.0x.png"
	// and 1.5 gives "<cid>_snapshot_1.5x.png".
	if (scaleFactor == 1.)
		return cidText + "_snapshot.png";
	char scale[32];
	std::snprintf (scale, sizeof scale, "%.1f", scaleFactor);
	return cidText + "_snapshot_" + scale + "x.png";
}

std::vector<Snapshot> findSnapshots (const std::string& bundleFolder, const std::string& cidText)
{
	namespace fs = std::filesystem;
	const std::string stem = cidText + "_snapshot";
	std::vector<Snapshot> found;
	std::error_code ec;
	// With 'ec' set, a missing or unreadable folder yields no entries instead of throwing, so a
	// class without snapshots gets an empty list.
	for (const auto& entry : fs::directory_iterator (fs::u8path (bundleFolder) / kSnapshotFolder, ec))
	{
		const std::string name = entry.path ().filename ().u8string ();
		if (!entry.is_regular_file () || name.compare (0, stem.size (), stem) != 0)
			continue;
		// "_snapshot.png", or "_snapshot_<scale>x.png" with the scale as snapshotFileName writes it
		double scale = 1.;
		const std::string rest = name.substr (stem.size ());
		if (rest != ".png")
		{
			// At least "_", one digit and "x.png" make 7 characters. The name must also be exactly
			// what snapshotFileName writes for the parsed scale, so "_2x.png" and "_2.00x.png" are
			// skipped, while "_2.0x.png" is kept.
			if (rest.size () < 7 || rest[0] != '_' || rest.compare (rest.size () - 5, 5, "x.png") != 0)
				continue;
			const std::string digits = rest.substr (1, rest.size () - 6);
			char* end = nullptr;
			scale = std::strtod (digits.c_str (), &end);
			if (end != digits.c_str () + digits.size () || !(scale > 0.) || snapshotFileName (cidText, scale) != name)
				continue;
		}
		found.push_back ({scale, std::string (kSnapshotFolder) + "/" + name});
	}
	// Sorted by scale, so scale 1 is listed first whatever order the directory gives; names are
	// fixed by their scale, so no two entries share one.
	std::sort (found.begin (), found.end (),
	           [] (const Snapshot& a, const Snapshot& b) { return a.scaleFactor < b.scaleFactor; });
	return found;
}

ModuleInfo describeModule (const kvhost::Module& module, const std::string& name, const std::string& version,
                           const std::string& bundleFolder)
{
	ModuleInfo info;
	info.name = name;
	info.version = version;
	const PFactoryInfo& factory = module.factoryInfo ();
	info.vendor = text (factory.vendor);
	info.url = text (factory.url);
	info.email = text (factory.email);
	info.factoryFlags = factory.flags;

	for (const auto& record : module.classes ())
	{
		ClassEntry entry;
		// The ID always comes from the basic record, which every class has.
		entry.cid = classIdText (record.info.cid);
		// The extended records (8-bit and Unicode) have the same fields.
		auto fill = [&entry] (const auto& r) {
			entry.category = text (r.category);
			entry.name = text (r.name);
			entry.vendor = text (r.vendor);
			entry.version = text (r.version);
			entry.sdkVersion = text (r.sdkVersion);
			entry.subCategories = splitSubCategories (text (r.subCategories));
			entry.classFlags = r.classFlags;
			entry.cardinality = r.cardinality;
		};
		// The Unicode record is preferred, then the 8-bit extended one. The basic record gives
		// only category, name and cardinality, leaving the vendor empty, so below it takes the
		// factory's.
		if (record.hasInfoW)
			fill (record.infoW);
		else if (record.hasInfo2)
			fill (record.info2);
		else
		{
			entry.category = text (record.info.category);
			entry.name = text (record.info.name);
			entry.cardinality = record.info.cardinality;
		}
		if (entry.vendor.empty ())
			entry.vendor = info.vendor;
		entry.snapshots = findSnapshots (bundleFolder, entry.cid);
		info.classes.push_back (entry);
	}
	return info;
}

std::string toJson (const ModuleInfo& info)
{
	auto flag = [] (bool on) { return std::string (on ? "true" : "false"); };
	JsonWriter json;
	// Keys and their order are fixed here; each class object holds its sub-categories and
	// snapshots as nested arrays.
	json.open (nullptr, '{');
	json.value ("Name", quoted (info.name));
	json.value ("Version", quoted (info.version));
	json.open ("Factory Info", '{');
	json.value ("Vendor", quoted (info.vendor));
	json.value ("URL", quoted (info.url));
	json.value ("E-Mail", quoted (info.email));
	json.open ("Flags", '{');
	json.value ("Unicode", flag (info.factoryFlags & PFactoryInfo::kUnicode));
	json.value ("Classes Discardable", flag (info.factoryFlags & PFactoryInfo::kClassesDiscardable));
	json.value ("Component Non Discardable", flag (info.factoryFlags & PFactoryInfo::kComponentNonDiscardable));
	json.close ('}');
	json.close ('}');
	// Written as an empty array every time.
	json.open ("Compatibility", '[');
	json.close (']');
	json.open ("Classes", '[');
	for (const auto& c : info.classes)
	{
		json.open (nullptr, '{');
		json.value ("CID", quoted (c.cid));
		json.value ("Category", quoted (c.category));
		json.value ("Name", quoted (c.name));
		json.value ("Vendor", quoted (c.vendor));
		json.value ("Version", quoted (c.version));
		json.value ("SDKVersion", quoted (c.sdkVersion));
		json.open ("Sub Categories", '[');
		for (const auto& s : c.subCategories)
			json.value (nullptr, quoted (s));
		json.close (']');
		// Flags and cardinality go out as bare decimal numbers, not strings.
		json.value ("Class Flags", std::to_string (c.classFlags));
		json.value ("Cardinality", std::to_string (c.cardinality));
		json.open ("Snapshots", '[');
		for (const auto& s : c.snapshots)
		{
			json.open (nullptr, '{');
			json.value ("Scale Factor", number (s.scaleFactor));
			json.value ("Path", quoted (s.path));
			json.close ('}');
		}
		json.close (']');
		json.close ('}');
	}
	json.close (']');
	json.close ('}');
	return json.result ();
}

} // namespace kvbundle
