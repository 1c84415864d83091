// The engine decides by comparisons where the definition takes a logarithm: the
// hard knee's and the over lamps' "20 log10 (x) > 0" as "x > 1", the soft knee's
// outer regions by margins around 10^(+-3/20), and the meters' ends (0 dB and
// more, -60 dB and less) without it. That is only sound if this machine's log10
// is exactly 0 at 1.0, negative below and positive above, and if the margins
// hold. Checked here on the neighbours of the boundaries and on random values
// over the whole range.

#include "levelmeters.h"
#include "limiterengine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

namespace {

double level (double x) { return 20.0 * std::log10 (x); }

/** Calls f with count positive doubles spread over the whole range (every exponent), drawn
    from the seed, until f returns false. */
template <typename F>
void forRandomMagnitudes (uint64_t seed, int count, F&& f)
{
	std::mt19937_64 rng (seed);
	std::uniform_real_distribution<double> exponent (-1074.0, 1024.0);
	std::uniform_real_distribution<double> unit (0.0, 1.0);
	for (int k = 0; k < count; ++k)
	{
		const double v = std::pow (2.0, exponent (rng)) * (1.0 + unit (rng));
		if (v <= DBL_MAX && !f (v))
			return;
	}
}

TEST (Log10, isZeroAtOneAndHasTheRightSignAroundIt)
{
	EXPECT_EQ (std::log10 (1.0), 0.0);
	EXPECT_FALSE (std::signbit (std::log10 (1.0)));
	EXPECT_EQ (level (1.0), 0.0);
	double above = 1.0, below = 1.0;
	for (int k = 0; k < 2000000; ++k)
	{
		above = std::nextafter (above, 2.0);
		below = std::nextafter (below, 0.0);
		ASSERT_GT (level (above), 0.0) << above;
		ASSERT_LT (level (below), 0.0) << below;
	}
}

TEST (Log10, hasTheSignOfItsArgumentsSideOfOneEverywhere)
{
	forRandomMagnitudes (7, 4000000, [] (double x) {
		const bool sideOfOne = x > 1.0 ? level (x) > 0.0 : level (x) <= 0.0;
		EXPECT_TRUE (sideOfOne) << x;
		return sideOfOne;
	});
	EXPECT_LT (level (DBL_MIN), 0.0);
	EXPECT_LT (level (4.9e-324), 0.0);
	EXPECT_EQ (level (0.0), -INFINITY);
	EXPECT_GT (level (DBL_MAX), 0.0);
	EXPECT_TRUE (std::isnan (level (NAN)));
}

// At and beyond the margins the soft knee's regions are the ones the logarithm gives.
TEST (SoftKneeMargins, liveOutsideTheKnee)
{
	const double bottom = kv::LimiterEngine::kKneeBottom;
	const double top = kv::LimiterEngine::kKneeTop;
	EXPECT_LT (bottom, std::pow (10.0, -3.0 / 20.0));
	EXPECT_GT (top, std::pow (10.0, 3.0 / 20.0));
	// The neighbours of the margins, and whatever lies between them and the knee.
	double x = bottom, y = std::nextafter (top, 2.0);
	for (int k = 0; k < 2000000; ++k)
	{
		ASSERT_LE (level (x), -3.0) << x;
		ASSERT_GT (level (y), 3.0) << y;
		x = std::nextafter (x, 0.0);
		y = std::nextafter (y, 2.0);
	}
	forRandomMagnitudes (11, 4000000, [&] (double v) {
		const bool outside = (v > bottom || level (v) <= -3.0) && (v <= top || level (v) > 3.0);
		EXPECT_TRUE (outside) << v;
		return outside;
	});
	EXPECT_LE (level (0.0), -3.0);
}

// The meter value without the logarithm at its ends is the one with it, bit for bit.
TEST (MeterEnds, showWhatTheLogarithmGives)
{
	auto literal = [] (double follower) { return kv::LevelMeters::scale (level (follower)); };
	auto same = [&] (double follower) {
		const double shown = kv::LevelMeters::show (follower);
		const double expected = literal (follower);
		return std::memcmp (&shown, &expected, sizeof shown) == 0;
	};
	EXPECT_LT (level (kv::LevelMeters::kBottomLevel), -60.0);
	// Both ends and their neighbours on either side.
	for (double edge : {1.0, kv::LevelMeters::kBottomLevel, 0.001})
	{
		double x = edge, y = edge;
		for (int k = 0; k < 1000000; ++k)
		{
			ASSERT_TRUE (same (x)) << x;
			ASSERT_TRUE (same (y)) << y;
			x = std::nextafter (x, 0.0);
			y = std::nextafter (y, 2.0);
		}
	}
	forRandomMagnitudes (13, 4000000, [&] (double v) {
		EXPECT_TRUE (same (v)) << v;
		return same (v);
	});
	for (double v : {0.0, -0.0, static_cast<double> (INFINITY), DBL_MAX, 4.9e-324, static_cast<double> (NAN)})
		EXPECT_TRUE (same (v)) << v;
}

} // namespace
