//------------------------------------------------------------------------
// What the module entry offers the rest of the module: the hooks that the
// plug-in supplies, the module handle, and where the module file lies.
//------------------------------------------------------------------------
#pragma once

#include <string>

/** Supplied by the plug-in: run when the first initialisation entry call arrives. */
bool InitModule ();
/** Supplied by the plug-in: run when the last matching exit entry call arrives. */
bool DeinitModule ();

/** The module handle: on Linux the one that the host passed to the initialisation entry,
    on Windows the instance handle that DllMain received. */
extern void* moduleHandle;

namespace Steinberg {
/** Full path of this module's file (the shared library itself), empty when unknown. */
std::string getModuleFilePath ();
} // namespace Steinberg
