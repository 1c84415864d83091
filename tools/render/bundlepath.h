// Where the renderer finds the kv Tarvic bundle when none is named, and the factory presets
// that belong to it.
#pragma once

#include <string>
#include <vector>

namespace kvrender {

/** The folders to try, in order: the bundle built beside this program (when it runs from
    the build tree), <prefix>/lib/vst3 of its own installation, ~/.vst3, /usr/lib/vst3 and
    /usr/local/lib/vst3. */
std::vector<std::string> bundleCandidates ();

/** The first candidate that exists; empty, with 'error' listing the places tried. */
std::string findBundle (std::string& error);

/** The factory presets of this program's own build or installation: the folder written
    beside it in the build tree when it runs from there, else
    <prefix>/share/vst3/presets/Kelvora Soft/kv Tarvic of its installation. */
std::vector<std::string> ownPresetFolders ();

} // namespace kvrender
