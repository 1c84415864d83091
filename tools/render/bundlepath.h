// Where the renderer finds the kv Tarvic bundle when none is named.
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

} // namespace kvrender
