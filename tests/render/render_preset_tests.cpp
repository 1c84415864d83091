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
#include <optional>

using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low 'bytes' bytes of v, least significant first; for example le (out, 92, 8) adds 92
// followed by seven zeros.
void le (Bytes& out, std::uint64_t v, int bytes)
{
	for (int i = 0; i < bytes; ++i)
		out.push_back (static_cast<std::uint8_t> (v >> (8 * i)));
}

void text (Bytes& out, const std::string& s) { out.insert (out.end (), s.begin (), s.end ()); }

// The id is written as given, so it must be four characters for each list entry to take 20 bytes.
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
		// Each chunk's offset is 48, the header's size, plus the data placed before it. In the
		// first test, Info (4 bytes) lies at 48, Cont (2) at 52 and Comp (44) at 54.
		places.emplace_back (48 + data.size (), c.data.size ());
		data.insert (data.end (), c.data.begin (), c.data.end ());
	}
	Bytes out;
	text (out, "VST3");
	// The header: "VST3", a 4-byte version of 1, the 32-character class ID and an 8-byte list
	// offset, 4 + 4 + 32 + 8 = 48 bytes.
	le (out, 1, 4);
	text (out, classId);
	// The list follows the data directly; with kState alone it lies at 48 + 44 = 92.
	le (out, 48 + data.size (), 8);
	out.insert (out.end (), data.begin (), data.end ());
	text (out, "List");
	// The list is "List", a 4-byte count, then per chunk its id, offset and size, 20 bytes each.
	le (out, chunks.size (), 4);
	for (size_t i = 0; i < chunks.size (); ++i)
	{
		text (out, chunks[i].id);
		le (out, places[i].first, 8);
		le (out, places[i].second, 8);
	}
	return out;
}

// 44 bytes, so a file holding only this state is 48 + 44 + 8 + 20 = 120 bytes.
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
	EXPECT_EQ (p.metaInfo, std::optional<std::string> ("<x/>"));
}

TEST (PresetFile, MetaInformationIsWrittenLastAndItsValuesReadBack)
{
	kvpreset::Preset p;
	p.classId = "72A7DA3A014844A892094317BEC17ADE";
	p.componentState = kState;
	p.controllerState = Bytes {7};
	p.metaInfo = kvpreset::metaInfoXml ("Soft & \"Loud\"", "<a> 'b' & c");
	const Bytes file = kvpreset::serialize (p);
	// The list's last entry, and its data the last before the list.
	const Bytes xml (p.metaInfo->begin (), p.metaInfo->end ());
	// serialize puts Comp, then Cont, then Info, both in the data and in the list.
	EXPECT_EQ (file, build ({{"Comp", kState}, {"Cont", {7}}, {"Info", xml}}));

	kvpreset::Preset back;
	std::string error;
	ASSERT_TRUE (kvpreset::parse (file.data (), file.size (), back, error)) << error;
	ASSERT_TRUE (back.metaInfo);
	EXPECT_EQ (kvpreset::metaInfoValue (*back.metaInfo, "MediaType"), "VstPreset");
	EXPECT_EQ (kvpreset::metaInfoValue (*back.metaInfo, "Name"), "Soft & \"Loud\"");
	EXPECT_EQ (kvpreset::metaInfoValue (*back.metaInfo, "Comment"), "<a> 'b' & c");
}

TEST (PresetFile, MetaInformationOfOtherWritersIsReadAsXmlHasIt)
{
	// Attributes in any order and quotes, character references, look-alike elements and
	// unknown entities.
	const std::string xml = "<MetaInfo>\n<Attribute id='Comment' value='no'/>\n"
	                        "<Attr type='string' value='caf&#233; &#x2013; &amp;&nope; ok' id = \"Comment\" />"
	                        "<Attr id=\"Name\"/><Attr id='Broken' value='unterminated/></MetaInfo>";
	// The Attribute element is passed over and the Attr after it is read, though its id comes last
	// and has spaces around '='. Numeric references come back as UTF-8 bytes and &amp; as '&',
	// while the unknown &nope; stays as written.
	EXPECT_EQ (kvpreset::metaInfoValue (xml, "Comment"), "caf\xC3\xA9 \xE2\x80\x93 &&nope; ok");
	// An Attr without a value, an unterminated value and an empty document all give an empty
	// string.
	EXPECT_EQ (kvpreset::metaInfoValue (xml, "Name"), "");
	EXPECT_EQ (kvpreset::metaInfoValue (xml, "Broken"), "");
	EXPECT_EQ (kvpreset::metaInfoValue ("", "Comment"), "");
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
	// The text is the 32 hex digits of the SDK's FUID, upper case; sameClassId ignores case, but
	// not a differing digit.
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

// GoogleTest names each parameter by this in its output, instead of printing the struct's bytes.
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
	// A marker value, to show that a refused file leaves the preset untouched.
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

/** Sets HOME for the scope of a test. */
class ScopedHome
{
public:
	// Keeps the old HOME so the destructor can put it back; an empty optional means HOME was unset
	// and is unset again.
	explicit ScopedHome (const std::string& home)
	{
		if (const char* saved = std::getenv ("HOME"))
			previous = saved;
		::setenv ("HOME", home.c_str (), 1);
	}
	~ScopedHome ()
	{
		if (previous)
			::setenv ("HOME", previous->c_str (), 1);
		else
			::unsetenv ("HOME");
	}

private:
	std::optional<std::string> previous;
};

TEST (PresetFolders, TheUsersComeFirstThenTheProgramsOwnThenTheSystemsEachOnce)
{
	ScopedHome home ("/home/someone");
	const std::string sub = "/presets/Kelvora Soft/kv Tarvic";
	EXPECT_EQ (kvpreset::userPresetFolder (), "/home/someone/.vst3" + sub);
	EXPECT_EQ (kvpreset::sharedPresetFolder ("/opt/kv"), "/opt/kv/share/vst3" + sub);
	EXPECT_EQ (kvpreset::presetFolders ({"/build/presets", kvpreset::sharedPresetFolder ("/usr")}),
	           (std::vector<std::string> {"/home/someone/.vst3" + sub, "/build/presets", "/usr/share/vst3" + sub,
	                                      "/usr/local/share/vst3" + sub}));
}

TEST (PresetFolders, ANameIsTakenFromTheFirstFolderThatHoldsItAndTheListingSaysWhichHidesWhich)
{
	testaudio::ScratchDir base;
	const std::string yours = base.path ("yours"), factory = base.path ("factory");
	// A folder named Folder.vstpreset and a notes.txt sit among the presets, and listPresets must
	// skip both, since it finds only three.
	ASSERT_EQ (std::system (("mkdir -p '" + yours + "' '" + factory + "/Folder.vstpreset'").c_str ()), 0);
	for (const auto& file : {yours + "/Loud.vstpreset", factory + "/Loud.vstpreset", factory + "/Soft.vstpreset",
	                         factory + "/notes.txt"})
		std::ofstream (file) << "x";
	const std::vector<std::string> folders = {yours, factory};

	std::string error;
	// A bare name gets .vstpreset added, and the first folder that holds it wins; a name that
	// already has the suffix is looked up as it is.
	EXPECT_EQ (kvpreset::findPreset ("Loud", folders, error), yours + "/Loud.vstpreset");
	EXPECT_EQ (kvpreset::findPreset ("Soft.vstpreset", folders, error), factory + "/Soft.vstpreset");
	EXPECT_EQ (kvpreset::findPreset ("Nope", folders, error), "");
	// The message names each folder searched, in search order.
	EXPECT_EQ (error, "no preset 'Nope' (looked for Nope.vstpreset in " + yours + ", " + factory + ")");

	// Hidden presets are listed too: the factory Loud comes second, from folder 1, and shadowedBy
	// is 0, the index of the folder whose Loud hides it.
	const auto found = kvpreset::listPresets (folders);
	ASSERT_EQ (found.size (), 3u);
	EXPECT_EQ (found[0].path, yours + "/Loud.vstpreset");
	EXPECT_FALSE (found[0].shadowedBy);
	EXPECT_EQ (found[1].name, "Loud");
	EXPECT_EQ (found[1].folder, 1u);
	EXPECT_EQ (found[1].shadowedBy, std::optional<size_t> (0));
	EXPECT_EQ (found[2].name, "Soft");
	EXPECT_FALSE (found[2].shadowedBy);

	ASSERT_EQ (std::system (("rm -rf '" + yours + "' '" + factory + "'").c_str ()), 0);
}

} // namespace
