#include "kvhost/module.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace kvhost {

using namespace Steinberg;

const char* platformFolderName ()
{
#if defined(__linux__) && defined(__x86_64__)
	return "x86_64-linux";
#elif defined(__linux__) && defined(__aarch64__)
	return "aarch64-linux";
#elif defined(__linux__) && defined(__i386__)
	return "i386-linux";
#else
#error "name this platform's bundle folder"
#endif
}

namespace {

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

std::string stripTrailingSlashes (std::string path)
{
	while (path.size () > 1 && path.back () == '/')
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
	if (isFile (path))
		return path;
	if (!isDirectory (path))
	{
		error = "bundle not found: " + path;
		return {};
	}
	// <Name>.vst3/Contents/<platform>/<Name>.so
	const auto slash = path.find_last_of ('/');
	std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
	const auto dot = name.rfind ('.');
	if (dot != std::string::npos && dot > 0)
		name.resize (dot);
	const std::string module = path + "/Contents/" + platformFolderName () + "/" + name + ".so";
	if (!isFile (module))
	{
		error = "bundle " + path + " has no module file " + module;
		return {};
	}
	return module;
}

//------------------------------------------------------------------------
std::unique_ptr<SharedLibrary> SharedLibrary::open (const std::string& path, std::string& error)
{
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

//------------------------------------------------------------------------
std::shared_ptr<Module> Module::open (const std::string& bundleOrModule, std::string& error)
{
	const std::string modulePath = resolveModulePath (bundleOrModule, error);
	if (modulePath.empty ())
		return nullptr;

	auto lib = SharedLibrary::open (modulePath, error);
	if (!lib)
		return nullptr;

	using EntryFunc = bool (*) (void*);
	using FactoryFunc = IPluginFactory* (PLUGIN_API*) ();
	auto entry = reinterpret_cast<EntryFunc> (lib->symbol ("ModuleEntry"));
	auto exit = reinterpret_cast<ExitFunc> (lib->symbol ("ModuleExit"));
	auto getFactory = reinterpret_cast<FactoryFunc> (lib->symbol ("GetPluginFactory"));
	for (auto [func, name] : {std::pair<void*, const char*> {reinterpret_cast<void*> (entry), "ModuleEntry"},
	                          {reinterpret_cast<void*> (exit), "ModuleExit"},
	                          {reinterpret_cast<void*> (getFactory), "GetPluginFactory"}})
	{
		if (!func)
		{
			error = modulePath + " does not export " + name;
			return nullptr;
		}
	}

	// A module whose entry fails is not initialised: it gets no exit call either.
	if (!entry (lib->handle ()))
	{
		error = "ModuleEntry of " + modulePath + " failed";
		return nullptr;
	}

	std::shared_ptr<Module> module (new Module);
	module->lib = std::move (lib);
	module->moduleExit = exit;

	IPluginFactory* factory = getFactory ();
	if (!factory)
	{
		error = "GetPluginFactory of " + modulePath + " returned no factory";
		return nullptr; // the destructor still calls ModuleExit
	}
	module->pluginFactory = owned (factory);

	if (factory->getFactoryInfo (&module->info) != kResultOk)
		module->info = PFactoryInfo ();

	FUnknownPtr<IPluginFactory2> factory2 (factory);
	FUnknownPtr<IPluginFactory3> factory3 (factory);
	const int32 count = factory->countClasses ();
	for (int32 i = 0; i < count; ++i)
	{
		ClassRecord record;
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
	pluginFactory = nullptr;
	if (moduleExit)
		moduleExit ();
	lib.reset ();
}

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

std::string toString (const TUID cid)
{
	char text[33];
	for (int i = 0; i < 16; ++i)
		std::snprintf (text + 2 * i, 3, "%02X", static_cast<unsigned> (static_cast<unsigned char> (cid[i])));
	return std::string (text, 32);
}

} // namespace kvhost
