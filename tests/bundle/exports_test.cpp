// What the module exports and how its entry and exit calls pair up.
#include "plugfixture.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include "elfsymbols.h"
#include <dlfcn.h>
#endif

namespace kvtest {
namespace {

// Windows: the export table and the version resource are read from the built file by
// tests/bundle/check_pe.py, on the build machine.
#if !defined(_WIN32)
TEST (ModuleExports, ExactlyTheThreeEntryPoints)
{
	std::string error;
	const std::string module = kvhost::resolveModulePath (bundlePath (), error);
	ASSERT_FALSE (module.empty ()) << error;
	const auto symbols = readDynamicSymbols (module, error);
	ASSERT_FALSE (symbols.empty ()) << error;
	EXPECT_EQ (exportedNames (symbols), (std::vector<std::string> {"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}
#endif

TEST (ModuleExports, BundleLayout)
{
	std::string error;
	const std::string module = kvhost::resolveModulePath (bundlePath (), error);
#if defined(_WIN32)
	EXPECT_EQ (module, bundlePath () + "/Contents/x86_64-win/KV_Tarvic.vst3") << error;
#else
	EXPECT_EQ (module, bundlePath () + "/Contents/x86_64-linux/KV_Tarvic.so") << error;
#endif
}

// The counter is module-wide state: each case loads its own copy of the module file.
struct EntryCall
{
	enum Kind { kEntry, kExit } kind;
	bool expected;
};

struct CounterCase
{
	const char* name;
	std::vector<EntryCall> calls;
};

class ModuleCounter : public ::testing::TestWithParam<CounterCase>
{
};

TEST_P (ModuleCounter, EntryAndExitPairUp)
{
	FreshModuleFile copy;
	ASSERT_FALSE (copy.path.empty ());
	std::string error;
	auto lib = kvhost::SharedLibrary::open (copy.path, error);
	ASSERT_TRUE (lib) << error;
	ASSERT_TRUE (lib->symbol (kvhost::moduleEntryName ()) && lib->symbol (kvhost::moduleExitName ()));
	int step = 0;
	for (const auto& call : GetParam ().calls)
	{
		const bool result =
		    call.kind == EntryCall::kEntry ? kvhost::callModuleEntry (*lib) : kvhost::callModuleExit (*lib);
		EXPECT_EQ (result, call.expected) << "call " << step << (call.kind == EntryCall::kEntry ? " (entry)" : " (exit)");
		++step;
	}
}

using E = EntryCall;
INSTANTIATE_TEST_SUITE_P (
    Sequences, ModuleCounter,
    ::testing::Values (
        CounterCase {"EntryExit", {{E::kEntry, true}, {E::kExit, true}}},
        CounterCase {"TwiceEachThenOneExitTooMany",
                     {{E::kEntry, true}, {E::kEntry, true}, {E::kExit, true}, {E::kExit, true}, {E::kExit, false}}},
        CounterCase {"ExitFirst", {{E::kExit, false}}},
        // After an unmatched exit the count is below zero: the next entry only balances it.
        CounterCase {"ExitFirstThenEntryExit", {{E::kExit, false}, {E::kEntry, true}, {E::kExit, false}}},
        CounterCase {"ReenterAfterFullExit",
                     {{E::kEntry, true}, {E::kExit, true}, {E::kEntry, true}, {E::kExit, true}, {E::kExit, false}}}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ModuleCounter, FactoryWorksAfterASecondEntry)
{
	FreshModuleFile copy;
	ASSERT_FALSE (copy.path.empty ());
	std::string error;
	auto module = kvhost::Module::open (copy.path, error); // first entry
	ASSERT_TRUE (module) << error;
	EXPECT_TRUE (kvhost::callModuleEntry (module->library ()));
	EXPECT_TRUE (kvhost::callModuleExit (module->library ()));
	// The module is still entered once: its factory serves as before.
	EXPECT_GE (module->factory ()->countClasses (), 1);
	auto component = module->createInstance<Steinberg::Vst::IComponent> (module->classes ().at (0).info.cid);
	EXPECT_TRUE (component);
}

TEST (ModuleUnload, NothingKeepsTheModuleLoaded)
{
	// A module that stays mapped after dlclose (a unique symbol, a leaked reference) would
	// carry its state into the next load.
	FreshModuleFile copy;
	ASSERT_FALSE (copy.path.empty ());
	{
		std::string error;
		auto module = kvhost::Module::open (copy.path, error);
		ASSERT_TRUE (module) << error;
		auto plugin = kvhost::PluginInstance::create (module, error);
		ASSERT_TRUE (plugin) << error;
	}
#if defined(_WIN32)
	std::wstring wide (copy.path.begin (), copy.path.end ()); // an ASCII temporary path
	for (auto& c : wide)
		if (c == L'/')
			c = L'\\';
	EXPECT_EQ (GetModuleHandleW (wide.c_str ()), nullptr) << "the module stayed loaded after its last FreeLibrary";
#else
	void* still = ::dlopen (copy.path.c_str (), RTLD_NOW | RTLD_NOLOAD);
	EXPECT_EQ (still, nullptr) << "the module stayed loaded after its last dlclose";
	if (still)
		::dlclose (still);
#endif
}

} // namespace
} // namespace kvtest
