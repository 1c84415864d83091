/*
 * Finds, loads and initialises a VST 3 module, then snapshots its factory's class list.
 * resolveModulePath turns a bundle folder or a direct file path into the platform's module file,
 * SharedLibrary wraps the OS loader handle, and Module::open checks the three required exports,
 * calls the entry function, takes ownership of the factory and copies each class's info records.
 * Module's destructor releases the factory, calls the exit function and only then unloads the
 * library, so the order of that teardown matters.
 */
#include "kvhost/module.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kvhost {

using namespace Steinberg;

// Names the folder under Contents where the bundle keeps the binary for the platform this host is
// built for; an unlisted platform fails to compile.
const char* platformFolderName ()
{
#if defined(_WIN32) && defined(_WIN64)
	return "x86_64-win";
#elif defined(__linux__) && defined(__x86_64__)
	return "x86_64-linux";
#elif defined(__linux__) && defined(__aarch64__)
	return "aarch64-linux";
#elif defined(__linux__) && defined(__i386__)
	return "i386-linux";
#else
#error "name this platform's bundle folder"
#endif
}

const char* moduleFileExtension ()
{
#if defined(_WIN32)
	return ".vst3";
#else
	return ".so";
#endif
}

const char* moduleEntryName ()
{
#if defined(_WIN32)
	return "InitDll";
#else
	return "ModuleEntry";
#endif
}

const char* moduleExitName ()
{
#if defined(_WIN32)
	return "ExitDll";
#else
	return "ModuleExit";
#endif
}

namespace {

#if defined(_WIN32)
std::wstring toWide (const std::string& text)
{
	// The first call with a null buffer only measures the UTF-16 length; the second converts into
	// a string already that long. Empty or unconvertible input gives an empty result.
	const int size = MultiByteToWideChar (CP_UTF8, 0, text.data (), static_cast<int> (text.size ()), nullptr, 0);
	std::wstring result (static_cast<size_t> (size > 0 ? size : 0), L'\0');
	if (size > 0)
		MultiByteToWideChar (CP_UTF8, 0, text.data (), static_cast<int> (text.size ()), result.data (), size);
	return result;
}

DWORD attributesOf (const std::string& path) { return GetFileAttributesW (toWide (path).c_str ()); }

bool isDirectory (const std::string& path)
{
	const DWORD a = attributesOf (path);
	return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFile (const std::string& path)
{
	const DWORD a = attributesOf (path);
	return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isSeparator (char c) { return c == '/' || c == '\\'; }
#else
bool isDirectory (const std::string& path)
{
	struct stat st {};
	return ::stat (path.c_str (), &st) == 0 && S_ISDIR (st.st_mode);
}

bool isFile (const std::string& path)
{
	struct stat st {};
	return ::stat (path.c_str (), &st) == 0 && S_ISREG (st.st_mode);
}

bool isSeparator (char c) { return c == '/'; }
#endif

std::string stripTrailingSlashes (std::string path)
{
	// Keeps at least one character, so a root path such as "/" is not reduced to an empty string.
	while (path.size () > 1 && isSeparator (path.back ()))
		path.pop_back ();
	return path;
}

} // namespace

std::string resolveModulePath (const std::string& bundleOrModule, std::string& error)
{
	const std::string path = stripTrailingSlashes (bundleOrModule);
	if (path.empty ())
	{
		error = "no bundle path given";
		return {};
	}
	// A path that names a file is taken as the module itself, whatever its extension.
	if (isFile (path))
		return path;
	if (!isDirectory (path))
	{
		error = "bundle not found: " + path;
		return {};
	}
	// <Name>.vst3/Contents/<platform>/<Name>.so (Windows: <Name>.vst3)
#if defined(_WIN32)
	const auto slash = path.find_last_of ("/\\");
#else
	const auto slash = path.find_last_of ('/');
#endif
	// Example: "/x/Gain.vst3" gives the name "Gain", and on 64-bit Linux the module path
	// "/x/Gain.vst3/Contents/x86_64-linux/Gain.so".
	std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
	const auto dot = name.rfind ('.');
	// dot > 0 keeps a name whose only dot is its first character, such as ".vst3", whole.
	if (dot != std::string::npos && dot > 0)
		name.resize (dot);
	const std::string module = path + "/Contents/" + platformFolderName () + "/" + name + moduleFileExtension ();
	if (!isFile (module))
	{
		error = "bundle " + path + " has no module file " + module;
		return {};
	}
	return module;
}

//------------------------------------------------------------------------
#if defined(_WIN32)
std::unique_ptr<SharedLibrary> SharedLibrary::open (const std::string& path, std::string& error)
{
	std::wstring wide = toWide (path);
	for (auto& c : wide)
		if (c == L'/')
			c = L'\\';
	// The module's own folder first for anything it loads itself; no error boxes.
	const UINT oldMode = SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
	HMODULE handle = ::LoadLibraryExW (wide.c_str (), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
	// Read before SetErrorMode so the restore call cannot replace the load failure's code.
	const DWORD why = GetLastError ();
	SetErrorMode (oldMode);
	if (!handle)
	{
		error = "cannot load " + path + ": error " + std::to_string (why);
		return nullptr;
	}
	return std::unique_ptr<SharedLibrary> (new SharedLibrary (handle, path));
}

SharedLibrary::SharedLibrary (void* handle, std::string path) : libHandle (handle), libPath (std::move (path)) {}

SharedLibrary::~SharedLibrary () { ::FreeLibrary (static_cast<HMODULE> (libHandle)); }

void* SharedLibrary::symbol (const char* name) const
{
	return reinterpret_cast<void*> (::GetProcAddress (static_cast<HMODULE> (libHandle), name));
}
#else
std::unique_ptr<SharedLibrary> SharedLibrary::open (const std::string& path, std::string& error)
{
	// RTLD_NOW resolves every symbol at load, so a module with a missing dependency fails here
	// rather than mid-call; RTLD_LOCAL keeps its symbols out of the global namespace used to
	// resolve later loads.
	void* handle = ::dlopen (path.c_str (), RTLD_LOCAL | RTLD_NOW);
	if (!handle)
	{
		const char* why = ::dlerror ();
		error = "cannot load " + path + ": " + (why ? why : "unknown error");
		return nullptr;
	}
	return std::unique_ptr<SharedLibrary> (new SharedLibrary (handle, path));
}

SharedLibrary::SharedLibrary (void* handle, std::string path) : libHandle (handle), libPath (std::move (path)) {}

SharedLibrary::~SharedLibrary () { ::dlclose (libHandle); }

void* SharedLibrary::symbol (const char* name) const { return ::dlsym (libHandle, name); }
#endif

// Runs the module's entry function; false when the export is missing or the function reports
// failure.
bool callModuleEntry (const SharedLibrary& library)
{
	void* symbol = library.symbol (moduleEntryName ());
	if (!symbol)
		return false;
#if defined(_WIN32)
	return reinterpret_cast<bool (*) ()> (symbol) ();
#else
	// On Linux the entry function receives the library handle; on Windows it takes no argument.
	return reinterpret_cast<bool (*) (void*)> (symbol) (library.handle ());
#endif
}

bool callModuleExit (const SharedLibrary& library)
{
	void* symbol = library.symbol (moduleExitName ());
	// A missing symbol counts as failure, the same as an exit function returning false.
	return symbol && reinterpret_cast<bool (*) ()> (symbol) ();
}

//------------------------------------------------------------------------
std::shared_ptr<Module> Module::open (const std::string& bundleOrModule, std::string& error)
{
	const std::string modulePath = resolveModulePath (bundleOrModule, error);
	if (modulePath.empty ())
		return nullptr;

	auto lib = SharedLibrary::open (modulePath, error);
	if (!lib)
		return nullptr;

	using FactoryFunc = IPluginFactory* (PLUGIN_API*) ();
	void* entrySymbol = lib->symbol (moduleEntryName ());
	// Kept as a typed pointer because the Module stores it and calls it on destruction.
	auto exit = reinterpret_cast<ExitFunc> (lib->symbol (moduleExitName ()));
	auto getFactory = reinterpret_cast<FactoryFunc> (lib->symbol ("GetPluginFactory"));
	// All three exports are checked before anything runs, so a module lacking one is unloaded by
	// lib's destructor without its entry or exit function being called.
	for (auto [func, name] : {std::pair<void*, const char*> {entrySymbol, moduleEntryName ()},
	                          {reinterpret_cast<void*> (exit), moduleExitName ()},
	                          {reinterpret_cast<void*> (getFactory), "GetPluginFactory"}})
	{
		if (!func)
		{
			error = modulePath + " does not export " + name;
			return nullptr;
		}
	}

	// A module whose entry fails is not initialised: it gets no exit call either.
	if (!callModuleEntry (*lib))
	{
		error = std::string (moduleEntryName ()) + " of " + modulePath + " failed";
		return nullptr;
	}

	// From here on the Module owns the library and the exit function, so each early return below
	// tears down through ~Module, which calls the exit function.
	std::shared_ptr<Module> module (new Module);
	module->lib = std::move (lib);
	module->moduleExit = exit;

	IPluginFactory* factory = getFactory ();
	if (!factory)
	{
		error = "GetPluginFactory of " + modulePath + " returned no factory";
		return nullptr; // the destructor still calls ModuleExit
	}
	// owned adopts the reference GetPluginFactory returned instead of adding one more.
	module->pluginFactory = owned (factory);

	// A factory that gives no info leaves a default-constructed info record instead of whatever
	// the failed call wrote.
	if (factory->getFactoryInfo (&module->info) != kResultOk)
		module->info = PFactoryInfo ();

	// Each smart pointer queries the factory and stays null when the newer interface is absent;
	// hasInfo2 or hasInfoW then stays false for every class.
	FUnknownPtr<IPluginFactory2> factory2 (factory);
	FUnknownPtr<IPluginFactory3> factory3 (factory);
	const int32 count = factory->countClasses ();
	for (int32 i = 0; i < count; ++i)
	{
		ClassRecord record;
		// One class whose basic info fails aborts the whole open; the extended infos are optional
		// per class.
		if (factory->getClassInfo (i, &record.info) != kResultOk)
		{
			error = "getClassInfo (" + std::to_string (i) + ") of " + modulePath + " failed";
			return nullptr;
		}
		record.hasInfo2 = factory2 && factory2->getClassInfo2 (i, &record.info2) == kResultOk;
		record.hasInfoW = factory3 && factory3->getClassInfoUnicode (i, &record.infoW) == kResultOk;
		module->records.push_back (record);
	}
	return module;
}

Module::~Module ()
{
	// The factory's last reference goes while the module is still initialised and mapped, before
	// the exit function and the unload.
	pluginFactory = nullptr;
	if (moduleExit)
		moduleExit ();
	lib.reset ();
}

// Returns the first class whose category matches; strncmp stops at kCategorySize, so a category
// field filled to its end without a terminator is not read past.
const ClassRecord* Module::findCategory (const char* category) const
{
	for (const auto& record : records)
		if (std::strncmp (record.info.category, category, PClassInfo::kCategorySize) == 0)
			return &record;
	return nullptr;
}

const ClassRecord* Module::findClass (const TUID cid) const
{
	for (const auto& record : records)
		if (std::memcmp (record.info.cid, cid, sizeof (TUID)) == 0)
			return &record;
	return nullptr;
}

// Writes the 16 bytes as 32 uppercase hex digits in stored order; each snprintf writes two digits
// plus a terminator that the next call overwrites, the last landing in text[32].
std::string toString (const TUID cid)
{
	char text[33];
	for (int i = 0; i < 16; ++i)
		std::snprintf (text + 2 * i, 3, "%02X", static_cast<unsigned> (static_cast<unsigned char> (cid[i])));
	return std::string (text, 32);
}

} // namespace kvhost
