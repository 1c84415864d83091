// Parameter input: which queues the processor takes, which point of a queue,
// and how each value is stored (seen through the state it then writes).
#include "plugfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

struct Point
{
	// A sample offset inside the block and a normalized value, added to a queue in list order.
	int32 offset;
	ParamValue value;
};

struct Queue
{
	ParamID id;
	// An empty list is allowed: the queue then exists but holds no points.
	std::vector<Point> points;
};

struct ParameterCase
{
	const char* name;
	std::vector<Queue> queues;
	// Applied to a copy of the state read before the block, it gives the state expected
	// afterwards.
	std::function<void (StateRecord&)> change; // what the stored values become
};

enum class Delivery
{
	kBlockWithBuses,
	kCallWithoutBuses,
	kBlockWithoutSamples
};

class ParameterInput : public ::testing::TestWithParam<std::tuple<ParameterCase, Delivery>>
{
};

// Every case expects the same stored state under all three deliveries. Parameter input is taken
// even when there is no audio to process.
TEST_P (ParameterInput, StoresWhatTheRulesSay)
{
	const auto& [c, delivery] = GetParam ();
	ProcessorHost host;
	ASSERT_TRUE (host.ok ());
	const StateRecord before = host.state ();

	kvhost::ParameterChanges in (16, 8);
	for (const Queue& q : c.queues)
	{
		auto* queue = in.queueFor (q.id);
		// A null queue fails the test here, before any point is added.
		ASSERT_TRUE (queue);
		for (const Point& p : q.points)
		{
			int32 index = 0;
			ASSERT_EQ (queue->addPoint (p.offset, p.value, index), kResultOk);
		}
	}
	kvhost::ParameterChanges out (8, 4);
	auto buffers = host.makeBuffers ();
	fillInputs (*buffers, 0, 0.5);
	switch (delivery)
	{
		case Delivery::kBlockWithBuses: ASSERT_EQ (host.run (*buffers, 128, &in, &out), kResultOk); break;
		case Delivery::kBlockWithoutSamples: ASSERT_EQ (host.run (*buffers, 0, &in, &out), kResultOk); break;
		case Delivery::kCallWithoutBuses:
		{
			// A default ProcessData carries no buses, so only the parameter changes and the sample
			// count reach the processor.
			ProcessData data;
			data.numSamples = 128;
			data.inputParameterChanges = &in;
			data.outputParameterChanges = &out;
			ASSERT_EQ (host.processor ()->process (data), kResultOk);
			EXPECT_EQ (out.count (), 0) << "a call without buses sends nothing";
			break;
		}
	}
	StateRecord expected = before;
	c.change (expected);
	// The state bytes are compared as hex, so a mismatch shows which byte of the encoded state
	// differs.
	EXPECT_EQ (toHex (host.stateBytes ()), toHex (encodeState (expected)));
}

// The expected state is then exactly the one read before the block.
const auto kNoChange = [] (StateRecord&) {};

// Ids 0, 1 and 2 store the last point as given, with no clamping (gain 1.25 stays 1.25). Id 3
// turns on only at 1.0, so 0.99 and NaN stay off. Ids 4, 10 and 11 turn on only strictly above
// 0.5. For every switch the last point wins, and ids 5 to 9 and unknown ids are ignored.
const ParameterCase kCases[] = {
    {"ReleaseLastPointApplies", {{0, {{0, 0.1}, {100, 0.9}}}}, [] (StateRecord& s) { s.release = 0.9; }},
    {"CeilingLastPointApplies", {{1, {{0, 0.75}, {17, 0.0}}}}, [] (StateRecord& s) { s.peakCeiling = 0.0; }},
    {"GainLastPointApplies", {{2, {{0, 0.2}, {100, 0.7}}}}, [] (StateRecord& s) { s.gain = 0.7; }},
    {"GainOutsideTheRangeIsStoredAsIs", {{2, {{0, 1.25}}}}, [] (StateRecord& s) { s.gain = 1.25; }},
    {"SoftKneeAt099IsHard", {{3, {{0, 0.99}}}}, kNoChange},
    {"SoftKneeAt1IsSoft", {{3, {{0, 1.0}}}}, [] (StateRecord& s) { s.softKnee = 1; }},
    {"SoftKneeLastPointWins", {{3, {{0, 1.0}, {5, 0.7}}}}, kNoChange},
    {"SoftKneeNaNIsHard", {{3, {{0, std::numeric_limits<double>::quiet_NaN ()}}}}, kNoChange},
    {"LookAheadAtHalfIsOff", {{4, {{0, 0.5}}}}, kNoChange},
    {"LookAheadAt051IsOn", {{4, {{0, 0.51}}}}, [] (StateRecord& s) { s.lookAhead = 1; }},
    {"LookAheadJustAboveHalfIsOn", {{4, {{0, 0.500001}}}}, [] (StateRecord& s) { s.lookAhead = 1; }},
    {"BypassAtHalfIsOff", {{10, {{0, 0.5}}}}, kNoChange},
    {"BypassAt051IsOn", {{10, {{0, 0.51}}}}, [] (StateRecord& s) { s.bypass = 1; }},
    {"BypassOnThenOffInOneBlock", {{10, {{0, 1.0}, {64, 0.0}}}}, kNoChange},
    {"MeterAndLampIdsAreIgnored", {{5, {{0, 1.0}}}, {6, {{0, 1.0}}}, {7, {{0, 1.0}}}, {8, {{0, 1.0}}}, {9, {{0, 1.0}}}},
     kNoChange},
    {"TruePeakAtHalfIsOff", {{11, {{0, 0.5}}}}, kNoChange},
    {"TruePeakAt051IsOn", {{11, {{0, 0.51}}}}, [] (StateRecord& s) { s.truePeak = 1; }},
    {"TruePeakOnThenOffInOneBlock", {{11, {{0, 1.0}, {64, 0.0}}}}, kNoChange},
    {"UnknownIdsAreIgnored", {{12, {{0, 1.0}}}, {13, {{0, 0.0}}}, {1000, {{0, 1.0}}}, {0xFFFFFFFF, {{0, 1.0}}}},
     kNoChange},
    {"QueueWithoutPointsChangesNothing", {{0, {}}, {2, {}}, {10, {}}}, kNoChange},
    {"NoQueuesAtAll", {}, kNoChange},
    {"AllSixTogether",
     {{0, {{0, 1.0}}}, {1, {{0, 0.0}}}, {2, {{0, 0.25}}}, {3, {{0, 1.0}}}, {4, {{0, 1.0}}}, {10, {{0, 1.0}}}},
     [] (StateRecord& s) {
	     s.release = 1.0;
	     s.peakCeiling = 0.0;
	     s.gain = 0.25;
	     s.softKnee = 1;
	     s.lookAhead = 1;
	     s.bypass = 1;
     }},
    {"IgnoredQueueBetweenRealOnes", {{2, {{0, 0.3}}}, {7, {{0, 1.0}}}, {1, {{0, 0.6}}}},
     [] (StateRecord& s) {
	     s.gain = 0.3;
	     s.peakCeiling = 0.6;
     }},
};

std::string parameterCaseName (const ::testing::TestParamInfo<std::tuple<ParameterCase, Delivery>>& info)
{
	// The suffixes follow the Delivery enum's order, since the enum value is the index.
	static const char* const how[] = {"InBlock", "NoBuses", "NoSamples"};
	return std::string (std::get<0> (info.param).name) + how[static_cast<int> (std::get<1> (info.param))];
}

INSTANTIATE_TEST_SUITE_P (Table, ParameterInput,
                          ::testing::Combine (::testing::ValuesIn (kCases),
                                              ::testing::Values (Delivery::kBlockWithBuses, Delivery::kCallWithoutBuses,
                                                                 Delivery::kBlockWithoutSamples)),
                          parameterCaseName);

// With zero samples, the output keeps its 0.25 prefill and the output silence flags stay 0.
TEST (ParameterInput, BlockWithoutSamplesTouchesNoAudio)
{
	ProcessorHost host;
	ASSERT_TRUE (host.ok ());
	auto buffers = host.makeBuffers ();
	fillInputs (*buffers, 0, 0.5);
	buffers->fill (kOutput, 0.25);
	kvhost::ParameterChanges out (8, 4);
	ASSERT_EQ (host.run (*buffers, 0, nullptr, &out), kResultOk);
	for (int32 ch = 0; ch < 2; ++ch)
		EXPECT_EQ (buffers->copyChannel (kOutput, 0, ch, 256), std::vector<double> (256, 0.25));
	EXPECT_EQ (buffers->data ().outputs[0].silenceFlags, 0u);
}

// True Peak from the host's queue reaches the limiter: a sine at a quarter of the rate
// whose samples miss its crests by 3 dB comes out with its samples lower, so that the crests
// between them stay at the ceiling.
TEST (ParameterInput, TruePeakFromTheQueueReachesTheLimiter)
{
	// The largest absolute output sample, one entry for True Peak off (index 0) and one for on
	// (index 1).
	double largest[2] {};
	for (int truePeak : {0, 1})
	{
		ProcessorHost host;
		ASSERT_TRUE (host.ok ());
		auto buffers = host.makeBuffers ();
		kvhost::ParameterChanges in (4, 2);
		// True Peak is set only in block 0's changes; the later blocks pass no changes at all.
		in.add (11, truePeak);
		for (int block = 0; block < 40; ++block)
		{
			for (int32 ch = 0; ch < 2; ++ch)
				for (int32 i = 0; i < 256; ++i)
					buffers->setSample (kInput, 0, ch, i, 2.0 * std::sin (1.5707963267948966 * (block * 256 + i) + 0.7853981633974483));
			ASSERT_EQ (host.run (*buffers, 256, block == 0 ? &in : nullptr), kResultOk);
			// Only the second half of the 40 blocks is measured, after the limiter has settled.
			if (block >= 20)
				for (int32 ch = 0; ch < 2; ++ch)
					for (double v : buffers->copyChannel (kOutput, 0, ch, 256))
						largest[truePeak] = std::max (largest[truePeak], std::fabs (v));
		}
		// Turning True Peak on makes the processor write the longer state; off, it keeps the plain
		// size.
		EXPECT_EQ (host.stateBytes ().size (), truePeak ? kExtendedStateSize : kStateSize);
	}
	// The ceiling is -6 dB (0.501): the samples sit there with True Peak off, and 3 dB below
	// it (0.355) with True Peak on, where the crests between them reach the ceiling.
	EXPECT_NEAR (largest[0], 0.501, 0.01);
	// 0.501 / √2 ≈ 0.354, the sample level at which the crests, √2 times the samples, come back to
	// 0.501.
	EXPECT_NEAR (largest[1], 0.501 / std::sqrt (2.0), 0.01);
}

// The meters are reported once per change: a block without a changes object loses its
// report for good, and an empty block repeats nothing.
TEST (OutputParameters, SentOnlyWhenChangedSinceTheLastBlock)
{
	// The first loud block must send meter points, but only ids 5 to 9 and only at offset 0. A
	// following zero-sample block, with nothing changed, must send none.
	ProcessorHost host;
	ASSERT_TRUE (host.ok ());
	auto buffers = host.makeBuffers ();
	kvhost::ParameterChanges out (8, 4);
	fillInputs (*buffers, 0, 1.5);
	ASSERT_EQ (host.run (*buffers, 256, nullptr, &out), kResultOk);
	const auto first = sentPoints (out);
	ASSERT_FALSE (first.empty ());
	for (const SentPoint& p : first)
	{
		EXPECT_GE (p.id, 5u);
		EXPECT_LE (p.id, 9u);
		EXPECT_EQ (p.offset, 0);
	}
	out.clear ();
	ASSERT_EQ (host.run (*buffers, 0, nullptr, &out), kResultOk);
	EXPECT_TRUE (sentPoints (out).empty ()) << "nothing changed since the last block";

	// Bypass: the five values drop to zero; the drop is reported at once.
	kvhost::ParameterChanges in (4, 2);
	in.add (10, 1.0);
	out.clear ();
	ASSERT_EQ (host.run (*buffers, 256, &in, &out), kResultOk);
	for (const SentPoint& p : sentPoints (out))
		EXPECT_EQ (p.value, 0.0) << "id " << p.id;
	// The drop to zero must actually be sent, not just left unreported.
	EXPECT_FALSE (sentPoints (out).empty ());
}

} // namespace
} // namespace kvtest
