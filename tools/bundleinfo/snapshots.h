// The editor's snapshots for hosts' plug-in browsers: the bundle's own editor, opened the
// way a host opens it, drawn at each content scale factor and written to
// Contents/Resources/Snapshots/<class ID>_snapshot[_<scale>x].png.
#pragma once

#include <string>
#include <vector>

namespace kvbundle {

/** Replaces the bundle's Snapshots folder by one picture per scale factor of the editor of
    its audio effect class, as the editor shows its default settings. False, with 'error'
    set, when the module, the editor or the window system fails or the editor stays blank. */
bool drawSnapshots (const std::string& bundle, const std::vector<double>& scaleFactors, std::string& error);

} // namespace kvbundle
