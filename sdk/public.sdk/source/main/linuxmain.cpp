//------------------------------------------------------------------------
// Module entry for Linux: ModuleEntry and ModuleExit are the platform's
// names of the initialisation and exit entries. A counter pairs them, so
// only the first ModuleEntry and the ModuleExit that balances it reach the
// plug-in's hooks.
//------------------------------------------------------------------------
#include "public.sdk/source/main/moduleinit.h"

#include "pluginterfaces/base/fplatform.h"

#include <dlfcn.h>

void* moduleHandle = nullptr;

namespace {
// A plain count: the host calls the entries from its main thread only.
int moduleCounter {0};

// Computed at load time, from this very file's mapping, so that it is known
// even to code that runs before (or without) the host's ModuleEntry call.
std::string loadedModulePath ()
{
	Dl_info info {};
	if (dladdr (reinterpret_cast<void*> (&loadedModulePath), &info) != 0 && info.dli_fname)
		return info.dli_fname;
	return {};
}
const std::string modulePathAtLoad = loadedModulePath ();
} // namespace

namespace Steinberg {
std::string getModuleFilePath () { return modulePathAtLoad; }
} // namespace Steinberg

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry (void* sharedLibraryHandle)
{
	if (++moduleCounter == 1)
	{
		moduleHandle = sharedLibraryHandle;
		return InitModule ();
	}
	return true;
}

SMTG_EXPORT_SYMBOL bool ModuleExit ()
{
	const int count = --moduleCounter;
	if (count == 0)
	{
		moduleHandle = nullptr;
		return DeinitModule ();
	}
	return count > 0;
}

} // extern "C"
