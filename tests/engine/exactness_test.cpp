// The shipped engine, driven through process, against the literal reference:
// every output sample and every output parameter point must agree bit for bit,
// with each instruction set's version of the engine (all sessions with the
// widest, a share of them with SSE2 as well).

#include "instructionset.h"
#include "scenario.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <tuple>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace kvtest {
namespace {

// The reference runs in the caller's floating-point mode: no flush-to-zero, no
// denormals-are-zero. Only the shipped side turns those on (inside process).
class ExactnessTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
#if defined(__SSE__)
		ASSERT_EQ (_mm_getcsr () & 0x8040u, 0u) << "flush-to-zero must be off outside process";
#endif
		ASSERT_EQ (std::fegetround (), FE_TONEAREST);
	}

	void roundIntoTheSubnormalRange ();
};

// A seed and the instruction set that the shipped side runs.
using Session = std::tuple<uint64_t, InstructionSet>;

std::string sessionName (const ::testing::TestParamInfo<Session>& info)
{
	return std::to_string (std::get<0> (info.param)) + "_" + nameOf (std::get<1> (info.param));
}

const InstructionSet kWidest = kv::LimiterEngine::widestInstructionSet ();

/** Seeds first to first + count - 1 with the widest instruction set, the first withSse2 of
    them with SSE2 too (where that is not the widest). */
std::vector<Session> sessions (uint64_t first, uint64_t count, uint64_t withSse2)
{
	std::vector<Session> all;
	for (uint64_t seed = first; seed < first + count; ++seed)
		all.emplace_back (seed, kWidest);
	if (kWidest != InstructionSet::sse2)
		for (uint64_t seed = first; seed < first + withSse2; ++seed)
			all.emplace_back (seed, InstructionSet::sse2);
	return all;
}

/** The session's seed with these options, the shipped side running the session's
    instruction set: what differs from the reference (empty when nothing does). */
std::string compareSession (const Session& session, ScenarioOptions options, bool flushReference = false)
{
	const InstructionSetScope set (std::get<1> (session));
	ShippedSide shipped;
	ReferenceSide reference;
	reference.flushDenormals = flushReference;
	options.seed = std::get<0> (session);
	return compareSessions (shipped, reference, options);
}

class RandomSessions : public ExactnessTest, public ::testing::WithParamInterface<Session>
{
};

TEST_P (RandomSessions, shippedEqualsReferenceBitForBit)
{
	ScenarioOptions options;
	options.totalSamples = 2000000;
	EXPECT_EQ (compareSession (GetParam (), options), "");
}

INSTANTIATE_TEST_SUITE_P (Seeds, RandomSessions, ::testing::ValuesIn (sessions (1, 16, 4)), sessionName);

class RandomSessionsWithNonFiniteValues : public ExactnessTest, public ::testing::WithParamInterface<Session>
{
};

// Infinities and NaNs in the input and in parameter values: the guards of both sides
// must act alike.
TEST_P (RandomSessionsWithNonFiniteValues, shippedEqualsReferenceBitForBit)
{
	ScenarioOptions options;
	options.totalSamples = 1000000;
	options.nonFinite = true;
	EXPECT_EQ (compareSession (GetParam (), options), "");
}

INSTANTIATE_TEST_SUITE_P (Seeds, RandomSessionsWithNonFiniteValues, ::testing::ValuesIn (sessions (101, 8, 2)),
                          sessionName);

class RandomSessionsWithHugeValues : public ExactnessTest, public ::testing::WithParamInterface<Session>
{
};

// Inputs near 1e300 and settings like -1e6 make the literal arithmetic itself pass
// through subnormal numbers, which process flushes to zero; the outputs can then
// differ from the plain reference for a while. Run with the same flushing, the
// reference agrees again: the floating-point mode is the only cause.
TEST_P (RandomSessionsWithHugeValues, differOnlyByTheFlushingOfSubnormals)
{
	ScenarioOptions options;
	options.totalSamples = 1000000;
	options.nonFinite = true;
	options.huge = true;
	EXPECT_EQ (compareSession (GetParam (), options, true), "");
}

INSTANTIATE_TEST_SUITE_P (Seeds, RandomSessionsWithHugeValues, ::testing::ValuesIn (sessions (201, 8, 2)),
                          sessionName);

// A channel at the 1e-18 floor while the other one is at 1e22 leaves at about 1e-40:
// a 32-bit subnormal. process runs with flush-to-zero, under which a plain conversion
// gives 0; the output must still be the properly rounded value, as in the reference.
TEST_F (ExactnessTest, thirtyTwoBitOutputsRoundIntoTheSubnormalRange)
{
	for (InstructionSet set : runnableInstructionSets ())
	{
		SCOPED_TRACE (nameOf (set));
		const InstructionSetScope scope (set);
		roundIntoTheSubnormalRange ();
	}
}

void ExactnessTest::roundIntoTheSubnormalRange ()
{
	ShippedSide shipped;
	ReferenceSide reference;
	shipped.setup (44100.0, false);
	reference.setup (44100.0, false);
	shipped.setActive (true);
	reference.setActive (true);
	int32_t subnormals = 0;
	for (int32_t blockIndex = 0; blockIndex < 8; ++blockIndex)
	{
		Block b;
		b.numSamples = 1000;
		if (blockIndex == 0)
		{
			b.inputChanges = true;
			b.changes = std::vector<Change> {{kPeakCeilingId, 0.9}, {kGainId, 0.45}};
		}
		for (int32_t i = 0; i < b.numSamples; ++i)
		{
			b.left.push_back (0.0);
			b.right.push_back (static_cast<float> (1e22 * (1.0 + 0.5 * std::sin (0.01 * (blockIndex * 1000 + i)))));
		}
		const Result a = shipped.process (b);
		const Result c = reference.process (b);
		ASSERT_EQ (a.left, c.left) << "block " << blockIndex;
		ASSERT_EQ (a.right, c.right) << "block " << blockIndex;
		ASSERT_EQ (a.points, c.points) << "block " << blockIndex;
		for (uint64_t bits : a.left)
		{
			const float y = static_cast<float> (fromBits (bits));
			subnormals += y != 0.0f && std::fabs (y) < 1.1754943508222875e-38f;
		}
	}
	EXPECT_GT (subnormals, 5000);
}

// Every combination of sample size, rate, knee and look-ahead with a steady limiting
// signal and fixed settings, so that none depends on the random draw.
using Configuration = std::tuple<bool, double, double, bool, InstructionSet>; // 64-bit, rate, knee, look-ahead

class FixedConfigurations : public ExactnessTest, public ::testing::WithParamInterface<Configuration>
{
};

TEST_P (FixedConfigurations, shippedEqualsReferenceBitForBit)
{
	const auto [is64, rate, knee, lookAhead, set] = GetParam ();
	const InstructionSetScope scope (set);
	ShippedSide shipped;
	ReferenceSide reference;
	shipped.setup (rate, is64);
	reference.setup (rate, is64);
	shipped.setActive (true);
	reference.setActive (true);

	Rng rng (static_cast<uint64_t> (rate) + (is64 ? 1 : 0));
	double phase = 0.0;
	for (int32_t blockIndex = 0; blockIndex < 400; ++blockIndex)
	{
		Block b;
		b.numSamples = blockIndex % 3 == 0 ? 512 : rng.integer (1, 1500);
		if (blockIndex == 0)
		{
			b.inputChanges = true;
			b.changes = std::vector<Change> {{kSoftKneeId, knee}, {kLookAheadId, lookAhead ? 1.0 : 0.0},
			             {kPeakCeilingId, 0.25}, {kGainId, 0.7}, {kReleaseId, 0.2}};
		}
		for (int32_t i = 0; i < b.numSamples; ++i)
		{
			phase += 0.031;
			// A sine whose peaks wander from 1 dB under to 18 dB over the ceiling.
			const double amplitude = 0.6 + 0.55 * std::sin (phase * 0.0007);
			double l = amplitude * std::sin (phase);
			double r = -0.8 * amplitude * std::sin (phase * 1.3);
			if (!is64)
			{
				l = static_cast<float> (l);
				r = static_cast<float> (r);
			}
			b.left.push_back (l);
			b.right.push_back (r);
		}
		const Result a = shipped.process (b);
		const Result c = reference.process (b);
		ASSERT_EQ (a.left, c.left) << "block " << blockIndex;
		ASSERT_EQ (a.right, c.right) << "block " << blockIndex;
		ASSERT_EQ (a.points, c.points) << "block " << blockIndex;
	}
}

INSTANTIATE_TEST_SUITE_P (All, FixedConfigurations,
                          ::testing::Combine (::testing::Bool (),
                                              ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                                              ::testing::Values (0.0, 1.0, 2.0), ::testing::Bool (),
                                              ::testing::ValuesIn (runnableInstructionSets ())));

// Digital silence that the host does not flag: the meters' followers decay toward
// zero, which without flush-to-zero passes through subnormal numbers. The shipped side
// flushes them; every reported value and sample must still be the reference's, also
// when the signal comes back, and also for silence made of subnormal samples.
using SilenceCase = std::tuple<bool, double, double, InstructionSet>; // 64-bit, rate, silence value

class LongDigitalSilence : public ExactnessTest, public ::testing::WithParamInterface<SilenceCase>
{
};

TEST_P (LongDigitalSilence, reportsAndSamplesStayTheReferences)
{
	const auto [is64, rate, silence, set] = GetParam ();
	const InstructionSetScope scope (set);
	ShippedSide shipped;
	ReferenceSide reference;
	shipped.setup (rate, is64);
	reference.setup (rate, is64);
	shipped.setActive (true);
	reference.setActive (true);

	auto runBlock = [&] (int32_t n, auto&& source) {
		Block b;
		b.numSamples = n;
		for (int32_t i = 0; i < n; ++i)
		{
			double l = 0.0, r = 0.0;
			source (l, r);
			if (!is64)
			{
				l = static_cast<float> (l);
				r = static_cast<float> (r);
			}
			b.left.push_back (l);
			b.right.push_back (r);
		}
		const Result a = shipped.process (b);
		const Result c = reference.process (b);
		return a.left == c.left && a.right == c.right && a.points == c.points;
	};

	double phase = 0.0;
	auto loud = [&] (double& l, double& r) {
		phase += 0.05;
		l = 3.0 * std::sin (phase);
		r = 2.0 * std::cos (phase);
	};
	auto quiet = [&] (double& l, double& r) { l = r = silence; };

	int32_t mismatches = 0;
	for (int32_t k = 0; k < 100; ++k)
		mismatches += !runBlock (512, loud);
	// 40 seconds of silence: long enough for every follower to reach its end point.
	const int32_t silentBlocks = static_cast<int32_t> (40.0 * rate / 512.0);
	for (int32_t k = 0; k < silentBlocks; ++k)
		mismatches += !runBlock (512, quiet);
	for (int32_t k = 0; k < 100; ++k)
		mismatches += !runBlock (441, loud);
	for (int32_t k = 0; k < 200; ++k)
		mismatches += !runBlock (300, quiet);
	EXPECT_EQ (mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P (Cases, LongDigitalSilence,
                          ::testing::Combine (::testing::Bool (), ::testing::Values (44100.0, 192000.0),
                                              ::testing::Values (0.0, 1e-310, 1e-40), ::testing::Values (kWidest)));
INSTANTIATE_TEST_SUITE_P (CasesSse2, LongDigitalSilence,
                          ::testing::Combine (::testing::Bool (), ::testing::Values (44100.0),
                                              ::testing::Values (0.0, 1e-310, 1e-40),
                                              ::testing::Values (InstructionSet::sse2)));

} // namespace
} // namespace kvtest
