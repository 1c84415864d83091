#include "presetfolders.h"

#include "version.h"

#include <cstdlib>
#include <sys/stat.h>

namespace kvpreset {

namespace {

bool isFile (const std::string& path)
{
	struct stat st {};
	return ::stat (path.c_str (), &st) == 0 && S_ISREG (st.st_mode);
}

bool endsWith (const std::string& s, const std::string& tail)
{
	return s.size () >= tail.size () && s.compare (s.size () - tail.size (), tail.size (), tail) == 0;
}

} // namespace

std::vector<std::string> presetFolders ()
{
	// The VST 3 preset locations of Linux: $HOME/.vst3/presets/<maker>/<plug-in>/.
	const std::string subFolder = std::string ("/presets/") + KV_COMPANY_NAME + "/" + KV_PLUGIN_NAME;
	std::vector<std::string> folders;
	if (const char* home = std::getenv ("HOME"); home && *home)
		folders.push_back (std::string (home) + "/.vst3" + subFolder);
	return folders;
}

std::string findPreset (const std::string& name, std::string& error)
{
	const std::string file = endsWith (name, kPresetExtension) ? name : name + kPresetExtension;
	const auto folders = presetFolders ();
	for (const auto& folder : folders)
		if (isFile (folder + "/" + file))
			return folder + "/" + file;
	error = "no preset '" + name + "' (looked for " + file + " in";
	for (size_t i = 0; i < folders.size (); ++i)
		error += (i ? ", " : " ") + folders[i];
	if (folders.empty ())
		error += " no folder: HOME is not set";
	error += ")";
	return {};
}

} // namespace kvpreset
