// Where kv Tarvic's presets are looked for by name.
#pragma once

#include <string>
#include <vector>

namespace kvpreset {

constexpr const char* kPresetExtension = ".vstpreset";

/** The folders searched for a preset by name, in order: the user's VST 3 preset folder of
    this plug-in, ~/.vst3/presets/Kelvora Soft/kv Tarvic (missing folders included). */
std::vector<std::string> presetFolders ();

/** NAME.vstpreset (NAME may carry the extension already) in the first of presetFolders ()
    that holds it. Empty, with 'error' naming the folders, when none does. */
std::string findPreset (const std::string& name, std::string& error);

} // namespace kvpreset
