// The edit controller on its own: parameter list, display through the
// controller, taking over the processor's stored state.
#include "paramstate.h"
#include "plugcontroller.h"
#include "plugparamids.h"
#include "expected_params.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Each test gets a fresh PlugController held by IPtr through owned, so the fixture holds the only
// starting reference. It is initialized with the SDK host application and terminated in TearDown.
struct ControllerFixture : ::testing::Test
{
	void SetUp () override
	{
		controller = owned (new PlugController);
		ASSERT_EQ (controller->initialize (host), kResultOk);
	}
	void TearDown () override
	{
		if (controller)
			controller->terminate ();
	}

	// Formats the given normalized value rather than the parameter's current one. This lets the
	// display table below probe values without changing state.
	std::string display (ParamID id, ParamValue value)
	{
		String128 text {};
		EXPECT_EQ (controller->getParamStringByValue (id, value, text), kResultOk);
		return narrow (text);
	}

	// Writes the bytes into a new MemoryStream and rewinds to 0. Without the seek, the controller
	// would start reading at the end and find nothing. The const_cast exists only because write
	// takes a non-const pointer.
	IPtr<MemoryStream> streamOf (const std::vector<uint8>& bytes)
	{
		auto stream = owned (new MemoryStream);
		int32 written = 0;
		stream->write (const_cast<uint8*> (bytes.data ()), static_cast<int32> (bytes.size ()), &written);
		stream->seek (0, IBStream::kIBSeekSet, nullptr);
		return stream;
	}

	// Snapshots every normalized value in identifier order. Refusal tests compare these snapshots
	// to show that a failed load changed nothing.
	std::vector<ParamValue> values ()
	{
		std::vector<ParamValue> v;
		for (int32 id = 0; id < static_cast<int32> (kNumParams); ++id)
			v.push_back (controller->getParamNormalized (static_cast<ParamID> (id)));
		return v;
	}

	// The SDK's host application object is not reference counted: it lives with the fixture.
	HostApplication hostApplication;
	// Points into the fixture's own member. The host context therefore stays valid exactly as long
	// as the fixture.
	FUnknown* host = &hostApplication;
	IPtr<PlugController> controller;
};

} // namespace

// Beyond the bundle test, this also checks that shortTitle is empty and that each current value
// starts at the table's default.
TEST_F (ControllerFixture, PublishesTwelveParametersInIdentifierOrder)
{
	ASSERT_EQ (controller->getParameterCount (), 12);
	for (int32 i = 0; i < 12; ++i)
	{
		SCOPED_TRACE (i);
		ParameterInfo info {};
		ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
		EXPECT_EQ (info.id, static_cast<ParamID> (i));
		EXPECT_EQ (narrow (info.title), kExpected[i].title);
		EXPECT_EQ (narrow (info.units), kExpected[i].units);
		EXPECT_EQ (narrow (info.shortTitle), "");
		EXPECT_EQ (info.stepCount, kExpected[i].stepCount);
		EXPECT_EQ (info.defaultNormalizedValue, kExpected[i].defaultNormalized);
		EXPECT_EQ (info.flags, kExpected[i].flags);
		EXPECT_EQ (info.unitId, kRootUnitId);
		EXPECT_EQ (controller->getParamNormalized (static_cast<ParamID> (i)), kExpected[i].defaultNormalized);
	}
	// Indices outside the list are refused, not thrown at the host.
	for (int32 bad : {12, -1, 1000})
	{
		ParameterInfo info {};
		EXPECT_NE (controller->getParameterInfo (bad, info), kResultOk) << bad;
	}
}

// Repeated initialize calls must not register the parameters a second time, with or without a host
// context. Duplicates would show as a count above 12.
TEST_F (ControllerFixture, SecondInitializeKeepsTwelveParameters)
{
	EXPECT_EQ (controller->initialize (host), kResultOk);
	EXPECT_EQ (controller->getParameterCount (), 12);

	// Without a host context the base does not refuse; there must still be no duplicates.
	auto bare = owned (new PlugController);
	EXPECT_EQ (bare->initialize (nullptr), kResultOk);
	EXPECT_EQ (bare->initialize (nullptr), kResultOk);
	EXPECT_EQ (bare->getParameterCount (), 12);
	bare->terminate ();
}

// The cases sit on boundaries. A ceiling of 0.999999 is −0.000012 dB and shows "0.0", not "-0.0".
// The meter value 0.00004 rounds to "0.0000" at four decimals. The switches read On only above
// 0.5, so exactly 0.5 is Off while 0.500001 is On.
TEST_F (ControllerFixture, ShowsValuesInTheirUnits)
{
	struct Case
	{
		ParamID id;
		double value;
		const char* text;
	};
	const Case cases[] = {
	    {kReleaseId, 0.0, "50"},       {kReleaseId, 0.5, "500"},       {kReleaseId, 1.0, "5000"},
	    {kPeakCeilingId, 1.0, "0.0"},  {kPeakCeilingId, 0.999999, "0.0"}, {kPeakCeilingId, 0.5, "-6.0"},
	    {kGainId, 0.5, "0.0"},         {kGainId, 0.0, "-20.0"},        {kVuInId, 0.75, "0.7500"},
	    {kVuOutId, 0.00004, "0.0000"}, {kLookAheadId, 0.5, "Off"},     {kLookAheadId, 0.500001, "On"},
	    {kBypassId, 0.5, "Off"},       {kBypassId, 0.500001, "On"},    {kSoftKneeId, 0.7, "On"},
	    {kOverInId, 1.0, "On"},        {kAboveId, 0.0, "Off"},
	};
	for (const Case& c : cases)
		EXPECT_EQ (display (c.id, c.value), c.text) << "id " << c.id << " value " << c.value;
}

// Typed text is clamped into the range: "1000" ms gives log(20)/log(100) ≈ 0.6505, "20000" gives
// 1.0 and "10" gives 0.0. plainParamToNormalized does not clamp: 5 ms gives log(0.1)/log(100) =
// −0.5. Gain 0.25 maps to −20 + 40·0.25 = −10, and gain 10 maps to 30/40 = 0.75.
TEST_F (ControllerFixture, ConvertsTypedTextAndPlainValues)
{
	ParamValue v = 0.0;
	String16 text = STR16 ("1000");
	ASSERT_EQ (controller->getParamValueByString (kReleaseId, text.data (), v), kResultOk);
	EXPECT_NEAR (v, 0.6505149978319906, 1e-12);
	text = STR16 ("20000");
	ASSERT_EQ (controller->getParamValueByString (kReleaseId, text.data (), v), kResultOk);
	EXPECT_EQ (v, 1.0);
	text = STR16 ("10");
	ASSERT_EQ (controller->getParamValueByString (kReleaseId, text.data (), v), kResultOk);
	EXPECT_EQ (v, 0.0);
	text = STR16 ("not a number");
	EXPECT_NE (controller->getParamValueByString (kGainId, text.data (), v), kResultOk);

	EXPECT_DOUBLE_EQ (controller->normalizedParamToPlain (kReleaseId, 0.5), 500.0);
	EXPECT_DOUBLE_EQ (controller->normalizedParamToPlain (kGainId, 0.25), -10.0);
	EXPECT_DOUBLE_EQ (controller->normalizedParamToPlain (kPeakCeilingId, 0.5), -6.0);
	EXPECT_DOUBLE_EQ (controller->plainParamToNormalized (kReleaseId, 5.0), -0.5);
	EXPECT_DOUBLE_EQ (controller->plainParamToNormalized (kGainId, 10.0), 0.75);
}

// The meters are given values before the load. Loading the state overwrites the six stored
// parameters but must leave the meter parameters VuIn and OverOut exactly as they were.
TEST_F (ControllerFixture, FollowsTheStoredStateButNotTheMeters)
{
	controller->setParamNormalized (kVuInId, 0.3);
	controller->setParamNormalized (kOverOutId, 1.0);

	ParamState stored;
	stored.release = 0.25;
	stored.peakCeiling = 1.0;
	stored.gain = 0.5;
	stored.softKnee = 1;
	stored.lookAhead = true;
	stored.bypass = false;
	auto stream = owned (new MemoryStream);
	ASSERT_EQ (stored.write (stream), kResultOk);
	stream->seek (0, IBStream::kIBSeekSet, nullptr);

	ASSERT_EQ (controller->setComponentState (stream), kResultOk);
	EXPECT_EQ (controller->getParamNormalized (kReleaseId), 0.25);
	EXPECT_EQ (controller->getParamNormalized (kPeakCeilingId), 1.0);
	EXPECT_EQ (controller->getParamNormalized (kGainId), 0.5);
	EXPECT_EQ (controller->getParamNormalized (kSoftKneeId), 1.0);
	EXPECT_EQ (controller->getParamNormalized (kLookAheadId), 1.0);
	EXPECT_EQ (controller->getParamNormalized (kBypassId), 0.0);
	EXPECT_EQ (display (kReleaseId, controller->getParamNormalized (kReleaseId)), "158");
	EXPECT_EQ (controller->getParamNormalized (kVuInId), 0.3);
	EXPECT_EQ (controller->getParamNormalized (kOverOutId), 1.0);
}

// The stored integer 2 is out of a switch's range. It must come through as normalized 1.0, not
// 2.0.
TEST_F (ControllerFixture, SoftKneeIntegerTwoArrivesClamped)
{
	ParamState stored;
	stored.softKnee = 2;
	auto stream = owned (new MemoryStream);
	ASSERT_EQ (stored.write (stream), kResultOk);
	stream->seek (0, IBStream::kIBSeekSet, nullptr);
	ASSERT_EQ (controller->setComponentState (stream), kResultOk);
	EXPECT_EQ (controller->getParamNormalized (kSoftKneeId), 1.0);
}

// After write, the stream position sits at the end, so tell reports the size: 56 bytes with the
// True Peak extension and 44 without. Gain is checked alongside to show that the base fields are
// still read when the extension follows.
TEST_F (ControllerFixture, FollowsTruePeakFromTheExtension)
{
	ParamState stored;
	stored.gain = 0.75;
	stored.truePeak = true;
	auto extended = owned (new MemoryStream);
	ASSERT_EQ (stored.write (extended), kResultOk);
	int64 size = 0;
	extended->tell (&size);
	EXPECT_EQ (size, 56);
	extended->seek (0, IBStream::kIBSeekSet, nullptr);
	ASSERT_EQ (controller->setComponentState (extended), kResultOk);
	EXPECT_EQ (controller->getParamNormalized (kTruePeakId), 1.0);
	EXPECT_EQ (controller->getParamNormalized (kGainId), 0.75);
	EXPECT_EQ (display (kTruePeakId, 1.0), "On");

	// The 44 bytes alone: True Peak off.
	stored.truePeak = false;
	auto plain = owned (new MemoryStream);
	ASSERT_EQ (stored.write (plain), kResultOk);
	plain->tell (&size);
	EXPECT_EQ (size, 44);
	plain->seek (0, IBStream::kIBSeekSet, nullptr);
	ASSERT_EQ (controller->setComponentState (plain), kResultOk);
	EXPECT_EQ (controller->getParamNormalized (kTruePeakId), 0.0);
}

// Gain is first moved off its default so the snapshot differs from a freshly loaded state. A full
// record with other values is then cut to 0, 8 and 43 bytes. Every length short of 44 must be
// refused as a whole, with no field applied. A null stream is refused the same way.
TEST_F (ControllerFixture, RefusesAShortStreamAndChangesNothing)
{
	controller->setParamNormalized (kGainId, 0.9);
	const std::vector<ParamValue> before = values ();

	ParamState stored;
	stored.gain = 0.1;
	stored.bypass = true;
	auto full = owned (new MemoryStream);
	ASSERT_EQ (stored.write (full), kResultOk);
	// getData exposes the MemoryStream's own buffer. Only its first 44 bytes are copied, as the
	// source for the truncated streams.
	std::vector<uint8> bytes (static_cast<const uint8*> (static_cast<void*> (full->getData ())),
	                          static_cast<const uint8*> (static_cast<void*> (full->getData ())) + 44);
	for (size_t length : {size_t (0), size_t (8), size_t (43)})
	{
		auto stream = streamOf (std::vector<uint8> (bytes.begin (), bytes.begin () + static_cast<long> (length)));
		EXPECT_EQ (controller->setComponentState (stream), kResultFalse) << length;
		EXPECT_EQ (values (), before) << length;
	}
	EXPECT_EQ (controller->setComponentState (nullptr), kResultFalse);
	EXPECT_EQ (values (), before);
}

// The controller keeps no state of its own. Its own state calls report kNotImplemented, and help
// and about-box requests are declined.
TEST_F (ControllerFixture, HasNoStateNorHelpOfItsOwn)
{
	auto stream = owned (new MemoryStream);
	EXPECT_EQ (controller->getState (stream), kNotImplemented);
	EXPECT_EQ (controller->setState (stream), kNotImplemented);
	EXPECT_EQ (controller->openHelp (false), kResultFalse);
	EXPECT_EQ (controller->openAboutBox (false), kResultFalse);
}

// Each query that succeeds hands out a reference. The loop releases it so every queried interface
// goes back. Interfaces marked false must be refused.
TEST_F (ControllerFixture, AnswersOnlyTheEditControllerInterfaces)
{
	struct Iid
	{
		const TUID& iid;
		bool offered;
	};
	const Iid iids[] = {{IEditController::iid, true},  {IEditController2::iid, true},
	                    {IPluginBase::iid, true},      {IConnectionPoint::iid, true},
	                    {FUnknown::iid, true},         {IUnitInfo::iid, false},
	                    {IMidiMapping::iid, false},    {IAudioProcessor::iid, false}};
	for (const Iid& entry : iids)
	{
		void* obj = nullptr;
		const tresult result = controller->queryInterface (entry.iid, &obj);
		EXPECT_EQ (result == kResultOk, entry.offered);
		if (obj)
			static_cast<FUnknown*> (obj)->release ();
	}
}
