// The factory as a host reads it: vendor record, class records in both
// forms, the one-factory rule and instance creation by class identifier.
#include "plugfixture.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Hosts store these in projects: they must never change.
// The identifiers as four 32-bit words; their bytes are laid out as the platform's
// hosts expect (COM order on Windows).
const TUID kProcessorCid = INLINE_UID (0x72A7DA3A, 0x014844A8, 0x92094317, 0xBEC17ADE);
const TUID kControllerCid = INLINE_UID (0xCFD4E3C9, 0x625645CE, 0xB2681D69, 0xA44DA9CE);

/** The field holds 'text', a terminating zero and nothing but zeros after it. */
template <typename Char>
::testing::AssertionResult holdsText (const Char* field, size_t size, const char* text)
{
	const size_t n = std::strlen (text);
	// The length check comes first so the field keeps room for its terminating zero: with a field
	// of 8 elements, text of 8 characters is refused before any comparison, since its zero would
	// have to sit at index 8, past the field.
	if (n >= size)
		return ::testing::AssertionFailure () << "expected text longer than the field";
	// Each character is widened through unsigned char, so bytes above 0x7F compare as the same
	// value in char16 fields and are not sign-extended to negative numbers first.
	for (size_t i = 0; i < n; ++i)
		if (field[i] != static_cast<Char> (static_cast<unsigned char> (text[i])))
			return ::testing::AssertionFailure () << "differs from \"" << text << "\" at " << i;
	// Every element from the terminator to the end is checked, not only the one at n: a 4-element
	// field holding "ab" must be 'a', 'b', 0, 0, so stale bytes after the text fail.
	for (size_t i = n; i < size; ++i)
		if (field[i] != 0)
			return ::testing::AssertionFailure () << "byte " << i << " after \"" << text << "\" is not zero";
	return ::testing::AssertionSuccess ();
}

// The element count comes from the array's own type, so the macro works only on real arrays and
// not on pointers; the streamed #field names the failing member in the message.
#define EXPECT_FIELD(field, text) EXPECT_TRUE (holdsText (field, sizeof (field) / sizeof (field[0]), text)) << #field

// One class as a host should see it; expectRecord checks these values against the basic, extended
// and Unicode forms of the record alike.
struct ExpectedRecord
{
	const TUID* cid;
	int32 cardinality;
	const char* category;
	const char* name;
	uint32 classFlags;
	const char* subCategories;
	const char* vendor;
	const char* version;
	const char* sdkVersion;
};

// An empty vendor here means the record's vendor field must be all zeros; classFlags are compared
// as plain numbers.
const ExpectedRecord kProcessorRecord {&kProcessorCid, PClassInfo::kManyInstances, "Audio Module Class", "kv Tarvic",
                                       1, "Fx|Dynamics", "", "2.0.0.0", "VST 3.7.1"};
const ExpectedRecord kControllerRecord {&kControllerCid, PClassInfo::kManyInstances, "Component Controller Class",
                                        "kv Tarvic Controller", 0, "", "", "2.0.0.0", "VST 3.7.1"};

// Compares the basic fields in all three forms, then the extended ones in the two forms that carry
// them; each ASSERT_TRUE returns from this function when a form is missing, so its fields are
// never read.
void expectRecord (const kvhost::ClassRecord& r, const ExpectedRecord& e)
{
	EXPECT_EQ (kvhost::toString (r.info.cid), kvhost::toString (*e.cid));
	EXPECT_EQ (r.info.cardinality, e.cardinality);
	EXPECT_FIELD (r.info.category, e.category);
	EXPECT_FIELD (r.info.name, e.name);

	ASSERT_TRUE (r.hasInfo2);
	EXPECT_EQ (kvhost::toString (r.info2.cid), kvhost::toString (*e.cid));
	EXPECT_EQ (r.info2.cardinality, e.cardinality);
	EXPECT_FIELD (r.info2.category, e.category);
	EXPECT_FIELD (r.info2.name, e.name);
	EXPECT_EQ (r.info2.classFlags, e.classFlags);
	EXPECT_FIELD (r.info2.subCategories, e.subCategories);
	EXPECT_FIELD (r.info2.vendor, e.vendor);
	EXPECT_FIELD (r.info2.version, e.version);
	EXPECT_FIELD (r.info2.sdkVersion, e.sdkVersion);

	// The factory says kUnicode: the same record in its Unicode form.
	ASSERT_TRUE (r.hasInfoW);
	EXPECT_EQ (kvhost::toString (r.infoW.cid), kvhost::toString (*e.cid));
	EXPECT_EQ (r.infoW.cardinality, e.cardinality);
	EXPECT_FIELD (r.infoW.category, e.category);
	EXPECT_FIELD (r.infoW.name, e.name);
	EXPECT_EQ (r.infoW.classFlags, e.classFlags);
	EXPECT_FIELD (r.infoW.subCategories, e.subCategories);
	EXPECT_FIELD (r.infoW.vendor, e.vendor);
	EXPECT_FIELD (r.infoW.version, e.version);
	EXPECT_FIELD (r.infoW.sdkVersion, e.sdkVersion);
}

TEST (Factory, VendorRecord)
{
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	const PFactoryInfo& info = module->factoryInfo ();
	EXPECT_FIELD (info.vendor, "Kelvora Soft");
	// The flags must equal kUnicode exactly, so any further flag bit set also fails.
	EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
	EXPECT_EQ (std::strncmp (info.url, "https://", 8), 0) << info.url;
	EXPECT_GT (std::strlen (info.url), 8u);
	EXPECT_EQ (std::strncmp (info.email, "mailto:", 7), 0) << info.email;
	EXPECT_GT (std::strlen (info.email), 7u);
	EXPECT_NE (std::strchr (info.email, '@'), nullptr) << info.email;
}

TEST (Factory, ProcessorIsRecordZero)
{
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	ASSERT_GE (module->classes ().size (), 1u);
	expectRecord (module->classes ()[0], kProcessorRecord);
}

TEST (Factory, ControllerIsRecordOne)
{
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	// The factory's own count is used rather than the cached list, so an extra class reported by
	// the factory fails here.
	ASSERT_EQ (module->factory ()->countClasses (), 2);
	expectRecord (module->classes ()[1], kControllerRecord);
}

TEST (Factory, RecordIndexOutOfRangeIsRefused)
{
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	IPluginFactory* factory = module->factory ();
	// The extended and Unicode getters are reached only through IPluginFactory3, so the test stops
	// if the factory does not offer it.
	FUnknownPtr<IPluginFactory3> factory3 (factory);
	ASSERT_TRUE (factory3);
	// Three indices per getter: -1 below the range, countClasses (), which is one past the last
	// valid index, and a value far beyond it; each getter must refuse each of them.
	for (int32 index : {-1, factory->countClasses (), 1000})
	{
		PClassInfo info;
		PClassInfo2 info2;
		PClassInfoW infoW;
		EXPECT_NE (factory->getClassInfo (index, &info), kResultOk) << index;
		EXPECT_NE (factory3->getClassInfo2 (index, &info2), kResultOk) << index;
		EXPECT_NE (factory3->getClassInfoUnicode (index, &infoW), kResultOk) << index;
	}
}

TEST (Factory, ComponentNamesTheControllerClass)
{
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	auto component = module->createInstance<IComponent> (kProcessorCid);
	ASSERT_TRUE (component);
	// Zeroed first, so a call that reports success without writing the identifier leaves zeros and
	// cannot match the controller's identifier.
	TUID cid {};
	EXPECT_EQ (component->getControllerClassId (cid), kResultOk);
	EXPECT_EQ (kvhost::toString (cid), kvhost::toString (kControllerCid));
}

TEST (Factory, OneFactoryAtATime)
{
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	using GetFactory = IPluginFactory* (PLUGIN_API*) ();
	// The exported entry point is called directly, beside the module's own factory pointer.
	auto getFactory = reinterpret_cast<GetFactory> (module->library ().symbol ("GetPluginFactory"));
	ASSERT_TRUE (getFactory);
	IPluginFactory* first = getFactory ();
	IPluginFactory* second = getFactory ();
	// Both calls must hand back the pointer the module already holds; the test then releases once
	// per call, leaving the module's own reference in place.
	EXPECT_EQ (first, module->factory ());
	EXPECT_EQ (second, first);
	second->release ();
	first->release ();
}

// One line per class made of identifier, category and name; records the factory refuses are
// skipped, so the list can come out shorter than countClasses, which the test below compares.
std::vector<std::string> classList (IPluginFactory* factory)
{
	std::vector<std::string> list;
	for (int32 i = 0; i < factory->countClasses (); ++i)
	{
		PClassInfo info;
		if (factory->getClassInfo (i, &info) == kResultOk)
			list.push_back (kvhost::toString (info.cid) + " " + info.category + " " + info.name);
	}
	return list;
}

TEST (Factory, NewFactoryAfterAllReleasesListsTheSameClasses)
{
	// Works on a copy of the module file opened as its own library, so the factory here can be
	// released to zero without touching the shared module.
	FreshModuleFile copy;
	ASSERT_FALSE (copy.path.empty ());
	std::string error;
	auto lib = kvhost::SharedLibrary::open (copy.path, error);
	ASSERT_TRUE (lib) << error;
	auto getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*) ()> (lib->symbol ("GetPluginFactory"));
	ASSERT_TRUE (getFactory);
	// The module entry must succeed before GetPluginFactory is called; callModuleExit at the end
	// pairs with it.
	ASSERT_TRUE (kvhost::callModuleEntry (*lib));

	IPluginFactory* first = getFactory ();
	ASSERT_TRUE (first);
	const auto before = classList (first);
	// An instance may outlive the factory that created it.
	void* obj = nullptr;
	ASSERT_EQ (first->createInstance (kProcessorCid, IComponent::iid, &obj), kResultOk);
	// A count of zero shows the test held the only reference to the factory, while the component
	// made from it is still held through obj.
	EXPECT_EQ (first->release (), 0u);

	IPluginFactory* again = getFactory ();
	ASSERT_TRUE (again);
	// A factory fetched after the count reached zero must list the same classes in the same order.
	EXPECT_EQ (classList (again), before);
	EXPECT_EQ (before.size (), static_cast<size_t> (again->countClasses ()));
	auto* component = static_cast<IComponent*> (obj);
	// The component is initialised and terminated only after its factory was released, so it must
	// work without that factory.
	EXPECT_EQ (component->initialize (nullptr), kResultOk);
	EXPECT_EQ (component->terminate (), kResultOk);
	component->release ();
	EXPECT_EQ (again->release (), 0u);
	EXPECT_TRUE (kvhost::callModuleExit (*lib));
}

struct CreateCase
{
	const char* name;
	const TUID* cid;
	const FUID* iid;
	tresult expected;
};

class CreateInstance : public ::testing::TestWithParam<CreateCase>
{
};

// A class identifier that createInstance must refuse with kNoInterface, as the table below
// expects.
const TUID kUnknownCid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST_P (CreateInstance, FollowsTheRules)
{
	const CreateCase& c = GetParam ();
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	// Starts at a non-null value the factory would never return, so the checks can tell whether
	// createInstance wrote obj: a refused call must set it to nullptr, not leave it.
	void* obj = reinterpret_cast<void*> (0x1); // must be overwritten either way
	const tresult result = module->factory ()->createInstance (*c.cid, c.iid->toTUID (), &obj);
	EXPECT_EQ (result, c.expected);
	if (c.expected == kResultOk)
	{
		ASSERT_NE (obj, nullptr);
		// One reference for the caller: releasing it destroys the object.
		EXPECT_EQ (static_cast<FUnknown*> (obj)->release (), 0u);
	}
	else
		EXPECT_EQ (obj, nullptr);
}

// The processor answers its four interfaces and the controller only IEditController; asking a
// class for an interface it lacks, or naming an unknown class, must give kNoInterface. The lambda
// names each case by its name field in the test output.
INSTANTIATE_TEST_SUITE_P (
    Table, CreateInstance,
    ::testing::Values (CreateCase {"ProcessorAsComponent", &kProcessorCid, &IComponent::iid, kResultOk},
                       CreateCase {"ProcessorAsAudioProcessor", &kProcessorCid, &IAudioProcessor::iid, kResultOk},
                       CreateCase {"ProcessorAsConnectionPoint", &kProcessorCid, &IConnectionPoint::iid, kResultOk},
                       CreateCase {"ProcessorAsContextRequirements", &kProcessorCid, &IProcessContextRequirements::iid,
                                   kResultOk},
                       CreateCase {"ProcessorAsEditController", &kProcessorCid, &IEditController::iid, kNoInterface},
                       CreateCase {"ProcessorAsFactory", &kProcessorCid, &IPluginFactory::iid, kNoInterface},
                       CreateCase {"UnknownClass", &kUnknownCid, &IComponent::iid, kNoInterface},
                       CreateCase {"ControllerAsEditController", &kControllerCid, &IEditController::iid, kResultOk},
                       CreateCase {"ControllerAsComponent", &kControllerCid, &IComponent::iid, kNoInterface}),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace kvtest
