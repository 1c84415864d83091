// The factory presets as the build writes them: each file, loaded into the built plug-in
// by the SDK's preset code as a host loads it, holds exactly the table's settings (the
// normalized values the controller itself gives for them) and its description, the
// renderer reads the same settings back, and the writer gives the same bytes every time.
#include "factorypresets.h"
#include "vstpreset.h"

#include "plugfixture.h"
#include "renderfixture.h"

#include "kvhost/streams.h"
#include "plugcids.h"
#include "plugparamids.h"

#include "public.sdk/source/vst/vstpresetfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <iomanip>
#include <iterator>
#include <sstream>

using testaudio::RenderTest;

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Tests below look for this exact text in the renderer's listings and JSON, so it is used as the
// build macro spells it, with no normalising of the path.
const std::string kFolder = KV_FACTORY_PRESET_DIR;

std::string pathOf (const kvpreset::FactoryPreset& p)
{
	// Joins folder, name and extension, so "Drum Bus" becomes kFolder + "/Drum Bus" plus
	// kPresetExtension; the renderer is expected to report the same text for a factory preset.
	return kFolder + "/" + p.name + kvpreset::kPresetExtension;
}

/** The preset files in a folder, by name. */
std::vector<std::string> presetFiles (const std::string& folder)
{
	// Only names strictly longer than the extension and ending in it count, so "." and ".." and
	// any other file are left out.
	const std::string extension = kvpreset::kPresetExtension;
	std::vector<std::string> names;
	// A folder that cannot be opened gives an empty list rather than a failure, so the comparisons
	// that use it then fail as a mismatch.
	if (DIR* d = ::opendir (folder.c_str ()))
	{
		while (const dirent* e = ::readdir (d))
		{
			const std::string name = e->d_name;
			if (name.size () > extension.size () &&
			    name.compare (name.size () - extension.size (), extension.size (), extension) == 0)
				names.push_back (name);
		}
		::closedir (d);
	}
	// readdir gives no fixed order, and callers compare whole lists for equality, so the names are
	// sorted.
	std::sort (names.begin (), names.end ());
	return names;
}

// One parameter and the plain value the table gives it, with switches as 1.0 or 0.0.
struct Setting
{
	ParamID id;
	double plain;
};

std::vector<Setting> settingsOf (const kvpreset::FactoryPreset& p)
{
	// Seven entries, one per table field; the load test checks every one of them against the
	// controller.
	return {{kReleaseId, p.releaseMs},           {kPeakCeilingId, p.ceilingDb},
	        {kGainId, p.gainDb},                 {kSoftKneeId, p.softKnee ? 1.0 : 0.0},
	        {kLookAheadId, p.lookAhead ? 1.0 : 0.0}, {kBypassId, p.bypass ? 1.0 : 0.0},
	        {kTruePeakId, p.truePeak ? 1.0 : 0.0}};
}

/** The text a host shows for a plain value of the table: the parameter's precision. */
std::string shown (ParamID id, double plain)
{
	// Switches read "On" only above kSwitchThreshold, so a value exactly at the threshold shows
	// "Off".
	if (kParamTable[id].kind == ParamKind::kToggle)
		return plain > kSwitchThreshold ? "On" : "Off";
	char text[32];
	// "%.*f" takes the precision as an int argument, hence the cast; with precision 1, a plain -2
	// gives "-2.0".
	std::snprintf (text, sizeof (text), "%.*f", static_cast<int> (kParamTable[id].precision), plain);
	return text;
}

std::string display (IEditController* controller, ParamID id)
{
	// Zero-filled, so a failing call yields an empty string as well as the failed expectation.
	String128 text {};
	EXPECT_EQ (controller->getParamStringByValue (id, controller->getParamNormalized (id), text), kResultOk);
	std::string narrow;
	// Each char16 is narrowed to one char, which keeps only plain ASCII text intact.
	for (const char16* c = text; *c; ++c)
		narrow += static_cast<char> (*c);
	return narrow;
}

// The built folder holds one preset file per table entry and no other file with the extension;
// both lists are sorted before comparing.
TEST (FactoryPresets, TheBuildWritesExactlyTheTable)
{
	std::vector<std::string> expected;
	for (const auto& p : kvpreset::kFactoryPresets)
		expected.push_back (std::string (p.name) + kvpreset::kPresetExtension);
	std::sort (expected.begin (), expected.end ());
	EXPECT_EQ (presetFiles (kFolder), expected);
}

TEST (FactoryPresets, LoadedAsAHostLoadsThemTheyHoldTheTablesSettingsAndDescription)
{
	TUID cid;
	// The processor's class id is used both for the text stored in the file and for loadPreset's
	// check of the file.
	PlugProcessorUID.toTUID (cid);
	for (const auto& p : kvpreset::kFactoryPresets)
	{
		SCOPED_TRACE (p.name);
		kvpreset::Preset preset;
		std::string error;
		// ASSERT inside the loop stops the whole test at the first unreadable preset.
		ASSERT_TRUE (kvpreset::readFile (pathOf (p), preset, error)) << error;
		EXPECT_EQ (preset.classId, kvpreset::classIdText (cid));
		// The 44 bytes, and the True Peak extension after them where it is on.
		EXPECT_EQ (preset.componentState.size (), p.truePeak ? 56u : 44u);
		ASSERT_TRUE (preset.metaInfo);
		EXPECT_EQ (kvpreset::metaInfoValue (*preset.metaInfo, "MediaType"), "VstPreset");
		EXPECT_EQ (kvpreset::metaInfoValue (*preset.metaInfo, "Name"), p.name);
		EXPECT_EQ (kvpreset::metaInfoValue (*preset.metaInfo, "Comment"), p.description);

		// The SDK's preset code, which hosts build on, into a fresh instance.
		auto plugin = kvtest::createPlugin ();
		ASSERT_TRUE (plugin && plugin->controller ());
		IEditController* controller = plugin->controller ();
		const std::string bytes = testaudio::readAll (pathOf (p));
		kvhost::ByteStream stream (std::vector<std::uint8_t> (bytes.begin (), bytes.end ()));
		// The stream holds the same bytes readFile parsed, loaded into a fresh component and
		// controller.
		ASSERT_TRUE (PresetFile::loadPreset (&stream, FUID::fromTUID (cid), plugin->component (), controller));
		for (const auto& s : settingsOf (p))
		{
			SCOPED_TRACE (kParamTable[s.id].kind == ParamKind::kToggle ? "switch" : "range");
			// Bit for bit what the controller makes of the plain value, as typed by a user.
			EXPECT_EQ (controller->getParamNormalized (s.id), controller->plainParamToNormalized (s.id, s.plain))
				<< "parameter " << s.id << std::hexfloat << ": " << controller->getParamNormalized (s.id) << " stored, "
				<< controller->plainParamToNormalized (s.id, s.plain) << " from the controller";
			const double plain = controller->normalizedParamToPlain (s.id, controller->getParamNormalized (s.id));
			// The tolerance scales with size: a 200 ms release allows 2e-10, while a 0 dB gain
			// allows 1e-12.
			EXPECT_NEAR (plain, s.plain, 1e-12 * std::max (1.0, std::fabs (s.plain))) << "parameter " << s.id;
			EXPECT_EQ (display (controller, s.id), shown (s.id, s.plain)) << "parameter " << s.id;
		}

		// The meta information where the SDK's preset code looks for it.
		kvhost::ByteStream again (std::vector<std::uint8_t> (bytes.begin (), bytes.end ()));
		PresetFile file (&again);
		ASSERT_TRUE (file.readChunkList ());
		int32 size = 0;
		// First call with nullptr only reports the size; the second fills a buffer of exactly that
		// size.
		ASSERT_TRUE (file.readMetaInfo (nullptr, size));
		std::string xml (static_cast<size_t> (size), '\0');
		ASSERT_TRUE (file.readMetaInfo (xml.data (), size));
		// The XML found through the SDK's chunk list must match byte for byte what readFile found.
		EXPECT_EQ (xml, *preset.metaInfo);
	}
}

TEST_F (RenderTest, TheRendererReadsEachFactoryPresetByNameAsTheTableSaysIt)
{
	// HOME points at the scratch folder, so no preset in a real user folder can take a factory
	// preset's place by name.
	const std::string home = "HOME=" + testaudio::shellQuote (dir.folder ());
	for (const auto& p : kvpreset::kFactoryPresets)
	{
		SCOPED_TRACE (p.name);
		// --save-preset writes the loaded state back out, which the comparison below checks.
		const auto j = render ({"--preset", p.name, "--save-preset", dir.path ("copy.vstpreset")}, home);
		EXPECT_EQ (j["saved_preset"].str (), dir.path ("copy.vstpreset"));
		const auto& s = j["settings"];
		EXPECT_NEAR (s["gain_db"].num (), p.gainDb, 1e-12);
		EXPECT_NEAR (s["ceiling_db"].num (), p.ceilingDb, 1e-12);
		// Relative tolerance; a zero release time here would demand exact equality.
		EXPECT_NEAR (s["release_ms"].num (), p.releaseMs, 1e-12 * p.releaseMs);
		EXPECT_EQ (s["soft_knee"].flag (), p.softKnee);
		EXPECT_EQ (s["look_ahead"].flag (), p.lookAhead);
		EXPECT_EQ (s["bypass"].flag (), p.bypass);
		// Saved again, the state is the factory preset's own.
		kvpreset::Preset factory, copy;
		std::string error;
		ASSERT_TRUE (kvpreset::readFile (pathOf (p), factory, error)) << error;
		ASSERT_TRUE (kvpreset::readFile (dir.path ("copy.vstpreset"), copy, error)) << error;
		// Only the component state is compared, since a preset saved by the renderer carries no
		// description.
		EXPECT_EQ (copy.componentState, factory.componentState);
		// Removed so that, should the next save fail, readFile cannot pass on this iteration's
		// file.
		std::remove (dir.path ("copy.vstpreset").c_str ());
	}
}

/** The lines of the listing's part for 'folder' (after its heading), up to the next folder. */
std::vector<std::string> sectionOf (const std::string& listing, const std::string& folder)
{
	std::vector<std::string> lines;
	// The folder must stand alone on a line after a newline, so a heading on the listing's very
	// first line is not found.
	const auto at = listing.find ("\n" + folder + "\n");
	if (at == std::string::npos)
		return lines;
	// The section ends at the next blank line, or runs to the end of the listing.
	const auto end = listing.find ("\n\n", at + 1);
	// Skips the newline, the folder and the following newline; for "x\n/a\n  P  d\n\n" and "/a",
	// at is 1, the text starts at 5 and runs 6 characters, giving "  P  d".
	std::istringstream in (listing.substr (at + folder.size () + 2, end == std::string::npos ? std::string::npos
	                                                                                             : end - at - folder.size () - 2));
	for (std::string line; std::getline (in, line);)
		lines.push_back (line);
	return lines;
}

/** The line naming 'name' in a section and the line after it (empty when there is none). */
std::pair<std::string, std::string> entryOf (const std::vector<std::string>& section, const std::string& name)
{
	// Entries start with two spaces, the name and two more spaces; rfind at 0 is a prefix test,
	// and the trailing spaces keep "Mastering" from matching a longer name.
	for (size_t i = 0; i < section.size (); ++i)
		if (section[i].rfind ("  " + name + "  ", 0) == 0)
			return {section[i], i + 1 < section.size () ? section[i + 1] : ""};
	// Not found gives two empty strings, so the EndsWith and HasSubstr checks on it fail.
	return {};
}

TEST_F (RenderTest, AUsersPresetIsListedBeforeTheFactoryOnesAndHidesTheOneOfItsName)
{
	using ::testing::EndsWith;
	using ::testing::HasSubstr;
	using ::testing::StartsWith;
	const std::string home = dir.path ("home");
	const std::string env = "HOME=" + testaudio::shellQuote (home);
	const std::string user = home + "/.vst3/presets/Kelvora Soft/kv Tarvic";
	ASSERT_EQ (std::system (("mkdir -p " + testaudio::shellQuote (user)).c_str ()), 0);
	// The user's own "Mastering", saved by the renderer (without a description), and a damaged file.
	const auto saved = run ({"--gain-db", "1", "--ceiling-db", "-2", "--save-preset", user + "/Mastering.vstpreset"});
	ASSERT_EQ (saved.status, 0) << saved.err;
	// A four-byte file that the listing must report as damaged instead of skipping or failing on.
	std::FILE* broken = std::fopen ((user + "/Broken.vstpreset").c_str (), "wb");
	ASSERT_TRUE (broken);
	std::fputs ("VST3", broken);
	std::fclose (broken);

	const auto listing = run ({"--list-presets"}, env);
	ASSERT_EQ (listing.status, 0) << listing.err;
	const std::string& out = listing.out;
	// The user folder's heading must come first; a missing user heading gives npos and fails.
	EXPECT_LT (out.find ("\n" + user + "\n"), out.find ("\n" + kFolder + "\n")) << out;
	// The system folders appear in the listing whether or not this test created them.
	EXPECT_THAT (out, HasSubstr ("\n/usr/share/vst3/presets/Kelvora Soft/kv Tarvic"));
	EXPECT_THAT (out, HasSubstr ("\n/usr/local/share/vst3/presets/Kelvora Soft/kv Tarvic"));
	const auto yours = sectionOf (out, user);
	const auto [mine, mineNote] = entryOf (yours, "Mastering");
	EXPECT_THAT (mine, EndsWith ("(no description)")) << out;
	// The line after the user's entry notes which factory preset it hides.
	EXPECT_THAT (mineNote, HasSubstr ("hides the preset of this name in " + kFolder)) << out;
	EXPECT_THAT (entryOf (yours, "Broken").first, HasSubstr ("cannot be used: the preset '" + user + "/Broken.vstpreset' is damaged"))
		<< out;
	const auto factory = sectionOf (out, kFolder);
	for (const auto& p : kvpreset::kFactoryPresets)
		EXPECT_THAT (entryOf (factory, p.name).first, EndsWith (p.description)) << out;
	// The factory "Mastering" stays listed, with a note naming the user folder that hides it.
	EXPECT_THAT (entryOf (factory, "Mastering").second, HasSubstr ("hidden by the preset of this name in " + user)) << out;

	const auto json = run ({"--list-presets", "--json"}, env);
	ASSERT_EQ (json.status, 0) << json.err;
	const auto j = minijson::parse (json.out);
	// Folder order in the JSON follows the text listing: the user folder first, then the factory
	// one.
	ASSERT_GE (j["folders"].items.size (), 2u);
	EXPECT_EQ (j["folders"].items[0].str (), user);
	EXPECT_EQ (j["folders"].items[1].str (), kFolder);
	const auto isNull = [] (const minijson::Value& v) { return v.kind == minijson::Value::kNull; };
	size_t fromFactory = 0;
	for (const auto& p : j["presets"].items)
	{
		if (p["folder"].str () != kFolder)
			continue;
		++fromFactory;
		// Only "Mastering" has a non-null shadowed_by among the factory entries.
		EXPECT_EQ (isNull (p["shadowed_by"]), p["name"].str () != "Mastering") << p["name"].str ();
		EXPECT_TRUE (isNull (p["problem"])) << p["name"].str ();
		EXPECT_FALSE (isNull (p["description"])) << p["name"].str ();
	}
	// Every factory preset is listed, the hidden one included.
	EXPECT_EQ (fromFactory, std::size (kvpreset::kFactoryPresets));

	// By name: the user's own first, the factory's where the user has none.
	const std::string input = put ("in.wav", testaudio::makeProgramme (2000, 0.5));
	const auto own = render ({"--preset", "Mastering", input, dir.path ("a.wav")}, env);
	EXPECT_EQ (own["preset"].str (), user + "/Mastering.vstpreset");
	EXPECT_NEAR (own["settings"]["gain_db"].num (), 1.0, 1e-9);
	// With no user copy, "Drum Bus" resolves to the factory file, with the gain and look-ahead the
	// test expects of it.
	const auto drums = render ({"--preset", "Drum Bus", input, dir.path ("b.wav")}, env);
	EXPECT_EQ (drums["preset"].str (), kFolder + "/Drum Bus.vstpreset");
	EXPECT_NEAR (drums["settings"]["gain_db"].num (), 4.0, 1e-9);
	EXPECT_FALSE (drums["settings"]["look_ahead"].flag ());

	// The scratch home is removed so a later run starts with no user presets.
	ASSERT_EQ (std::system (("rm -rf " + testaudio::shellQuote (home)).c_str ()), 0);
}

TEST (FactoryPresets, TheWriterGivesTheSameBytesEveryTimeAndClearsOldPresets)
{
	testaudio::ScratchDir first, second;
	// A stale preset and an unrelated file are put in the second folder before the writer runs
	// there.
	std::FILE* old = std::fopen (second.path ("Renamed Long Ago.vstpreset").c_str (), "wb");
	ASSERT_TRUE (old);
	std::fclose (old);
	std::FILE* other = std::fopen (second.path ("notes.txt").c_str (), "wb");
	ASSERT_TRUE (other);
	std::fclose (other);

	testaudio::ScratchDir captures;
	for (const auto* folder : {&first, &second})
	{
		// The writer runs once into each folder; a non-zero status stops the test with its error
		// output.
		const auto r = testaudio::runProgram (KV_PRESET_WRITER, {folder->folder ()}, captures.folder ());
		ASSERT_EQ (r.status, 0) << r.err;
	}
	EXPECT_EQ (presetFiles (first.folder ()), presetFiles (kFolder));
	EXPECT_EQ (presetFiles (second.folder ()), presetFiles (kFolder)) << "the old preset is gone";
	EXPECT_TRUE (testaudio::exists (second.path ("notes.txt"))) << "only presets are cleared";
	for (const auto& p : kvpreset::kFactoryPresets)
	{
		const std::string name = std::string (p.name) + kvpreset::kPresetExtension;
		const std::string built = testaudio::readAll (pathOf (p));
		// Non-empty, so two missing files read as empty cannot pass the byte comparisons below.
		EXPECT_FALSE (built.empty ()) << name;
		EXPECT_EQ (testaudio::readAll (first.path (name)), built) << name;
		EXPECT_EQ (testaudio::readAll (second.path (name)), built) << name;
	}
}

} // namespace
