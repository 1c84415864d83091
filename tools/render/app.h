// The renderer as a whole: command line in, exit status out. The plug-in is
// made by a loader, so that the program loads VST 3 bundles and tests can
// hand in stand-ins.
#pragma once

#include "effect.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvrender {

using EffectLoader = std::function<std::unique_ptr<Effect> (const std::string& bundle, std::string& error)>;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // reading, processing or writing failed; the plug-in did not load
constexpr int kExitUsage = 2;    // a bad command line or an out-of-range setting

/** Runs the renderer; 'args' without the program name. Messages go to 'err' prefixed with
    the program's name, the summary to 'out'. */
int run (const std::vector<std::string>& args, const EffectLoader& loader, std::FILE* out, std::FILE* err);

} // namespace kvrender
