#include "bundlepath.h"

#include "presetfolders.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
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

/** The bundle and the factory presets of the build tree, when the program runs from there:
    the two lines of the file kv-tarvic-render.build-tree that the build writes beside it
    (and that no installation has). */
struct BuildTree
{
	std::string bundle;
	std::string presets;
};

std::optional<BuildTree> buildTreeOf (const std::string& folder)
{
	if (folder.empty ())
		return std::nullopt;
	std::ifstream file (folder + "/kv-tarvic-render.build-tree");
	BuildTree tree;
	if (!std::getline (file, tree.bundle) || !std::getline (file, tree.presets) || tree.bundle.empty () ||
	    tree.presets.empty ())
		return std::nullopt;
	return tree;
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
	// Run from the build tree: the bundle built with it, never an older installed one.
	if (const auto tree = buildTreeOf (folder))
		list.push_back (tree->bundle);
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
	if (const auto tree = buildTreeOf (folder))
		return {tree->presets};
	if (folder.empty ())
		return {};
	return {kvpreset::sharedPresetFolder (prefixOf (folder))};
}

} // namespace kvrender
