// Where kv Tarvic's presets are looked for by name, and what those folders hold.
#pragma once

#include "vstpreset.h"

#include <optional>
#include <string>
#include <vector>

namespace kvpreset {

/** The user's VST 3 preset folder of this plug-in: ~/.vst3/presets/Kelvora Soft/kv Tarvic.
    Empty when HOME is not set. */
std::string userPresetFolder ();

/** Where an installation under 'prefix' keeps the factory presets, as hosts look for them:
    <prefix>/share/vst3/presets/Kelvora Soft/kv Tarvic. */
std::string sharedPresetFolder (const std::string& prefix);

/** The folders searched for a preset by name, in order, each once (missing ones included):
    the user's folder, then 'own' (the factory presets that belong to the running program),
    then those of /usr and /usr/local. */
std::vector<std::string> presetFolders (const std::vector<std::string>& own = {});

/** NAME.vstpreset (NAME may carry the extension already) in the first of 'folders' that
    holds it. Empty, with 'error' naming the folders, when none does. */
std::string findPreset (const std::string& name, const std::vector<std::string>& folders, std::string& error);

struct FoundPreset
{
	std::string name;   // the file's name without the extension, as hosts show it
	std::string path;
	size_t folder {0};  // its index in the folders searched
	/** The folder of the preset of the same name that a search by name finds instead. */
	std::optional<size_t> shadowedBy;
};

/** Every preset file in 'folders', folder by folder in their order, by name within each. */
std::vector<FoundPreset> listPresets (const std::vector<std::string>& folders);

} // namespace kvpreset
