#include "bundlepath.h"

#include "presetfolders.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kvrender {

namespace {

constexpr const char* kBundleName = "KV_Tarvic.vst3";

std::string realPath (const std::string& path)
{
	char resolved[PATH_MAX];
	return ::realpath (path.c_str (), resolved) ? resolved : "";
}

std::string programFolder ()
{
	const std::string exe = realPath ("/proc/self/exe");
	const auto slash = exe.find_last_of ('/');
	return slash == std::string::npos ? "" : exe.substr (0, slash);
}

/** The folder above the program's, which an installation's bin/ lies in. */
std::string prefixOf (const std::string& folder)
{
	const auto slash = folder.find_last_of ('/');
	return slash == std::string::npos ? "" : folder.substr (0, slash);
}

bool runsFromBuildTree (const std::string& folder)
{
#if defined(KV_BUILD_PROGRAM_DIR)
	return !folder.empty () && folder == realPath (KV_BUILD_PROGRAM_DIR);
#else
	(void)folder;
	return false;
#endif
}

bool isFolder (const std::string& path)
{
	struct stat st {};
	return ::stat (path.c_str (), &st) == 0 && S_ISDIR (st.st_mode);
}

} // namespace

std::vector<std::string> bundleCandidates ()
{
	std::vector<std::string> list;
	const std::string folder = programFolder ();
#if defined(KV_BUILD_BUNDLE_PATH)
	// Run from the build tree: the bundle built with it, never an older installed one.
	if (runsFromBuildTree (folder))
		list.push_back (KV_BUILD_BUNDLE_PATH);
#endif
	if (!folder.empty ())
		list.push_back (prefixOf (folder) + "/lib/vst3/" + kBundleName);
	if (const char* home = std::getenv ("HOME"); home && *home)
		list.push_back (std::string (home) + "/.vst3/" + kBundleName);
	list.push_back (std::string ("/usr/lib/vst3/") + kBundleName);
	list.push_back (std::string ("/usr/local/lib/vst3/") + kBundleName);
	return list;
}

std::string findBundle (std::string& error)
{
	const auto list = bundleCandidates ();
	for (const auto& path : list)
		if (isFolder (path))
			return path;
	error = "no kv Tarvic bundle found (looked in";
	for (size_t i = 0; i < list.size (); ++i)
		error += (i ? ", " : " ") + list[i];
	error += "): build or install it, or name one with --plugin";
	return {};
}

std::vector<std::string> ownPresetFolders ()
{
	const std::string folder = programFolder ();
#if defined(KV_BUILD_PRESET_DIR)
	if (runsFromBuildTree (folder))
		return {KV_BUILD_PRESET_DIR};
#endif
	if (folder.empty ())
		return {};
	return {kvpreset::sharedPresetFolder (prefixOf (folder))};
}

} // namespace kvrender
