// Loading a VST 3 module: the shared library of a bundle, its entry and exit
// calls, and its class factory with the factory and class records.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <memory>
#include <string>
#include <vector>

namespace kvhost {

/** The bundle's platform folder for this build ("x86_64-linux" on 64-bit Intel Linux,
    "x86_64-win" on 64-bit Windows). */
const char* platformFolderName ();
/** The module file's extension inside the platform folder: ".so", or ".vst3" on Windows. */
const char* moduleFileExtension ();
/** The platform's names of the module's initialisation and exit entries
    (ModuleEntry/ModuleExit on Linux, InitDll/ExitDll on Windows). */
const char* moduleEntryName ();
const char* moduleExitName ();

/** The module file for a path: a bundle folder "<dir>/<Name>.vst3" gives
    "<dir>/<Name>.vst3/Contents/<platform>/<Name><extension>"; any other existing file is
    taken as the module itself. Empty, with 'error' set, when there is no such file. */
std::string resolveModulePath (const std::string& bundleOrModule, std::string& error);

/** A shared library opened with dlopen (RTLD_LOCAL | RTLD_NOW) or LoadLibraryEx, closed by the
    destructor.
    Nothing of the VST 3 entry protocol: that is Module's. */
class SharedLibrary
{
public:
	static std::unique_ptr<SharedLibrary> open (const std::string& path, std::string& error);
	~SharedLibrary ();
	SharedLibrary (const SharedLibrary&) = delete;
	SharedLibrary& operator= (const SharedLibrary&) = delete;

	/** The address of a defined symbol, or null. */
	void* symbol (const char* name) const;
	void* handle () const { return libHandle; }
	const std::string& path () const { return libPath; }

private:
	SharedLibrary (void* handle, std::string path);
	void* libHandle;
	std::string libPath;
};

/** One class record of the factory in every form the factory offers. */
struct ClassRecord
{
	Steinberg::PClassInfo info;    // IPluginFactory
	bool hasInfo2 {false};
	Steinberg::PClassInfo2 info2;  // IPluginFactory2, zero-filled when absent
	bool hasInfoW {false};
	Steinberg::PClassInfoW infoW;  // IPluginFactory3, zero-filled when absent
};

/** The platform's initialisation entry of an opened module (InitDll, or ModuleEntry with
    the library handle); false when it fails or is missing. */
bool callModuleEntry (const SharedLibrary& library);
/** The platform's exit entry of an opened module; false when it fails or is missing. */
bool callModuleExit (const SharedLibrary& library);

/** A loaded VST 3 module: ModuleEntry has been called and the factory obtained.
    The destructor releases the module's factory reference, calls ModuleExit and
    closes the library. Every object created from the factory must be released first
    (PluginInstance keeps its Module alive through the shared pointer). */
class Module
{
public:
	/** Opens a bundle folder or a module file. Null, with 'error' describing why, when the
	    file is missing, cannot be loaded, lacks an entry point, or its entry or factory
	    call fails. */
	static std::shared_ptr<Module> open (const std::string& bundleOrModule, std::string& error);
	~Module ();
	Module (const Module&) = delete;
	Module& operator= (const Module&) = delete;

	Steinberg::IPluginFactory* factory () const { return pluginFactory.get (); }
	const Steinberg::PFactoryInfo& factoryInfo () const { return info; }
	/** The class records, read once at opening, in factory order. */
	const std::vector<ClassRecord>& classes () const { return records; }
	/** The first class of the category ("Audio Module Class", ...), or null. */
	const ClassRecord* findCategory (const char* category) const;
	const ClassRecord* findClass (const Steinberg::TUID cid) const;

	const SharedLibrary& library () const { return *lib; }
	const std::string& modulePath () const { return lib->path (); }

	/** Creates an instance of class 'cid' and asks it for interface 'I'. Null on failure;
	    the result carries the one reference that the factory handed out. */
	template <typename I>
	Steinberg::IPtr<I> createInstance (const Steinberg::TUID cid) const
	{
		void* obj = nullptr;
		if (pluginFactory->createInstance (cid, I::iid, &obj) != Steinberg::kResultOk || !obj)
			return nullptr;
		return Steinberg::owned (static_cast<I*> (obj));
	}

private:
	Module () = default;
	std::unique_ptr<SharedLibrary> lib;
	using ExitFunc = bool (*) ();
	ExitFunc moduleExit {nullptr};
	Steinberg::IPtr<Steinberg::IPluginFactory> pluginFactory;
	Steinberg::PFactoryInfo info;
	std::vector<ClassRecord> records;
};

/** A TUID as 32 hexadecimal digits, for messages. */
std::string toString (const Steinberg::TUID cid);

} // namespace kvhost
