// Non-finite numbers must not leave the limiter stuck. Written out literally, one
// infinite input sample drives the envelope to infinity for good (a release from
// infinity stays infinite) and the plug-in falls silent until it is initialized
// again; a NaN or infinite gain, ceiling or release setting stays in the glides or
// the envelope the same way. Both the shipped processor and the reference guard
// against that, and finite values keep their exact results.

#include "sides.h"

#include "limiterengine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kvtest {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity ();
const double kNaN = std::numeric_limits<double>::quiet_NaN ();
constexpr double kRate = 44100.0;
constexpr int32_t kDelay = 220;
constexpr int32_t kWindow = 1103;

/** A program-like signal whose peaks keep the limiter working (ceiling -6 dB). */
double programL (int32_t i) { return 1.6 * std::sin (0.031 * i) * (0.6 + 0.4 * std::sin (0.0011 * i)); }
double programR (int32_t i) { return -1.1 * std::sin (0.017 * i + 1.0); }

template <typename Side>
class Mends : public ::testing::Test
{
protected:
	/** One session over the program, with 'edit' changing the input before it is sent. */
	template <typename Edit>
	static Result run (bool lookAhead, int32_t length, Edit&& edit)
	{
		Side side;
		side.setup (kRate, true);
		side.setActive (true);
		Block b;
		b.inputChanges = true;
		b.changes = std::vector<Change> {{kLookAheadId, lookAhead ? 1.0 : 0.0}, {kReleaseId, 0.0}};
		b.numSamples = length;
		for (int32_t i = 0; i < length; ++i)
		{
			double l = programL (i), r = programR (i);
			edit (i, l, r);
			b.left.push_back (l);
			b.right.push_back (r);
		}
		return side.process (b);
	}
};

using Sides = ::testing::Types<ShippedSide, ReferenceSide>;
TYPED_TEST_SUITE (Mends, Sides);

// A non-finite input sample enters the delay line as 0.0; a run with that sample set
// to 0.0 (which enters as 1e-18) differs only where the sample itself leaves, and the
// meters count a non-finite channel as silence. So the limiting goes on at once.
TYPED_TEST (Mends, singleNonFiniteInputSampleLeavesNothingBehind)
{
	const int32_t at = 6000, length = 30000;
	for (bool lookAhead : {false, true})
		for (double bad : {kInf, -kInf, kNaN})
			for (int channels : {1, 2, 3})
			{
				auto put = [&] (double value) {
					return [=] (int32_t i, double& l, double& r) {
						if (i != at)
							return;
						if (channels & 1)
							l = value;
						if (channels & 2)
							r = value;
					};
				};
				const Result hit = this->run (lookAhead, length, put (bad));
				const Result zero = this->run (lookAhead, length, put (0.0));
				for (int32_t i = 0; i < length; ++i)
				{
					const size_t k = static_cast<size_t> (i);
					if (i == at + kDelay)
					{
						if (channels & 1)
						{
							ASSERT_EQ (fromBits (hit.left[k]), 0.0);
						}
						if (channels & 2)
						{
							ASSERT_EQ (fromBits (hit.right[k]), 0.0);
						}
						continue;
					}
					ASSERT_EQ (hit.left[k], zero.left[k]) << i << " " << bad << " " << channels;
					ASSERT_EQ (hit.right[k], zero.right[k]) << i << " " << bad << " " << channels;
				}
				EXPECT_EQ (hit.points, zero.points);
			}
}

// A stretch of non-finite input, shorter and longer than the window: once it stops,
// the output is the limited program again, exactly as after the same stretch of
// silence, from the moment the first good sample leaves the delay line.
TYPED_TEST (Mends, nonFiniteStretchesEndInNormalLimiting)
{
	const int32_t at = 5000, length = 40000;
	for (bool lookAhead : {false, true})
		for (int32_t stretch : {kDelay / 2, kWindow - 100, 3 * kWindow, 20000})
		{
			auto fill = [&] (double value) {
				return [=] (int32_t i, double& l, double& r) {
					if (i >= at && i < at + stretch)
						l = r = value;
				};
			};
			const Result hit = this->run (lookAhead, length, fill (kInf));
			const Result silent = this->run (lookAhead, length, fill (0.0));
			const size_t resume = static_cast<size_t> (at + stretch + kDelay);
			double largest = 0.0;
			for (size_t k = 0; k < hit.left.size (); ++k)
			{
				const double l = fromBits (hit.left[k]), r = fromBits (hit.right[k]);
				ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << k;
				if (k >= resume)
				{
					ASSERT_EQ (hit.left[k], silent.left[k]) << k << " after " << stretch;
					ASSERT_EQ (hit.right[k], silent.right[k]) << k << " after " << stretch;
					largest = std::max ({largest, std::fabs (l), std::fabs (r)});
				}
			}
			// Limiting, not silence: the peaks sit at the ceiling (-6 dB), not above it.
			EXPECT_GT (largest, 0.45);
			EXPECT_LE (largest, 0.5011872336272722 * (1.0 + 1e-12));
		}
}

// An infinite sample must not hold the input meter at full scale: it counts as silence,
// and the meter falls with the followers as after any other silence.
TYPED_TEST (Mends, nonFiniteInputDoesNotHoldTheMeters)
{
	TypeParam side;
	side.setup (kRate, true);
	side.setActive (true);
	Block b;
	b.numSamples = 200000;
	b.left.assign (200000, 0.0);
	b.right.assign (200000, 0.0);
	b.left[10] = kInf;
	b.right[20] = -kInf;
	b.left[30] = kNaN;
	double vuIn = 0.0, overIn = 0.0;
	for (const Point& p : side.process (b).points)
	{
		if (p.id == kVuInId)
			vuIn = fromBits (p.bits);
		if (p.id == kOverInId)
			overIn = fromBits (p.bits);
	}
	EXPECT_EQ (vuIn, 0.0);
	EXPECT_EQ (overIn, 0.0);
}

// NaN and infinite gain, ceiling and release values leave the previous setting in
// place: the session goes on exactly as if the value had never come, and a later
// finite value takes over as usual.
TYPED_TEST (Mends, nonFiniteSettingsLeaveThePreviousOnes)
{
	struct Step
	{
		std::vector<Change> changes;
	};
	auto session = [] (const std::vector<std::vector<Change>>& steps) {
		TypeParam side;
		side.setup (kRate, true);
		side.setActive (true);
		std::vector<Result> results;
		int32_t t = 0;
		for (const auto& changes : steps)
		{
			Block b;
			b.inputChanges = true; // applyParameters runs in every block
			b.changes = changes;
			b.numSamples = 3000;
			for (int32_t i = 0; i < b.numSamples; ++i, ++t)
			{
				b.left.push_back (programL (t));
				b.right.push_back (programR (t));
			}
			results.push_back (side.process (b));
		}
		return results;
	};
	for (ParamID id : {kGainId, kPeakCeilingId, kReleaseId})
		for (double bad : {kNaN, kInf, -kInf})
		{
			const std::vector<Change> before {{id, 0.3}};
			const std::vector<Change> after {{id, 0.8}};
			const auto withBad = session ({before, {}, {{id, bad}}, {}, {}, after, {}});
			const auto without = session ({before, {}, {}, {}, {}, after, {}});
			ASSERT_EQ (withBad.size (), without.size ());
			for (size_t k = 0; k < withBad.size (); ++k)
			{
				EXPECT_EQ (withBad[k].left, without[k].left) << id << " " << bad << " block " << k;
				EXPECT_EQ (withBad[k].right, without[k].right) << id << " " << bad << " block " << k;
				EXPECT_EQ (withBad[k].points, without[k].points) << id << " " << bad << " block " << k;
			}
		}
}

// Finite values, also far outside 0..1, keep the mapping; a finite value whose setting
// would overflow is treated like a non-finite one.
TEST (MendsOfSettings, finiteValuesMapAsUsualAndOverflowsAreRefused)
{
	kv::LimiterEngine engine;
	engine.initialize ();
	kv::LimiterParameters p;
	engine.applyParameters (p, kRate);
	const double gain = engine.getGainTarget ();
	const double ceiling = engine.getCeilingTarget ();
	const kv::CoefPair release = engine.getReleasePair ();

	struct Case
	{
		double value;
		bool taken;
	};
	for (const Case& c : {Case {1.3, true}, Case {-0.25, true}, Case {40.0, true}, Case {-40.0, true},
	                      Case {1e3, false}, Case {kNaN, false}, Case {kInf, false}, Case {-kInf, false}})
	{
		kv::LimiterParameters q;
		q.gain = c.value;
		q.peakCeiling = c.value;
		engine.applyParameters (q, kRate);
		if (c.taken)
		{
			EXPECT_EQ (engine.getGainTarget (), std::pow (10.0, (c.value * 40.0 - 20.0) * 0.05)) << c.value;
			EXPECT_EQ (engine.getCeilingTarget (), std::pow (10.0, (c.value * 12.0 - 12.0) * 0.05)) << c.value;
		}
		else
		{
			EXPECT_EQ (engine.getGainTarget (), gain) << c.value;
			EXPECT_EQ (engine.getCeilingTarget (), ceiling) << c.value;
		}
		engine.applyParameters (p, kRate);
	}
	for (double bad : {kNaN, kInf, -kInf})
	{
		kv::LimiterParameters q;
		q.release = bad;
		engine.applyParameters (q, kRate);
		EXPECT_EQ (engine.getReleasePair ().c0, release.c0) << bad;
		EXPECT_EQ (engine.getReleasePair ().c1, release.c1) << bad;
	}
	// Far outside the range but finite: the formula as it stands (an endless release).
	kv::LimiterParameters q;
	q.release = 1e3;
	engine.applyParameters (q, kRate);
	EXPECT_EQ (engine.getReleasePair ().c1, 1.0);
}

} // namespace
} // namespace kvtest
