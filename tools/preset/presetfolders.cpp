/*
 * Builds the ordered list of folders in which presets are looked for by name, finds one preset in
 * the first of them that holds it, and lists every preset file in them. presetFolders fixes the
 * search order, and findPreset and listPresets both follow that order. As a result, a name found
 * in an earlier folder hides the same name in any later one, and listPresets marks each hidden
 * copy with the folder that wins. Every folder from presetFolders ends in the plug-in's own
 * presets subfolder.
 */
#include "presetfolders.h"

#include "version.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <sys/stat.h>

namespace kvpreset {

namespace {

// The VST 3 preset locations of Linux end in presets/<maker>/<plug-in>.
const std::string kSubFolder = std::string ("/presets/") + KV_COMPANY_NAME + "/" + KV_PLUGIN_NAME;

bool isFile (const std::string& path)
{
	struct stat st {};
	// stat follows symbolic links, so a link to a regular file counts as a file; missing paths and
	// directories do not.
	return ::stat (path.c_str (), &st) == 0 && S_ISREG (st.st_mode);
}

bool endsWith (const std::string& s, const std::string& tail)
{
	return s.size () >= tail.size () && s.compare (s.size () - tail.size (), tail.size (), tail) == 0;
}

/** The preset files directly in a folder, by name; none when it cannot be read. */
std::vector<std::string> presetFilesIn (const std::string& folder)
{
	std::vector<std::string> names;
	DIR* dir = ::opendir (folder.c_str ());
	if (!dir)
		return names;
	const std::string extension = kPresetExtension;
	while (const dirent* entry = ::readdir (dir))
	{
		const std::string name = entry->d_name;
		// Requiring more characters than the extension skips a file named only ".vstpreset", whose
		// preset name would be empty.
		if (name.size () > extension.size () && endsWith (name, extension) && isFile (folder + "/" + name))
			names.push_back (name);
	}
	::closedir (dir);
	// Sorted by byte order, so a listing does not depend on the order in which readdir returns
	// entries.
	std::sort (names.begin (), names.end ());
	return names;
}

} // namespace

std::string userPresetFolder ()
{
	const char* home = std::getenv ("HOME");
	// An unset or empty HOME gives an empty path, which presetFolders' add drops.
	return home && *home ? std::string (home) + "/.vst3" + kSubFolder : std::string ();
}

std::string sharedPresetFolder (const std::string& prefix) { return prefix + "/share/vst3" + kSubFolder; }

std::vector<std::string> presetFolders (const std::vector<std::string>& own)
{
	std::vector<std::string> folders;
	const auto add = [&] (const std::string& folder) {
		// A folder seen twice keeps its first place: if 'own' names /usr's shared folder, it stays
		// in the 'own' slot and the later /usr entry is skipped.
		if (!folder.empty () && std::find (folders.begin (), folders.end (), folder) == folders.end ())
			folders.push_back (folder);
	};
	// The user's own presets first: one of the same name as a factory preset replaces it.
	add (userPresetFolder ());
	for (const auto& folder : own)
		add (folder);
	add (sharedPresetFolder ("/usr"));
	add (sharedPresetFolder ("/usr/local"));
	return folders;
}

std::string findPreset (const std::string& name, const std::vector<std::string>& folders, std::string& error)
{
	// "Mastering" becomes "Mastering.vstpreset", and "Mastering.vstpreset" is used as given; the
	// match is case-sensitive.
	const std::string file = endsWith (name, kPresetExtension) ? name : name + kPresetExtension;
	for (const auto& folder : folders)
		if (isFile (folder + "/" + file))
			return folder + "/" + file;
	error = "no preset '" + name + "' (looked for " + file + " in";
	for (size_t i = 0; i < folders.size (); ++i)
		error += (i ? ", " : " ") + folders[i];
	// presetFolders always adds the /usr and /usr/local folders, so this text only appears for a
	// list a caller built itself.
	if (folders.empty ())
		error += " no folder: HOME is not set";
	error += ")";
	return {};
}

std::vector<FoundPreset> listPresets (const std::vector<std::string>& folders)
{
	std::vector<FoundPreset> found;
	// emplace inserts only when a name is first seen, so the map keeps the index of the earliest
	// folder. For example, "Mastering" in folders 0 and 2 gives its second entry shadowedBy 0.
	std::map<std::string, size_t> firstFolder; // name -> the folder that a search takes it from
	const size_t extension = std::string (kPresetExtension).size ();
	for (size_t i = 0; i < folders.size (); ++i)
	{
		for (const auto& file : presetFilesIn (folders[i]))
		{
			FoundPreset preset;
			// presetFilesIn only returns names longer than the extension, so the name left here is
			// never empty.
			preset.name = file.substr (0, file.size () - extension);
			preset.path = folders[i] + "/" + file;
			preset.folder = i;
			const auto [first, fresh] = firstFolder.emplace (preset.name, i);
			if (!fresh)
				preset.shadowedBy = first->second;
			found.push_back (std::move (preset));
		}
	}
	return found;
}

} // namespace kvpreset
