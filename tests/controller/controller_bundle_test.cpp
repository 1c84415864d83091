// The controller as a host meets it: created by the built bundle's factory,
// initialized with a host context, fed the processor's state.
#include "expected_params.h"
#include "plugfixture.h"
#include "plugparamids.h"
#include "statebytes.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

struct BundleController : ::testing::Test
{
	void SetUp () override
	{
		plugin = kvtest::createPlugin ();
		ASSERT_TRUE (plugin);
		ASSERT_NE (plugin->controller (), nullptr);
		controller = plugin->controller ();
	}
	std::string display (ParamID id)
	{
		String128 text {};
		EXPECT_EQ (controller->getParamStringByValue (id, controller->getParamNormalized (id), text), kResultOk);
		return narrow (text);
	}
	std::unique_ptr<kvhost::PluginInstance> plugin;
	IEditController* controller {nullptr};
};

} // namespace

// Each of the 12 entries must carry the identifier equal to its index and match the row of
// kExpected at that index; unit 0 is the root unit.
TEST_F (BundleController, ListsTheParametersOfTheTable)
{
	ASSERT_EQ (controller->getParameterCount (), 12);
	for (int32 i = 0; i < 12; ++i)
	{
		ParameterInfo info {};
		ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
		EXPECT_EQ (info.id, static_cast<ParamID> (i));
		EXPECT_EQ (narrow (info.title), kExpected[i].title);
		EXPECT_EQ (narrow (info.units), kExpected[i].units);
		EXPECT_EQ (info.stepCount, kExpected[i].stepCount);
		EXPECT_EQ (info.defaultNormalizedValue, kExpected[i].defaultNormalized);
		EXPECT_EQ (info.flags, kExpected[i].flags);
		EXPECT_EQ (info.unitId, 0);
	}
	// A second initialize (the host context is set) keeps the list as it is.
	EXPECT_EQ (controller->initialize (&kvhost::hostContext ()), kResultOk);
	EXPECT_EQ (controller->getParameterCount (), 12);
}

// The record goes in through the component's setState, and transferState then carries it over to
// the controller. Release 0.25 on the exponential 50 to 5000 ms range gives 50·100^0.25 ≈ 158.1,
// which is shown as "158". Gain 0.5 on −20..20 dB shows as "0.0".
TEST_F (BundleController, FollowsTheProcessorsStoredStateThroughTheHost)
{
	kvtest::StateRecord record;
	record.release = 0.25;
	record.peakCeiling = 1.0;
	record.gain = 0.5;
	record.softKnee = 1;
	record.lookAhead = 1;
	record.bypass = 0;
	// Host-owned: a ByteStream is not deleted by its reference count.
	kvhost::ByteStream stream (kvtest::encodeState (record));
	ASSERT_EQ (plugin->component ()->setState (&stream), kResultOk);
	ASSERT_EQ (plugin->transferState (), kResultOk);

	// Indexed by identifier 0 to 4. The integer switches softKnee = 1 and lookAhead = 1 arrive as
	// normalized 1.0.
	const ParamValue expected[] = {0.25, 1.0, 0.5, 1.0, 1.0};
	for (ParamID id = 0; id < 5; ++id)
		EXPECT_EQ (controller->getParamNormalized (id), expected[id]) << id;
	EXPECT_EQ (controller->getParamNormalized (10), 0.0);
	EXPECT_EQ (display (0), "158");
	EXPECT_EQ (display (1), "0.0");
	EXPECT_EQ (display (2), "0.0");
	EXPECT_EQ (display (3), "On");
	EXPECT_EQ (display (10), "Off");
}

// Each text is refused, and the −1.0 sentinel proves that value is left untouched. The texts are
// empty, letters, "nan", 50000 digits and a lone surrogate. "-6" on the −20..20 dB gain gives (−6
// + 20) / 40 = 14/40.
TEST_F (BundleController, RefusesTextThatIsNoNumber)
{
	const String16 texts[] = {STR16 (""), STR16 ("abc"), STR16 ("nan"), String16 (50000, STR16 ('7')), STR16 ("\xD800")};
	for (const String16& text : texts)
	{
		String16 copy = text;
		ParamValue value = -1.0;
		EXPECT_NE (controller->getParamValueByString (kGainId, copy.data (), value), kResultOk);
		EXPECT_EQ (value, -1.0);
	}
	String16 good = STR16 ("-6");
	ParamValue value = -1.0;
	ASSERT_EQ (controller->getParamValueByString (kGainId, good.data (), value), kResultOk);
	EXPECT_DOUBLE_EQ (value, 14.0 / 40.0);
}

// Near misses must all give no view: other case, a suffix, a trailing space, empty text and null.
// So createView accepts a name only on an exact match.
TEST_F (BundleController, OpensNoViewUnderOtherNames)
{
	for (const char* name : {"Editor", "view", "editor2", "", "editor "})
		EXPECT_EQ (controller->createView (name), nullptr) << name;
	EXPECT_EQ (controller->createView (nullptr), nullptr);
}
