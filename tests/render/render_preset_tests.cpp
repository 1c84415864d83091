// The VST 3 preset files of kvpreset: a file built here byte by byte from the
// format's description is read, what is written reads back, damaged files are
// refused with a reason, and presets are found by name in the user's folder.
#include "presetfolders.h"
#include "vstpreset.h"

#include "audiotestfiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<std::uint8_t>;

void le (Bytes& out, std::uint64_t v, int bytes)
{
	for (int i = 0; i < bytes; ++i)
		out.push_back (static_cast<std::uint8_t> (v >> (8 * i)));
}

void text (Bytes& out, const std::string& s) { out.insert (out.end (), s.begin (), s.end ()); }

struct Chunk
{
	std::string id;
	Bytes data;
};

/** A preset as the format describes it: header, the chunks' data in the order given, the list. */
Bytes build (const std::vector<Chunk>& chunks, const std::string& classId = "72A7DA3A014844A892094317BEC17ADE")
{
	Bytes data;
	std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
	for (const auto& c : chunks)
	{
		places.emplace_back (48 + data.size (), c.data.size ());
		data.insert (data.end (), c.data.begin (), c.data.end ());
	}
	Bytes out;
	text (out, "VST3");
	le (out, 1, 4);
	text (out, classId);
	le (out, 48 + data.size (), 8);
	out.insert (out.end (), data.begin (), data.end ());
	text (out, "List");
	le (out, chunks.size (), 4);
	for (size_t i = 0; i < chunks.size (); ++i)
	{
		text (out, chunks[i].id);
		le (out, places[i].first, 8);
		le (out, places[i].second, 8);
	}
	return out;
}

const Bytes kState = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                      23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44};

TEST (PresetFile, ReadsWhatTheFormatDescribesWhereverTheChunksLie)
{
	const Bytes info = {'<', 'x', '/', '>'};
	const Bytes file = build ({{"Info", info}, {"Cont", {9, 9}}, {"Comp", kState}});
	kvpreset::Preset p;
	std::string error;
	ASSERT_TRUE (kvpreset::parse (file.data (), file.size (), p, error)) << error;
	EXPECT_EQ (p.classId, "72A7DA3A014844A892094317BEC17ADE");
	EXPECT_EQ (p.componentState, kState);
	ASSERT_TRUE (p.controllerState);
	EXPECT_EQ (*p.controllerState, (Bytes {9, 9}));
}

TEST (PresetFile, WritesTheLayoutHostsReadAndReadsItBack)
{
	kvpreset::Preset p;
	p.classId = "72A7DA3A014844A892094317BEC17ADE";
	p.componentState = kState;
	const Bytes file = kvpreset::serialize (p);
	// Header, the state at 48, the list after it: the same bytes as built from the description.
	EXPECT_EQ (file, build ({{"Comp", kState}}));
	EXPECT_EQ (file.size (), 48u + 44u + 8u + 20u);

	p.controllerState = Bytes {7};
	kvpreset::Preset back;
	std::string error;
	const Bytes withController = kvpreset::serialize (p);
	ASSERT_TRUE (kvpreset::parse (withController.data (), withController.size (), back, error)) << error;
	EXPECT_EQ (back.classId, p.classId);
	EXPECT_EQ (back.componentState, p.componentState);
	EXPECT_EQ (back.controllerState, p.controllerState);
}

TEST (PresetFile, ClassIdsAreTheSdksTextAndCompareWithoutCase)
{
	// The processor's FUID (0x72A7DA3A, 0x014844A8, 0x92094317, 0xBEC17ADE) as hosts write it.
	const Steinberg::FUID uid (0x72A7DA3A, 0x014844A8, 0x92094317, 0xBEC17ADE);
	Steinberg::TUID cid;
	uid.toTUID (cid);
	EXPECT_EQ (kvpreset::classIdText (cid), "72A7DA3A014844A892094317BEC17ADE");
	EXPECT_TRUE (kvpreset::sameClassId ("72a7da3a014844a892094317bec17ade", "72A7DA3A014844A892094317BEC17ADE"));
	EXPECT_FALSE (kvpreset::sameClassId ("72A7DA3A014844A892094317BEC17ADF", "72A7DA3A014844A892094317BEC17ADE"));
}

struct DamageCase
{
	const char* name;
	Bytes (*make) ();
	const char* message;
};

void PrintTo (const DamageCase& c, std::ostream* os) { *os << c.name; }

Bytes good () { return build ({{"Comp", kState}}); }

Bytes cut (Bytes b, size_t size)
{
	b.resize (size);
	return b;
}

Bytes setLe (Bytes b, size_t at, std::uint64_t v, int bytes)
{
	for (int i = 0; i < bytes; ++i)
		b[at + static_cast<size_t> (i)] = static_cast<std::uint8_t> (v >> (8 * i));
	return b;
}

class Damaged : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P (Damaged, IsRefusedWithTheReason)
{
	const Bytes file = GetParam ().make ();
	kvpreset::Preset p;
	p.classId = "untouched";
	std::string error;
	EXPECT_FALSE (kvpreset::parse (file.data (), file.size (), p, error));
	EXPECT_THAT (error, HasSubstr (GetParam ().message));
	EXPECT_EQ (p.classId, "untouched");
}

// Offsets: the list's offset at 40; the list at 92 ("List" 92, count 96, first entry 100:
// id, offset 104, size 112).
INSTANTIATE_TEST_SUITE_P (
	Table, Damaged,
	::testing::Values (
		DamageCase {"empty", [] { return Bytes {}; }, "does not start with \"VST3\""},
		DamageCase {"a WAV file", [] { return Bytes {'R', 'I', 'F', 'F', 0, 0, 0, 0}; }, "is not a VST 3 preset"},
		DamageCase {"cut in the header", [] { return cut (good (), 47); },
		            "ends inside its header (47 of 48 bytes)"},
		DamageCase {"cut in the list", [] { return cut (good (), 119); },
		            "its chunk list has 1 entries where the file has room for 0"},
		DamageCase {"class ID not hexadecimal", [] { return setLe (good (), 8, 'x', 1); }, "class ID is not 32 hexadecimal"},
		DamageCase {"list beyond the end", [] { return setLe (good (), 40, 1u << 20, 8); }, "lies outside the file"},
		DamageCase {"list in the header", [] { return setLe (good (), 40, 8, 8); }, "lies outside the file"},
		DamageCase {"no list there", [] { return setLe (good (), 40, 48, 8); }, "no chunk list (\"List\") at byte 48"},
		DamageCase {"no entries", [] { return setLe (good (), 96, 0, 4); }, "has 0 entries"},
		DamageCase {"a negative count", [] { return setLe (good (), 96, 0xFFFFFFFF, 4); }, "has -1 entries"},
		DamageCase {"state beyond the end", [] { return setLe (good (), 112, 45 + 28, 8); },
		            "its \"Comp\" chunk (73 bytes at byte 48) lies outside the data between its header and the end of "
		            "the file (120 bytes)"},
		DamageCase {"a negative offset", [] { return setLe (good (), 104, ~std::uint64_t {0}, 8); },
		            "(44 bytes at byte -1) lies outside the data"},
		DamageCase {"state in the header", [] { return setLe (good (), 104, 0, 8); }, "(44 bytes at byte 0) lies outside"},
		DamageCase {"no component state", [] { return build ({{"Cont", kState}}); }, "holds no component state"}));

TEST (PresetFolders, ANameIsLookedForInTheUsersFolderOfThePlugIn)
{
	testaudio::ScratchDir home;
	const char* saved = std::getenv ("HOME");
	const std::string previous = saved ? saved : "";
	::setenv ("HOME", home.folder ().c_str (), 1);

	const auto folders = kvpreset::presetFolders ();
	ASSERT_FALSE (folders.empty ());
	EXPECT_EQ (folders.front (), home.folder () + "/.vst3/presets/Kelvora Soft/kv Tarvic");
	std::string error;
	EXPECT_EQ (kvpreset::findPreset ("Loud", error), "");
	EXPECT_THAT (error, HasSubstr ("no preset 'Loud' (looked for Loud.vstpreset in " + folders.front ()));

	const std::string folder = folders.front ();
	ASSERT_EQ (std::system (("mkdir -p '" + folder + "'").c_str ()), 0);
	std::ofstream (folder + "/Loud.vstpreset") << "x";
	EXPECT_EQ (kvpreset::findPreset ("Loud", error), folder + "/Loud.vstpreset");
	EXPECT_EQ (kvpreset::findPreset ("Loud.vstpreset", error), folder + "/Loud.vstpreset");
	ASSERT_EQ (std::system (("rm -rf '" + home.folder () + "/.vst3'").c_str ()), 0);

	if (saved)
		::setenv ("HOME", previous.c_str (), 1);
	else
		::unsetenv ("HOME");
}

} // namespace
