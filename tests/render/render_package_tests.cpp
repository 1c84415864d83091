// Installing and packaging: `cmake --install` with a prefix and as a user
// install, and the Debian package built by cpack, with the bundle at
// /usr/lib/vst3/KV_Tarvic.vst3/..., the LV2 bundle at /usr/lib/lv2/KV_Tarvic.lv2/,
// the renderer in /usr/bin and the factory presets in
// /usr/share/vst3/presets/Kelvora Soft/kv Tarvic.
#include "audiotestfiles.h"
#include "programrunner.h"

#include "version.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testaudio::ScratchDir;
using ::testing::HasSubstr;

namespace {

// The build tree read by every test here; cmake --install and cpack both run against it, so the
// tests need it already built.
const std::string kBuildDir = KV_BUILD_DIR;
// The bundle's shared object, relative to whichever vst3 folder an install uses; its x86_64-linux
// folder matches the amd64 package name the package test expects.
const std::string kBundleFile = "KV_Tarvic.vst3/Contents/x86_64-linux/KV_Tarvic.so";
const std::string kPresetFolder = "presets/Kelvora Soft/kv Tarvic";
// Each file the LV2 bundle must hold. The install tests look for each one under lib/lv2 or .lv2.
// The package test matches each with a trailing newline, so a longer path sharing the prefix does
// not count.
const std::string kLv2Files[] = {"KV_Tarvic.lv2/KV_Tarvic.so",     "KV_Tarvic.lv2/manifest.ttl",
                                 "KV_Tarvic.lv2/KV_Tarvic.ttl",    "KV_Tarvic.lv2/presets.ttl",
                                 "KV_Tarvic.lv2/KV_Tarvic_ui.so",  "KV_Tarvic.lv2/KV_Tarvic_ui.ttl",
                                 "KV_Tarvic.lv2/plug.uidesc",      "KV_Tarvic.lv2/background.png"};

/** The factory presets' file names, as the build wrote them. */
std::vector<std::string> factoryPresets ()
{
	std::vector<std::string> names;
	// If the build's preset folder cannot be opened, the list comes back empty. expectPresetsIn
	// then fails on its count, while the package test has no names to check.
	if (DIR* d = ::opendir (KV_FACTORY_PRESET_DIR))
	{
		// A name counts if it contains ".vstpreset" anywhere, not only at its end; readdir gives
		// no set order, so neither does the list.
		while (const dirent* e = ::readdir (d))
			if (std::string (e->d_name).find (".vstpreset") != std::string::npos)
				names.push_back (e->d_name);
		::closedir (d);
	}
	return names;
}

/** Every factory preset in 'folder', the same bytes as built. */
void expectPresetsIn (const std::string& folder)
{
	const auto names = factoryPresets ();
	// Five or more presets must exist, so an unreadable or empty build folder fails here instead
	// of passing with nothing compared; the assertion returns from this function only.
	ASSERT_GE (names.size (), 5u);
	for (const auto& name : names)
	{
		EXPECT_TRUE (testaudio::exists (folder + "/" + name)) << folder << "/" << name;
		// Whole contents are compared, so a preset that an install truncated or rewrote fails even
		// though a file with its name exists.
		EXPECT_EQ (testaudio::readAll (folder + "/" + name), testaudio::readAll (std::string (KV_FACTORY_PRESET_DIR) + "/" + name))
			<< name;
	}
}

/** A scratch tree removed with everything in it (installs make nested folders). */
class ScratchTree
{
public:
	ScratchTree ()
	{
		char pattern[] = "/tmp/kvrender-install-XXXXXX";
		// mkdtemp rewrites the XXXXXX in place, so on success pattern holds the created folder's
		// name; on failure root stays empty and the destructor removes nothing.
		root = ::mkdtemp (pattern) ? pattern : "";
	}
	~ScratchTree ()
	{
		// rm -rf rather than rmdir, because installs leave nested folders; quoting keeps the path
		// one shell word.
		if (!root.empty ())
			std::system (("rm -rf " + testaudio::shellQuote (root)).c_str ());
	}
	std::string path (const std::string& rel) const { return root + "/" + rel; }
	std::string root;
};

// Going through /bin/sh -c lets a command carry variable assignments such as HOME=... and chains
// with &&.
testaudio::ProgramResult sh (const std::string& command, const ScratchDir& captures)
{
	return testaudio::runProgram ("/bin/sh", {"-c", command}, captures.folder ());
}

TEST (Install, WithAPrefixTheBundlesGoToLibVst3AndLibLv2TheRendererToBinAndThePresetsToShare)
{
	ScratchTree tree;
	ScratchDir captures;
	// The prefix is inside the scratch tree, so nothing is written to the system folders.
	const auto r = sh ("cmake --install " + testaudio::shellQuote (kBuildDir) + " --prefix " +
	                       testaudio::shellQuote (tree.path ("usr")),
	                   captures);
	ASSERT_EQ (r.status, 0) << r.out << r.err;
	EXPECT_TRUE (testaudio::exists (tree.path ("usr/lib/vst3/" + kBundleFile)));
	for (const auto& file : kLv2Files)
		EXPECT_TRUE (testaudio::exists (tree.path ("usr/lib/lv2/" + file))) << file;
	// An LV2 host that searches there finds the plug-in.
	const auto listed = sh ("LV2_PATH=" + testaudio::shellQuote (tree.path ("usr/lib/lv2")) + " lv2ls", captures);
	// LV2_PATH names only the installed lv2 folder, so lv2ls must print exactly the plug-in's URI
	// and a newline.
	EXPECT_EQ (listed.out, std::string (KV_LV2_URI) + "\n") << listed.err;
	EXPECT_TRUE (testaudio::exists (tree.path ("usr/bin/kv-tarvic-render")));
	expectPresetsIn (tree.path ("usr/share/vst3/" + kPresetFolder));

	// The installed renderer finds the installed bundle and presets beside it.
	const std::string nohome = "HOME=" + testaudio::shellQuote (tree.path ("nohome"));
	// HOME points to a folder that is never created, so the bundle and preset paths the renderer
	// reports can only come from the install tree.
	const auto demo = testaudio::runProgram (tree.path ("usr/bin/kv-tarvic-render"),
	                                         {"--json", "--preset", "Mastering", "--demo", tree.path ("demo.wav")},
	                                         captures.folder (), nohome);
	ASSERT_EQ (demo.status, 0) << demo.err;
	EXPECT_THAT (demo.out, HasSubstr ("\"path\": \"" + tree.path ("usr/lib/vst3/KV_Tarvic.vst3") + "\""));
	EXPECT_THAT (demo.out, HasSubstr ("\"preset\": \"" + tree.path ("usr/share/vst3/" + kPresetFolder) + "/Mastering.vstpreset\""));
}

TEST (Install, AUserInstallGoesToDotVst3DotLv2AndDotLocalBinWithThePresetsInTheUsersPresetFolder)
{
	if (!KV_USER_INSTALL_BUILD)
		GTEST_SKIP () << "this build was configured with an install prefix";
	ScratchTree tree;
	ScratchDir captures;
	// With HOME at the scratch root, a user install lands in .vst3, .lv2 and .local/bin under it.
	const auto r = sh ("HOME=" + testaudio::shellQuote (tree.root) + " cmake --install " +
	                       testaudio::shellQuote (kBuildDir),
	                   captures);
	ASSERT_EQ (r.status, 0) << r.out << r.err;
	EXPECT_TRUE (testaudio::exists (tree.path (".vst3/" + kBundleFile)));
	for (const auto& file : kLv2Files)
		EXPECT_TRUE (testaudio::exists (tree.path (".lv2/" + file))) << file;
	EXPECT_TRUE (testaudio::exists (tree.path (".local/bin/kv-tarvic-render")));
	expectPresetsIn (tree.path (".vst3/" + kPresetFolder));
}

TEST (Package, DebianPackageHoldsTheBundlesTheRendererAndThePresetsWithDependencies)
{
	ScratchTree tree;
	ScratchDir captures;
	const auto r = sh ("cd " + testaudio::shellQuote (kBuildDir) + " && cpack -G DEB -B " +
	                       testaudio::shellQuote (tree.root),
	                   captures);
	ASSERT_EQ (r.status, 0) << r.out << r.err;
	// The file name is built from the package name, KV_VERSION_STR and amd64.
	const std::string deb = tree.path (std::string ("kv-tarvic_") + KV_VERSION_STR + "_amd64.deb");
	ASSERT_TRUE (testaudio::exists (deb)) << r.out;

	const auto contents = sh ("dpkg-deb -c " + testaudio::shellQuote (deb), captures);
	ASSERT_EQ (contents.status, 0) << contents.err;
	EXPECT_THAT (contents.out, HasSubstr ("./usr/lib/vst3/" + kBundleFile));
	for (const auto& file : kLv2Files)
		EXPECT_THAT (contents.out, HasSubstr ("./usr/lib/lv2/" + file + "\n"));
	EXPECT_THAT (contents.out, HasSubstr ("./usr/bin/kv-tarvic-render"));
	for (const auto& name : factoryPresets ())
		EXPECT_THAT (contents.out, HasSubstr ("./usr/share/vst3/" + kPresetFolder + "/" + name + "\n"));
	// No packaged path may hold /root/ or /home/, so a home folder from the machine that built the
	// package cannot leak into it.
	EXPECT_THAT (contents.out, ::testing::Not (HasSubstr ("/root/")));
	EXPECT_THAT (contents.out, ::testing::Not (HasSubstr ("/home/")));

	// A failed field read is recorded, yet its output is still returned, so the comparisons below
	// report too.
	const auto field = [&] (const char* name) {
		auto f = sh ("dpkg-deb -f " + testaudio::shellQuote (deb) + " " + name, captures);
		EXPECT_EQ (f.status, 0) << f.err;
		return f.out;
	};
	EXPECT_EQ (field ("Package"), "kv-tarvic\n");
	EXPECT_EQ (field ("Version"), std::string (KV_VERSION_STR) + "\n");
	const std::string depends = field ("Depends");
	for (const char* lib : {"libc6", "libstdc++6", "libsndfile1", "libcairo2"})
		EXPECT_THAT (depends, HasSubstr (lib));
	EXPECT_THAT (depends, ::testing::Not (HasSubstr ("libebur128"))) << "the renderer measures loudness itself";
}

} // namespace
