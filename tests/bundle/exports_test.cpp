// What the module exports and how its entry and exit calls pair up.
#include "elfsymbols.h"
#include "plugfixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace kvtest {
namespace {

TEST (ModuleExports, ExactlyTheThreeEntryPoints)
{
	std::string error;
	const std::string module = kvhost::resolveModulePath (bundlePath (), error);
	ASSERT_FALSE (module.empty ()) << error;
	const auto symbols = readDynamicSymbols (module, error);
	ASSERT_FALSE (symbols.empty ()) << error;
	EXPECT_EQ (exportedNames (symbols), (std::vector<std::string> {"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST (ModuleExports, BundleLayout)
{
	std::string error;
	const std::string module = kvhost::resolveModulePath (bundlePath (), error);
	EXPECT_EQ (module, bundlePath () + "/Contents/x86_64-linux/KV_Tarvic.so") << error;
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
	auto entry = reinterpret_cast<bool (*) (void*)> (lib->symbol ("ModuleEntry"));
	auto exit = reinterpret_cast<bool (*) ()> (lib->symbol ("ModuleExit"));
	ASSERT_TRUE (entry && exit);
	int step = 0;
	for (const auto& call : GetParam ().calls)
	{
		const bool result = call.kind == EntryCall::kEntry ? entry (lib->handle ()) : exit ();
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
	auto entry = reinterpret_cast<bool (*) (void*)> (module->library ().symbol ("ModuleEntry"));
	auto exit = reinterpret_cast<bool (*) ()> (module->library ().symbol ("ModuleExit"));
	EXPECT_TRUE (entry (module->library ().handle ()));
	EXPECT_TRUE (exit ());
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
	void* still = ::dlopen (copy.path.c_str (), RTLD_NOW | RTLD_NOLOAD);
	EXPECT_EQ (still, nullptr) << "the module stayed loaded after its last dlclose";
	if (still)
		::dlclose (still);
}

} // namespace
} // namespace kvtest
