// What a host may put on the LV2's ports, and when: values that are not a number
// (the default instead), infinite or out of range (clamped to the range), before
// the first block or between blocks; run () with no frames; and the sample rates
// that instantiate takes, which are the VST 3 module's.
#include "lv2host.h"

#include "plugfixture.h"
#include "version.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using kv::lv2::kLatencyPort;

constexpr double kRate = 44100.0;
constexpr uint32_t kBlock = 300;
constexpr float kInf = std::numeric_limits<float>::infinity ();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN ();

/** Output samples as bits, and the meters and lamps after each block. */
struct Session
{
	std::vector<uint32_t> samples;
	std::vector<float> meters;
};

uint32_t bitsOf (float v)
{
	uint32_t b;
	std::memcpy (&b, &v, sizeof b);
	return b;
}

/** A signal that drives the limiter: two sines with bursts well over full scale. */
float signal (int ch, uint32_t i)
{
	const double t = static_cast<double> (i) / kRate;
	const double burst = (i / 4410) % 3 == 0 ? 3.0 : 0.4;
	return static_cast<float> (burst * std::sin (2.0 * 3.141592653589793 * (ch ? 170.0 : 110.0) * t));
}

/** Runs 'blocks' blocks; 'before' sets ports ahead of each (block index given). */
template <typename Before>
Session runSession (Lv2Instance& lv2, int blocks, Before&& before)
{
	Session s;
	std::vector<float> in[2], out[2];
	for (int b = 0; b < blocks; ++b)
	{
		for (int ch = 0; ch < 2; ++ch)
		{
			in[ch].resize (kBlock);
			out[ch].assign (kBlock, -1234.0f);
			for (uint32_t i = 0; i < kBlock; ++i)
				in[ch][i] = signal (ch, static_cast<uint32_t> (b) * kBlock + i);
		}
		before (b);
		lv2.run (in[0].data (), in[1].data (), out[0].data (), out[1].data (), kBlock);
		for (uint32_t i = 0; i < kBlock; ++i)
			for (int ch = 0; ch < 2; ++ch)
				s.samples.push_back (bitsOf (out[ch][i]));
		for (ParamID id : {kVuInId, kVuOutId, kOverInId, kOverOutId, kAboveId})
			s.meters.push_back (lv2.control (id));
	}
	return s;
}

struct BadValue
{
	const char* name;
	uint32_t id; // the port
	float bad;
	float meaning; // the value in range that the plug-in takes instead
};

void PrintTo (const BadValue& c, std::ostream* os) { *os << c.name; }

class Lv2BadPortValue : public ::testing::TestWithParam<BadValue>
{
};

TEST_P (Lv2BadPortValue, ActsAsTheDefaultOrTheEndOfTheRange)
{
	const BadValue& c = GetParam ();
	Lv2World world;
	for (bool fromTheStart : {true, false})
	{
		SCOPED_TRACE (fromTheStart ? "before the first block" : "between blocks");
		Lv2Instance bad (world, kRate), good (world, kRate);
		ASSERT_TRUE (bad.ok () && good.ok ());
		bad.activate ();
		good.activate ();
		// Into the limiter, with the look-ahead on, unless the case sets these.
		auto setUp = [&] (Lv2Instance& lv2, int block, float value) {
			if (block == 0)
			{
				lv2.control (kGainId) = 6.0f;
				lv2.control (kLookAheadId) = 1.0f;
				lv2.control (kReleaseId) = 120.0f;
			}
			if (block == (fromTheStart ? 0 : 20))
				lv2.control (c.id) = value;
		};
		const Session expected = runSession (good, 60, [&] (int b) { setUp (good, b, c.meaning); });
		const Session got = runSession (bad, 60, [&] (int b) { setUp (bad, b, c.bad); });
		EXPECT_TRUE (got.samples == expected.samples);
		EXPECT_EQ (got.meters, expected.meters);
		size_t nonFinite = 0;
		for (uint32_t bits : got.samples)
			nonFinite += (bits & 0x7f800000u) == 0x7f800000u;
		EXPECT_EQ (nonFinite, 0u);
	}
}

INSTANTIATE_TEST_SUITE_P (
    Values, Lv2BadPortValue,
    ::testing::Values (BadValue {"GainNaN", kGainId, kNaN, 0.0f}, BadValue {"GainInf", kGainId, kInf, 20.0f},
                       BadValue {"GainMinusInf", kGainId, -kInf, -20.0f}, BadValue {"GainHuge", kGainId, 1e30f, 20.0f},
                       BadValue {"CeilingNaN", kPeakCeilingId, kNaN, -6.0f},
                       BadValue {"CeilingAbove", kPeakCeilingId, 3.0f, 0.0f},
                       BadValue {"CeilingBelow", kPeakCeilingId, -100.0f, -12.0f},
                       BadValue {"ReleaseNaN", kReleaseId, kNaN, 500.0f}, BadValue {"ReleaseZero", kReleaseId, 0.0f, 50.0f},
                       BadValue {"ReleaseMinusInf", kReleaseId, -kInf, 50.0f},
                       BadValue {"ReleaseInf", kReleaseId, kInf, 5000.0f},
                       BadValue {"SoftKneeNaN", kSoftKneeId, kNaN, 0.0f}, BadValue {"SoftKneeFive", kSoftKneeId, 5.0f, 1.0f},
                       BadValue {"SoftKneeNegative", kSoftKneeId, -1.0f, 0.0f},
                       BadValue {"LookAheadInf", kLookAheadId, kInf, 1.0f},
                       BadValue {"LookAheadNaN", kLookAheadId, kNaN, 0.0f}, BadValue {"BypassNaN", kBypassId, kNaN, 0.0f},
                       BadValue {"BypassSeven", kBypassId, 7.0f, 1.0f},
                       BadValue {"BypassMinusInf", kBypassId, -kInf, 0.0f},
                       BadValue {"TruePeakNaN", kv::lv2::kTruePeakPort, kNaN, 0.0f},
                       BadValue {"TruePeakInf", kv::lv2::kTruePeakPort, kInf, 1.0f},
                       BadValue {"TruePeakHalf", kv::lv2::kTruePeakPort, 0.5f, 0.0f}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Lv2Run, NoFramesChangesNothingButTakesTheSettingsAndWritesTheOutputPorts)
{
	Lv2World world;
	Lv2Instance plain (world, kRate), withEmptyRuns (world, kRate);
	ASSERT_TRUE (plain.ok () && withEmptyRuns.ok ());
	plain.activate ();
	withEmptyRuns.activate ();
	auto settings = [] (Lv2Instance& lv2, int block) {
		lv2.control (kGainId) = block < 10 ? 8.0f : -3.0f;
		lv2.control (kSoftKneeId) = block < 20 ? 0.0f : 1.0f;
	};
	const Session expected = runSession (plain, 30, [&] (int b) { settings (plain, b); });
	const Session got = runSession (withEmptyRuns, 30, [&] (int b) {
		// A run of no frames before each block, with the block's settings already on the
		// ports and the audio ports not connected; the outputs must hold what they held.
		settings (withEmptyRuns, b);
		std::vector<float> before;
		for (ParamID id : {kVuInId, kVuOutId, kOverInId, kOverOutId, kAboveId})
			before.push_back (withEmptyRuns.control (id));
		withEmptyRuns.control (kLatencyPort) = -1.0f;
		withEmptyRuns.run (nullptr, nullptr, nullptr, nullptr, 0);
		EXPECT_EQ (withEmptyRuns.control (kLatencyPort), 220.0f);
		std::vector<float> after;
		for (ParamID id : {kVuInId, kVuOutId, kOverInId, kOverOutId, kAboveId})
			after.push_back (withEmptyRuns.control (id));
		EXPECT_EQ (after, before) << "block " << b;
	});
	EXPECT_TRUE (got.samples == expected.samples);
	EXPECT_EQ (got.meters, expected.meters);
}

// true_peak came after the first release and is lv2:connectionOptional: a host that knows
// only the earlier ports leaves it unconnected, and the plug-in runs with True Peak off,
// also when the port is taken away after it was on.
TEST (Lv2TruePeakPort, UnconnectedIsOff)
{
	Lv2World world;
	Lv2Instance off (world, kRate), unconnected (world, kRate);
	ASSERT_TRUE (off.ok () && unconnected.ok ());
	off.activate ();
	unconnected.activate ();
	auto drive = [] (Lv2Instance& lv2, int block) {
		if (block == 0)
		{
			lv2.control (kGainId) = 9.0f;
			lv2.control (kPeakCeilingId) = -1.0f;
			lv2.control (kLookAheadId) = 1.0f;
		}
	};
	const Session expected = runSession (off, 40, [&] (int b) { drive (off, b); });
	const Session got = runSession (unconnected, 40, [&] (int b) {
		drive (unconnected, b);
		if (b == 0)
			lilv_instance_connect_port (unconnected.lilvInstance (), kv::lv2::kTruePeakPort, nullptr);
	});
	EXPECT_TRUE (got.samples == expected.samples);
	EXPECT_EQ (got.meters, expected.meters);

	// Connected and on, the port reaches the engine: other samples.
	Lv2Instance on (world, kRate);
	ASSERT_TRUE (on.ok ());
	on.activate ();
	const Session withTruePeak = runSession (on, 40, [&] (int b) {
		drive (on, b);
		on.control (kv::lv2::kTruePeakPort) = 1.0f;
	});
	EXPECT_FALSE (withTruePeak.samples == expected.samples);

	Lv2Instance dropped (world, kRate);
	ASSERT_TRUE (dropped.ok ());
	dropped.activate ();
	// On for the first block, which runs on settings of its own, then unconnected: from then
	// on the same as off from the start, once the limiter has recovered from the first block.
	Lv2Instance offAfterOne (world, kRate);
	ASSERT_TRUE (offAfterOne.ok ());
	offAfterOne.activate ();
	const Session a = runSession (dropped, 40, [&] (int b) {
		drive (dropped, b);
		if (b == 0)
			dropped.control (kv::lv2::kTruePeakPort) = 1.0f;
		if (b == 1)
			lilv_instance_connect_port (dropped.lilvInstance (), kv::lv2::kTruePeakPort, nullptr);
	});
	const Session c = runSession (offAfterOne, 40, [&] (int b) {
		drive (offAfterOne, b);
		offAfterOne.control (kv::lv2::kTruePeakPort) = b == 0 ? 1.0f : 0.0f;
	});
	EXPECT_TRUE (a.samples == c.samples);
	EXPECT_EQ (a.meters, c.meters);
}

TEST (Lv2Instantiate, TakesTheSampleRatesThatTheVst3ModuleTakes)
{
	Lv2World world;
	const double rates[] = {std::numeric_limits<double>::quiet_NaN (), std::numeric_limits<double>::infinity (),
	                        -std::numeric_limits<double>::infinity (), -44100.0, 0.0, 1e-300, 1.0, 100.0, 199.0,
	                        200.0, 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0, 1e7, 1.1e7, 1e300};
	int refused = 0;
	for (double rate : rates)
	{
		auto plugin = createPlugin ();
		ASSERT_TRUE (plugin);
		ProcessSetup setup {kRealtime, kSample32, 512, rate};
		const bool vst3Takes = plugin->processor ()->setupProcessing (setup) == kResultOk;
		Lv2Instance lv2 (world, rate);
		EXPECT_EQ (lv2.ok (), vst3Takes) << rate << " Hz";
		refused += !vst3Takes;
		if (lv2.ok ())
		{
			// And it runs there.
			lv2.activate ();
			float in[64] = {0.5f}, out[2][64];
			lv2.run (in, in, out[0], out[1], 64);
			EXPECT_GE (lv2.control (kLatencyPort), 0.0f) << rate << " Hz";
		}
	}
	EXPECT_GE (refused, 6) << "the list should hold rates that are refused";
}

} // namespace
} // namespace kvtest
