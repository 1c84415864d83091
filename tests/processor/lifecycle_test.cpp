// Initialisation, buses, negotiation, sample sizes, latency and activation.
#include "plugfixture.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Builds a plug-in with no controller, so these tests reach only the component and its audio
// processor; callers check the pointer before using it.
std::unique_ptr<kvhost::PluginInstance> createProcessor ()
{
	kvhost::PluginOptions options;
	options.withController = false;
	return createPlugin (options);
}

// Checks the bus picture the component must show. There is one main audio bus each way,
// default-active, with two channels and named AudioInput or AudioOutput; there are no event buses,
// index 1 is refused, and both arrangements read back as stereo. 'when' labels any failure, so two
// calls in one test can be told apart.
void expectStereoBuses (IComponent* component, const char* when)
{
	SCOPED_TRACE (when);
	EXPECT_EQ (component->getBusCount (kAudio, kInput), 1);
	EXPECT_EQ (component->getBusCount (kAudio, kOutput), 1);
	EXPECT_EQ (component->getBusCount (kEvent, kInput), 0);
	EXPECT_EQ (component->getBusCount (kEvent, kOutput), 0);
	struct Expected
	{
		BusDirection dir;
		const char* name;
	};
	for (const Expected& e : {Expected {kInput, "AudioInput"}, Expected {kOutput, "AudioOutput"}})
	{
		BusInfo info {};
		// An ASSERT here leaves only this helper, not the calling test, which goes on with its own
		// checks.
		ASSERT_EQ (component->getBusInfo (kAudio, e.dir, 0, info), kResultOk);
		EXPECT_EQ (info.mediaType, kAudio);
		EXPECT_EQ (info.direction, e.dir);
		EXPECT_EQ (info.channelCount, 2);
		EXPECT_EQ (info.busType, kMain);
		EXPECT_EQ (info.flags, static_cast<uint32> (BusInfo::kDefaultActive));
		std::string name;
		// The bus name is UTF-16; narrowing each unit to char is enough for the plain ASCII names
		// compared here.
		for (const char16* c = info.name; *c; ++c)
			name += static_cast<char> (*c);
		EXPECT_EQ (name, e.name);
		BusInfo none {};
		// Only one bus per direction exists, so asking for index 1 must fail.
		EXPECT_NE (component->getBusInfo (kAudio, e.dir, 1, none), kResultOk);
	}
	// The arrangement is read through the processor interface, queried from the same component
	// object.
	FUnknownPtr<IAudioProcessor> processor (component);
	SpeakerArrangement arr = 0;
	EXPECT_EQ (processor->getBusArrangement (kInput, 0, arr), kResultTrue);
	EXPECT_EQ (arr, SpeakerArr::kStereo);
	EXPECT_EQ (processor->getBusArrangement (kOutput, 0, arr), kResultTrue);
	EXPECT_EQ (arr, SpeakerArr::kStereo);
}

// A second initialize, with the host context or with null, must answer kResultFalse and leave
// exactly one stereo bus each way, not a second pair.
TEST (ProcessorLifecycle, SecondInitializeIsRefusedAndAddsNoBuses)
{
	auto plugin = createProcessor ();
	ASSERT_TRUE (plugin);
	expectStereoBuses (plugin->component (), "after initialize");
	EXPECT_EQ (plugin->component ()->initialize (&kvhost::hostContext ()), kResultFalse);
	EXPECT_EQ (plugin->component ()->initialize (nullptr), kResultFalse);
	expectStereoBuses (plugin->component (), "after the refused initialize calls");
}

// Terminate must clear the buses (both counts drop to zero), and a fresh initialize must then
// build the same single stereo pair again.
TEST (ProcessorLifecycle, TerminateThenInitializeAgain)
{
	auto plugin = createProcessor ();
	ASSERT_TRUE (plugin);
	EXPECT_EQ (plugin->component ()->terminate (), kResultOk);
	EXPECT_EQ (plugin->component ()->getBusCount (kAudio, kInput), 0);
	EXPECT_EQ (plugin->component ()->getBusCount (kAudio, kOutput), 0);
	EXPECT_EQ (plugin->component ()->initialize (&kvhost::hostContext ()), kResultOk);
	expectStereoBuses (plugin->component (), "after the second initialize");
}

// The processor reports no tail, asks for no process-context fields and does not implement the
// advanced I/O mode.
TEST (ProcessorLifecycle, FixedAnswers)
{
	auto plugin = createProcessor ();
	ASSERT_TRUE (plugin);
	IAudioProcessor* processor = plugin->processor ();
	EXPECT_EQ (processor->getTailSamples (), 0u);
	FUnknownPtr<IProcessContextRequirements> requirements (processor);
	ASSERT_TRUE (requirements);
	EXPECT_EQ (requirements->getProcessContextRequirements (), 0u);
	EXPECT_EQ (plugin->component ()->setIoMode (kAdvanced), kNotImplemented);
}

// One row of the arrangement table: a name for the test, the arrays handed to setBusArrangements
// (their sizes become the counts) and the answer expected.
struct ArrangementCase
{
	const char* name;
	std::vector<SpeakerArrangement> inputs;
	std::vector<SpeakerArrangement> outputs;
	tresult expected;
};

class BusArrangements : public ::testing::TestWithParam<ArrangementCase>
{
};

TEST_P (BusArrangements, OnlyTwoSpeakersPerSideAreAccepted)
{
	const ArrangementCase& c = GetParam ();
	auto plugin = createProcessor ();
	ASSERT_TRUE (plugin);
	// The arrangements are copied because setBusArrangements takes non-const pointers; an empty
	// list is passed with a count of 0.
	auto in = c.inputs;
	auto out = c.outputs;
	EXPECT_EQ (plugin->processor ()->setBusArrangements (in.data (), static_cast<int32> (in.size ()), out.data (),
	                                                     static_cast<int32> (out.size ())),
	           c.expected);
	// Accepted: each bus adopts what it was given; refused: both keep stereo.
	SpeakerArrangement now = 0;
	plugin->processor ()->getBusArrangement (kInput, 0, now);
	// Worked case: in StereoInNoneOut the call is accepted with no output array, so the input
	// reads kStereo and the output keeps its kStereo too.
	EXPECT_EQ (now, c.expected == kResultTrue && !in.empty () ? in[0] : SpeakerArr::kStereo);
	plugin->processor ()->getBusArrangement (kOutput, 0, now);
	EXPECT_EQ (now, c.expected == kResultTrue && !out.empty () ? out[0] : SpeakerArr::kStereo);
}

using namespace SpeakerArr;
// Accepted rows have two speakers on each side given, whatever the pair (stereo, surround pair,
// centre/LFE pair), or no array on a side. Mono, 5.1 and empty arrangements are refused, as are
// more arrays than the one bus per side.
INSTANTIATE_TEST_SUITE_P (
    Table, BusArrangements,
    ::testing::Values (ArrangementCase {"MonoInStereoOut", {kMono}, {kStereo}, kResultFalse},
                       ArrangementCase {"StereoInMonoOut", {kStereo}, {kMono}, kResultFalse},
                       ArrangementCase {"StereoBoth", {kStereo}, {kStereo}, kResultTrue},
                       ArrangementCase {"SurroundPairBoth", {kStereoSurround}, {kStereoSurround}, kResultTrue},
                       ArrangementCase {"CentreLfePairBoth", {kStereoCLfe}, {kStereoCLfe}, kResultTrue},
                       ArrangementCase {"NoneEitherSide", {}, {}, kResultTrue},
                       ArrangementCase {"StereoInNoneOut", {kStereo}, {}, kResultTrue},
                       ArrangementCase {"FivePointOneBoth", {k51}, {k51}, kResultFalse},
                       ArrangementCase {"EmptyArrangement", {kEmpty}, {kStereo}, kResultFalse},
                       ArrangementCase {"MoreInputsThanBuses", {kStereo, kStereo}, {kStereo}, kResultFalse},
                       ArrangementCase {"MoreOutputsThanBuses", {kStereo}, {kStereo, kStereo}, kResultFalse}),
    [] (const auto& info) { return std::string (info.param.name); });

// Only kSample32 and kSample64 are accepted. Any other value is refused, including 2, negatives
// and the int extremes.
TEST (ProcessorLifecycle, SampleSizes)
{
	auto plugin = createProcessor ();
	ASSERT_TRUE (plugin);
	struct Case
	{
		int32 size;
		tresult expected;
	};
	for (const Case& c : {Case {kSample32, kResultTrue}, Case {kSample64, kResultTrue}, Case {2, kResultFalse},
	                      Case {-1, kResultFalse}, Case {INT_MIN, kResultFalse}, Case {INT_MAX, kResultFalse}})
		EXPECT_EQ (plugin->processor ()->canProcessSampleSize (c.size), c.expected) << c.size;
}

//------------------------------------------------------------------------
struct LatencyCase
{
	// The rate handed to setup before activation, and the latency in samples expected after it.
	double sampleRate;
	uint32 latency;
};

class Latency : public ::testing::TestWithParam<LatencyCase>
{
};

// Each of the four look-ahead and bypass combinations gets a fresh host at the given rate. The
// latency must be the table's value in all four, so it depends on the rate alone.
TEST_P (Latency, FollowsTheRateAtActivationWhateverTheSwitches)
{
	const LatencyCase& c = GetParam ();
	struct Switches
	{
		int32 lookAhead, bypass;
	};
	for (const Switches& s : {Switches {0, 0}, Switches {1, 0}, Switches {0, 1}, Switches {1, 1}})
	{
		SCOPED_TRACE (::testing::Message () << "look-ahead " << s.lookAhead << ", bypass " << s.bypass);
		ProcessSettings settings;
		settings.sampleRate = c.sampleRate;
		// The host stays inactive so that the rate and the state are both in place before the
		// first setActive (true), which is when latency is read.
		settings.activate = false;
		ProcessorHost host (settings);
		ASSERT_TRUE (host.ok ());
		StateRecord state;
		state.lookAhead = s.lookAhead;
		state.bypass = s.bypass;
		// Only the two switches differ from a default StateRecord, so no other stored value can
		// move the latency.
		ASSERT_EQ (host.setState (encodeState (state)), kResultOk);
		ASSERT_EQ (host.setActive (true), kResultOk);
		EXPECT_EQ (host.processor ()->getLatencySamples (), c.latency);
	}
}

// The expected counts grow with the rate: 220 at 44100 and 440 at 88200, 239 at 48000 and 479 at
// 96000.
INSTANTIATE_TEST_SUITE_P (Rates, Latency,
                          ::testing::Values (LatencyCase {44100.0, 220}, LatencyCase {48000.0, 239},
                                             LatencyCase {88200.0, 440}, LatencyCase {96000.0, 479},
                                             LatencyCase {192000.0, 959}),
                          [] (const auto& info) { return std::to_string (int (info.param.sampleRate)); });

// A setup with sample size 2 is refused, yet the latency comes out as 239, the 48000 figure. A
// default host gives 220, as the activation test below expects, so 239 here can only come from the
// refused call's rate.
TEST (ProcessorSetup, UnsupportedSampleSizeIsRefusedButTheRateIsTaken)
{
	ProcessSettings settings;
	settings.activate = false;
	ProcessorHost host (settings);
	ASSERT_TRUE (host.ok ());
	EXPECT_EQ (host.setup (48000.0, 2), kResultFalse);
	EXPECT_EQ (host.setActive (true), kResultOk);
	EXPECT_EQ (host.processor ()->getLatencySamples (), 239u);
}

class UnsupportedRate : public ::testing::TestWithParam<double>
{
};

// Every bad rate is refused for both sample sizes. The latency stays at 239, the 48000 value, and
// a block of audio still processes.
TEST_P (UnsupportedRate, IsRefusedAndThePreviousRateKept)
{
	ProcessSettings settings;
	settings.sampleRate = 48000.0;
	settings.activate = false;
	ProcessorHost host (settings);
	ASSERT_TRUE (host.ok ());
	ASSERT_EQ (host.setActive (true), kResultOk);
	ASSERT_EQ (host.processor ()->getLatencySamples (), 239u);
	// The host is deactivated first because setupProcessing belongs to the inactive state.
	ASSERT_EQ (host.setActive (false), kResultOk);

	for (int32 size : {int32 (kSample32), int32 (kSample64)})
		EXPECT_EQ (host.setup (GetParam (), size), kResultFalse);
	EXPECT_EQ (host.setActive (true), kResultOk);
	EXPECT_EQ (host.processor ()->getLatencySamples (), 239u);

	// And it still processes at the kept rate.
	auto buffers = host.makeBuffers ();
	fillInputs (*buffers, 0, 0.5);
	EXPECT_EQ (host.run (*buffers, 64), kResultOk);
}

// These rates are all refused: zero, negative, signed zero, NaN, both infinities, 50, 1e12, the
// largest double and the smallest denormal.
INSTANTIATE_TEST_SUITE_P (Rates, UnsupportedRate,
                          ::testing::Values (0.0, -44100.0, -0.0, std::numeric_limits<double>::quiet_NaN (),
                                             std::numeric_limits<double>::infinity (),
                                             -std::numeric_limits<double>::infinity (), 50.0, 1e12,
                                             std::numeric_limits<double>::max (),
                                             std::numeric_limits<double>::denorm_min ()));

// Run 0 goes off then on; run 1 calls on twice with no off in between. Their second blocks must
// match bit for bit, so a repeated activation resets everything the first block left.
TEST (ProcessorActivation, SecondActivationStartsAfresh)
{
	// Two setActive (true) in a row give the same output as one.
	std::vector<double> outputs[2];
	for (int twice = 0; twice < 2; ++twice)
	{
		ProcessorHost host;
		ASSERT_TRUE (host.ok ());
		auto buffers = host.makeBuffers ();
		fillInputs (*buffers, 0, 1.5);
		ASSERT_EQ (host.run (*buffers, 256), kResultOk); // leaves state behind
		if (twice)
		{
			EXPECT_EQ (host.setActive (true), kResultOk);
			EXPECT_EQ (host.setActive (true), kResultOk);
		}
		else
		{
			EXPECT_EQ (host.setActive (false), kResultOk);
			EXPECT_EQ (host.setActive (true), kResultOk);
		}
		// The latency stays at the default host's value, so reactivating did not change the rate.
		EXPECT_EQ (host.processor ()->getLatencySamples (), 220u);
		// Inputs are refilled from sample 0, so both runs feed the second block the same signal as
		// the first.
		fillInputs (*buffers, 0, 1.5);
		ASSERT_EQ (host.run (*buffers, 256), kResultOk);
		outputs[twice] = buffers->copyChannel (kOutput, 0, 0, 256);
	}
	EXPECT_EQ (outputs[0], outputs[1]);
}

struct InactiveCase
{
	// everActive false means setActive (true) never happens; true means the host processes one
	// loud block while active, then deactivates.
	const char* name;
	int32 sampleSize;
	bool everActive;
	bool inPlace;
};

class InactiveProcess : public ::testing::TestWithParam<InactiveCase>
{
};

// While inactive, each block's output must equal its input exactly, and any meter point sent must
// be 0. The guard zones around the buffers must stay intact throughout.
TEST_P (InactiveProcess, PassesTheInputThroughAndReportsNoLevels)
{
	const InactiveCase& c = GetParam ();
	ProcessSettings settings;
	settings.symbolicSampleSize = c.sampleSize;
	settings.activate = c.everActive;
	ProcessorHost host (settings);
	ASSERT_TRUE (host.ok ());
	auto buffers = host.makeBuffers (c.inPlace);
	kvhost::ParameterChanges out (8, 4);
	if (c.everActive)
	{
		fillInputs (*buffers, 0, 1.5);
		ASSERT_EQ (host.run (*buffers, 256, nullptr, &out), kResultOk);
		// The meters must have moved while active; the zeros checked later then show that
		// deactivation reset them, not that they never ran.
		ASSERT_FALSE (sentPoints (out).empty ()) << "the meters should have moved while active";
		ASSERT_EQ (host.setActive (false), kResultOk);
	}
	for (long block = 0; block < 3; ++block)
	{
		fillInputs (*buffers, block * 256, 1.5);
		// A separate output is prefilled with 0.25, so a pass-through has to overwrite it; in
		// place, the output buffer already is the input.
		if (!c.inPlace)
			buffers->fill (kOutput, 0.25);
		out.clear ();
		ASSERT_EQ (host.run (*buffers, 256, nullptr, &out), kResultOk);
		for (int32 ch = 0; ch < 2; ++ch)
			EXPECT_EQ (buffers->copyChannel (kOutput, 0, ch, 256), buffers->copyChannel (kInput, 0, ch, 256))
			    << "block " << block << " channel " << ch;
		// A block that sends no points at all also passes this check.
		for (const SentPoint& p : sentPoints (out))
			EXPECT_EQ (p.value, 0.0) << "id " << p.id;
	}
	EXPECT_EQ (buffers->guardReport (), "");
}

INSTANTIATE_TEST_SUITE_P (
    Table, InactiveProcess,
    ::testing::Values (InactiveCase {"NeverActive32", kSample32, false, false},
                       InactiveCase {"NeverActive64", kSample64, false, false},
                       InactiveCase {"Deactivated32", kSample32, true, false},
                       InactiveCase {"Deactivated64", kSample64, true, false},
                       InactiveCase {"DeactivatedInPlace", kSample32, true, true}),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace kvtest
