// The worked figures of the limiter and the meters, checked on both the shipped
// processor (through process) and the literal reference.

#include "sides.h"

#include "levelmeters.h"
#include "limiterengine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace kvtest {
namespace {

constexpr double kCeiling0dB = 1.0;    // normalized peak ceiling for 0 dB
constexpr double kGain0dB = 0.5;       // normalized gain for 0 dB
constexpr double kRelease50ms = 0.0;   // normalized release for 50 ms

// The glide comes to rest a few units of rounding off its target (10 below 1.0).
constexpr double kGlideRest = 2e-15;

double dB (double level) { return 20.0 * std::log10 (level); }
double fromDb (double db) { return std::pow (10.0, db / 20.0); }

template <typename Side>
class Figures : public ::testing::Test
{
protected:
	Figures () { side.emplace (); }

	/** A new processor (or reference), initialized and inactive. */
	void fresh ()
	{
		side.emplace ();
		reported.clear ();
	}

	/** Activates at the rate with the given settings (passed in a block of no samples). */
	void start (double rate, bool use64, std::vector<Change> changes)
	{
		is64 = use64;
		side->setup (rate, use64);
		side->setActive (true);
		Block b;
		b.inputChanges = true;
		b.changes = std::move (changes);
		process (b);
	}

	/** Lets the gain and ceiling glide come to rest, then activates again: fresh delay
	    lines, window and envelope, with the glide settled. */
	void settleAndRestart ()
	{
		feed (std::vector<double> (8192, 0.0));
		side->setActive (false);
		side->setActive (true);
		reported.clear ();
	}

	Result process (const Block& b)
	{
		Result r = side->process (b);
		for (const Point& p : r.points)
			reported[p.id] = fromBits (p.bits);
		return r;
	}

	Result feed (const std::vector<double>& left, const std::vector<double>& right)
	{
		Block b;
		b.numSamples = static_cast<int32_t> (left.size ());
		b.left = left;
		b.right = right;
		return process (b);
	}
	Result feed (const std::vector<double>& both) { return feed (both, both); }

	/** The value the host holds for an output parameter: its last point, else 0. */
	double value (ParamID id) const
	{
		auto it = reported.find (id);
		return it == reported.end () ? 0.0 : it->second;
	}

	static std::vector<double> constant (size_t n, double v) { return std::vector<double> (n, v); }
	static double sample (const std::vector<uint64_t>& channel, size_t i) { return fromBits (channel[i]); }

	std::optional<Side> side;
	bool is64 {true};
	std::map<ParamID, double> reported;
};

using Sides = ::testing::Types<ShippedSide, ReferenceSide>;
TYPED_TEST_SUITE (Figures, Sides);

TYPED_TEST (Figures, sizesAndLatencyFollowTheRate)
{
	struct Case
	{
		double rate;
		int32_t delayLength, delay, window, hold;
	};
	for (const Case& c : {Case {44100.0, 221, 220, 1103, 1323}, Case {48000.0, 240, 239, 1200, 1440},
	                      Case {96000.0, 480, 479, 2400, 2880}, Case {192000.0, 960, 959, 4800, 5760}})
	{
		TypeParam side;
		side.setup (c.rate, true);
		side.setActive (true);
		EXPECT_EQ (side.latency (), c.delay) << c.rate;
		// The latency does not depend on look-ahead.
		Block b;
		b.inputChanges = true;
		b.changes = std::vector<Change> {{kLookAheadId, 1.0}};
		side.process (b);
		EXPECT_EQ (side.latency (), c.delay) << c.rate;

		kv::LimiterEngine engine;
		engine.initialize ();
		ASSERT_TRUE (engine.activate (c.rate));
		EXPECT_EQ (engine.getDelayLength (), c.delayLength);
		EXPECT_EQ (engine.getDelay (), c.delay);
		EXPECT_EQ (engine.getWindowLength (), c.window);
		kv::LevelMeters meters;
		meters.activate (c.rate);
		EXPECT_EQ (meters.getHoldLength (), c.hold);

		kvref::ReferenceLimiter reference;
		reference.initialize ();
		reference.setupProcessing (c.rate);
		reference.setActive (true);
		EXPECT_EQ (reference.delayLength, c.delayLength);
		EXPECT_EQ (reference.windowLength, c.window);
		EXPECT_EQ (reference.holdLength, c.hold);
	}
}

TYPED_TEST (Figures, jumpLeavesAtTheCeilingWithoutLookAhead)
{
	for (bool use64 : {true, false})
	{
		this->fresh ();
		this->start (44100.0, use64, {{kPeakCeilingId, kCeiling0dB}, {kGainId, kGain0dB}});
		this->settleAndRestart ();
		const size_t jump = 1000, D = 220;
		std::vector<double> in = this->constant (2000, 0.5);
		std::fill (in.begin () + jump, in.end (), 2.0);
		const Result r = this->feed (in);
		const double tolerance = use64 ? kGlideRest : 1e-7;
		for (size_t i = 0; i < D; ++i)
			ASSERT_EQ (this->sample (r.left, i), 0.0) << i;
		for (size_t i = D; i < jump + D; ++i)
			ASSERT_NEAR (this->sample (r.left, i), 0.5, tolerance) << i;
		// The first sample of the jump leaves at the ceiling, on both channels, and so does
		// the rest of it.
		EXPECT_NEAR (this->sample (r.left, jump + D), 1.0, tolerance);
		EXPECT_NEAR (this->sample (r.right, jump + D), 1.0, tolerance);
		EXPECT_NEAR (this->sample (r.left, jump + D + 500), 1.0, tolerance);
		EXPECT_LE (this->sample (r.left, jump + D), 1.0);
	}
}

TYPED_TEST (Figures, jumpIsLimitedAheadWithLookAhead)
{
	this->start (44100.0, true, {{kPeakCeilingId, kCeiling0dB}, {kGainId, kGain0dB}, {kLookAheadId, 1.0}});
	this->settleAndRestart ();
	const size_t jump = 1000, D = 220;
	std::vector<double> in = this->constant (2000, 0.5);
	std::fill (in.begin () + jump, in.end (), 2.0);
	const Result r = this->feed (in);
	// The gain reduction (0.5) begins D samples before the jump leaves: those leave at 0.25.
	for (size_t i = D; i < jump; ++i)
		ASSERT_NEAR (this->sample (r.left, i), 0.5, kGlideRest) << i;
	for (size_t i = jump; i < jump + D; ++i)
		ASSERT_NEAR (this->sample (r.left, i), 0.25, kGlideRest) << i;
	EXPECT_NEAR (this->sample (r.left, jump + D), 1.0, kGlideRest);
	EXPECT_NEAR (this->sample (r.right, jump + D), 1.0, kGlideRest);
}

TYPED_TEST (Figures, negativePeaksLimitLikePositiveOnes)
{
	// One channel swings negative while the other is positive at that moment.
	auto run = [] (double sign) {
		TypeParam side;
		side.setup (48000.0, true);
		side.setActive (true);
		Block b;
		b.inputChanges = true;
		b.changes = std::vector<Change> {{kPeakCeilingId, 0.5}, {kLookAheadId, 1.0}};
		b.numSamples = 20000;
		for (int32_t i = 0; i < b.numSamples; ++i)
		{
			const double s = 3.0 * std::sin (0.01 * i) * std::sin (0.0003 * i);
			b.left.push_back (sign * s);
			b.right.push_back (0.2 + 0.1 * std::sin (0.05 * i));
		}
		return side.process (b);
	};
	const Result positive = run (1.0);
	const Result negative = run (-1.0);
	double largest = 0.0;
	for (size_t i = 0; i < positive.left.size (); ++i)
	{
		const double p = fromBits (positive.left[i]);
		const double n = fromBits (negative.left[i]);
		largest = std::max (largest, std::fabs (n));
		// Equal but for the 1e-18 floor, which is added before the sign is known.
		ASSERT_NEAR (n, -p, 1e-15 * std::fabs (p) + 1e-17) << i;
		ASSERT_NEAR (fromBits (negative.right[i]), fromBits (positive.right[i]), 1e-15) << i;
	}
	EXPECT_LE (largest, 0.5011872336272722 * (1.0 + 1e-12));
	EXPECT_GT (largest, 0.5);
	// The meters see magnitudes: the same input levels and lamps.
	ASSERT_EQ (positive.points.size (), negative.points.size ());
	for (size_t k = 0; k < positive.points.size (); ++k)
	{
		if (positive.points[k].id != kVuOutId)
		{
			EXPECT_EQ (positive.points[k], negative.points[k]);
		}
	}
}

TYPED_TEST (Figures, softKneeFigures)
{
	struct Case
	{
		double levelDb; // steady envelope relative to the ceiling
		double expectedGainDb;
		bool above;
	};
	const Case cases[] = {
	    {1.0, -7.0 / 9.0, true},  // static output 2/9 dB above the ceiling
	    {-3.5, 0.0, false},       // at -3 dB and below, a gain of exactly 1
	    {-3.0, 0.0, false},
	    {-1.0, 1.0 * 4.0 / 18.0, false}, // -l (l + 3)^2 / 18 with l = -1
	    {-0.001, 0.001 * 2.999 * 2.999 / 18.0, false},
	    {0.001, (0.001 * 0.001 * 0.001) / 18.0 - (0.001 * 0.001) / 3.0 - 0.0005, true},
	    {3.0, -3.0, true},        // at +3 dB and above the output sits at the ceiling
	    {7.0, -7.0, true},
	};
	for (const Case& c : cases)
	{
		this->fresh ();
		this->start (44100.0, true, {{kPeakCeilingId, kCeiling0dB}, {kGainId, kGain0dB}, {kSoftKneeId, 1.0}});
		this->settleAndRestart ();
		const double x = fromDb (c.levelDb);
		const Result r = this->feed (this->constant (3000, x));
		const double y = this->sample (r.left, 2999);
		EXPECT_NEAR (dB (y / x), c.expectedGainDb, 1e-12) << c.levelDb << " dB";
		EXPECT_EQ (this->value (kAboveId), c.above ? 1.0 : 0.0) << c.levelDb << " dB";
	}
}

TYPED_TEST (Figures, limitingLampTurnsOnOnlyAboveTheCeilingInBothKnees)
{
	for (double knee : {0.0, 1.0})
		for (double levelDb : {-0.5, -0.0001, 0.0001, 0.5})
		{
			this->fresh ();
			this->start (44100.0, true, {{kPeakCeilingId, kCeiling0dB}, {kGainId, kGain0dB}, {kSoftKneeId, knee}});
			this->settleAndRestart ();
			const Result r = this->feed (this->constant (3000, fromDb (levelDb)));
			EXPECT_EQ (this->value (kAboveId), levelDb > 0.0 ? 1.0 : 0.0) << knee << " " << levelDb;
			if (knee == 0.0 && levelDb < 0.0)
			{
				EXPECT_NEAR (dB (this->sample (r.left, 2999)), levelDb, 1e-12); // gain 1
			}
		}
}

TYPED_TEST (Figures, kneeValuesOtherThanOneActAsTheHardKnee)
{
	auto run = [] (double knee) {
		TypeParam side;
		side.setup (44100.0, true);
		side.setActive (true);
		Block b;
		b.inputChanges = true;
		b.changes = std::vector<Change> {{kSoftKneeId, knee}};
		b.numSamples = 30000;
		for (int32_t i = 0; i < b.numSamples; ++i)
		{
			// Through the knee and beyond: up to 5 dB over the -6 dB ceiling.
			b.left.push_back (0.9 * std::sin (0.02 * i) * std::sin (0.0002 * i));
			b.right.push_back (0.2 * std::cos (0.03 * i));
		}
		return side.process (b);
	};
	const Result hard = run (0.0);
	for (double knee : {2.0, -1.0, 0.7, 0.99, 1e10})
	{
		const Result other = run (knee);
		EXPECT_EQ (other.left, hard.left) << knee;
		EXPECT_EQ (other.right, hard.right) << knee;
		EXPECT_EQ (other.points, hard.points) << knee;
	}
	EXPECT_NE (run (1.0).left, hard.left);
}

TYPED_TEST (Figures, silentInputLeavesAsTheFloorTimesTheCeiling)
{
	for (bool use64 : {true, false})
	{
		this->fresh ();
		this->start (44100.0, use64, {}); // ceiling -6 dB
		this->settleAndRestart ();
		const Result r = this->feed (this->constant (5000, 0.0));
		for (size_t i = 0; i < 220; ++i)
			ASSERT_EQ (this->sample (r.left, i), 0.0) << i;
		const double floor = this->sample (r.left, 220);
		EXPECT_NEAR (floor, 1e-18 * 0.5011872336272722, (use64 ? kGlideRest : 1e-7) * floor);
		for (size_t i = 220; i < 5000; ++i)
		{
			ASSERT_EQ (this->sample (r.left, i), floor) << i;
			ASSERT_EQ (this->sample (r.right, i), floor) << i;
		}
		EXPECT_EQ (this->value (kAboveId), 0.0);
	}
}

TYPED_TEST (Figures, meterPositionsFollowTheScale)
{
	// A steady level: the followers approach it, so the position approaches its scale value.
	struct Case
	{
		double levelDb, position;
	};
	for (const Case& c : {Case {-30.0, 0.5}, Case {-6.0, 0.9}, Case {-60.0, 0.0}, Case {-80.0, 0.0},
	                      Case {0.0, 1.0}, Case {3.0, 1.0}})
	{
		this->fresh ();
		this->start (44100.0, true, {{kPeakCeilingId, kCeiling0dB}, {kGainId, kGain0dB}});
		for (int k = 0; k < 40; ++k)
			this->feed (this->constant (44100 / 4, fromDb (c.levelDb)));
		EXPECT_NEAR (this->value (kVuInId), c.position, 1e-4) << c.levelDb << " dB";
	}
	EXPECT_EQ (kv::LevelMeters::scale (-30.0), 0.5);
	EXPECT_EQ (kv::LevelMeters::scale (-6.0), 0.9);
	EXPECT_EQ (kv::LevelMeters::scale (-60.0), 0.0);
	EXPECT_EQ (kv::LevelMeters::scale (-1000.0), 0.0);
	EXPECT_EQ (kv::LevelMeters::scale (-INFINITY), 0.0);
	EXPECT_EQ (kv::LevelMeters::scale (NAN), 0.0);
	EXPECT_EQ (kv::LevelMeters::scale (0.0), 1.0);
	EXPECT_EQ (kv::LevelMeters::scale (12.0), 1.0);
}

// A single sample over full scale, just after the peaks were cleared, with the followers
// at 0, at 44.1 kHz: the fast follower reaches 73.3 % of it before the next clearing
// (1324 samples later), so OverIn lights only above about 1.364.
TYPED_TEST (Figures, singleSampleLightsOverInOnlyAboveAbout1364)
{
	const double a1 = kv::LevelMeters::kFastPair.c1;
	const double reach = 1.0 - std::pow (a1, 1324.0);
	EXPECT_NEAR (reach, 0.733, 0.0005);
	EXPECT_NEAR (1.0 / reach, 1.364, 0.0005);

	struct Case
	{
		double left, right;
		bool lit;
	};
	for (const Case& c : {Case {1.36, 0.0, false}, Case {1.37, 0.0, true}, Case {0.3, -1.37, true},
	                      Case {-1.36, 0.5, false}, Case {-1.37, 0.5, true}})
	{
		this->fresh ();
		this->start (44100.0, true, {});
		std::vector<double> left = this->constant (1324, 0.0), right = left;
		left[0] = c.left;
		right[0] = c.right;
		// One block that ends with the clearing sample: its position is that of 73.3 %.
		this->feed (left, right);
		const double peak = std::max (std::fabs (c.left), std::fabs (c.right));
		if (!c.lit)
		{
			EXPECT_NEAR (this->value (kVuInId), dB (reach * peak) / 60.0 + 1.0, 1e-9);
		}
		bool lit = this->value (kOverInId) == 1.0;
		for (int k = 0; k < 20; ++k)
		{
			this->feed (this->constant (512, 0.0));
			lit = lit || this->value (kOverInId) == 1.0;
		}
		EXPECT_EQ (lit, c.lit) << c.left << " " << c.right;
	}
}

TYPED_TEST (Figures, overInReportsAnyOverInTheBlockAndStartsFalseInTheNext)
{
	this->start (44100.0, true, {});
	this->feed (this->constant (3000, 2.0)); // followers well above 1
	EXPECT_EQ (this->value (kOverInId), 1.0);
	// Blocks whose early samples are still over report the lamp lit, however quiet their end.
	this->feed (this->constant (400, 0.0));
	EXPECT_EQ (this->value (kOverInId), 1.0);
	this->feed (this->constant (100000, 0.0));
	EXPECT_EQ (this->value (kOverInId), 1.0);
	// The next block starts from false.
	this->feed (this->constant (64, 0.0));
	EXPECT_EQ (this->value (kOverInId), 0.0);
}

TYPED_TEST (Figures, aboveReportsOnlyTheBlocksLastSample)
{
	// Limiting that ends within a block: with one-sample blocks, find its last sample.
	const std::vector<Change> settings = {{kPeakCeilingId, kCeiling0dB}, {kReleaseId, kRelease50ms}};
	std::vector<double> in = this->constant (6000, 0.1);
	std::fill (in.begin (), in.begin () + 2000, 1.5);
	int32_t last = -1;
	{
		TypeParam side;
		side.setup (44100.0, true);
		side.setActive (true);
		Block first;
		first.inputChanges = true;
		first.changes = settings;
		side.process (first);
		double above = 0.0;
		for (size_t i = 0; i < in.size (); ++i)
		{
			Block b;
			b.numSamples = 1;
			b.left = b.right = {in[i]};
			for (const Point& p : side.process (b).points)
				if (p.id == kAboveId)
					above = fromBits (p.bits);
			if (above == 1.0)
				last = static_cast<int32_t> (i);
		}
	}
	ASSERT_GT (last, 2000);
	ASSERT_LT (last, 5900);
	for (int32_t extra : {0, 1, 50})
	{
		this->fresh ();
		this->start (44100.0, true, settings);
		const std::vector<double> part (in.begin (), in.begin () + last + 1 + extra);
		this->feed (part);
		EXPECT_EQ (this->value (kAboveId), extra == 0 ? 1.0 : 0.0) << extra;
	}
}

TYPED_TEST (Figures, valuesAreSentOnlyWhenTheyChange)
{
	this->start (44100.0, true, {});
	const Result loud = this->feed (this->constant (2000, 0.7));
	EXPECT_FALSE (loud.points.empty ());
	// No samples: nothing changed, nothing is sent.
	EXPECT_TRUE (this->process (Block {}).points.empty ());
	// Bypass: the values drop to zero once...
	Block bypassOn;
	bypassOn.inputChanges = true;
	bypassOn.changes = std::vector<Change> {{kBypassId, 1.0}};
	bypassOn.numSamples = 100;
	bypassOn.left = bypassOn.right = this->constant (100, 0.7);
	const Result dropped = this->process (bypassOn);
	EXPECT_FALSE (dropped.points.empty ());
	for (const Point& p : dropped.points)
		EXPECT_EQ (fromBits (p.bits), 0.0) << p.id;
	// ... and a second bypassed block sends nothing.
	Block bypassed;
	bypassed.numSamples = 100;
	bypassed.left = bypassed.right = this->constant (100, 0.7);
	EXPECT_TRUE (this->process (bypassed).points.empty ());

	// Changes of a block without an output object are not sent later unless they change again.
	Block bypassOff = bypassed;
	bypassOff.inputChanges = true;
	bypassOff.changes = std::vector<Change> {{kBypassId, 0.0}};
	bypassOff.outputChanges = false;
	EXPECT_TRUE (this->process (bypassOff).points.empty ());
	EXPECT_TRUE (this->process (Block {}).points.empty ());
	// A queue refused by the host: not retried either.
	Block refused = bypassed;
	refused.left = refused.right = this->constant (100, 0.0);
	refused.refused = {kVuInId};
	for (const Point& p : this->process (refused).points)
		EXPECT_NE (p.id, kVuInId);
	const Result after = this->process (Block {});
	EXPECT_TRUE (after.points.empty ());
}

TYPED_TEST (Figures, settingsMapAsTheTableSays)
{
	// gain 0.5 -> 0 dB (1.0), ceiling 0.5 -> -6 dB (0.5011872336272722), release 0, 0.5, 1 ->
	// 50, 500, 5000 ms: after that time a release step is 89 % complete (e^-2.2 left).
	for (double rate : {44100.0, 96000.0})
		for (auto [release, ms] : {std::pair {0.0, 50.0}, std::pair {0.5, 500.0}, std::pair {1.0, 5000.0}})
		{
			kv::LimiterEngine engine;
			engine.initialize ();
			kv::LimiterParameters p;
			p.release = release;
			engine.applyParameters (p, rate);
			EXPECT_EQ (engine.getGainTarget (), 1.0);
			EXPECT_EQ (engine.getCeilingTarget (), 0.5011872336272722);
			const kv::CoefPair pair = engine.getReleasePair ();
			EXPECT_EQ (pair.c0 + pair.c1, 1.0);
			EXPECT_NEAR (std::pow (pair.c1, ms * 0.001 * rate), std::exp (-2.2), 1e-9) << ms;

			kvref::ReferenceLimiter reference;
			reference.initialize ();
			reference.setupProcessing (rate);
			reference.stored.release = release;
			reference.applyParameters ();
			EXPECT_EQ (reference.gainTarget, 1.0);
			EXPECT_EQ (reference.ceilingTarget, 0.5011872336272722);
			EXPECT_EQ (reference.releasePair.c1, pair.c1);
		}
}

// The fixed pairs are the coefficient rule's at 44.1 kHz: the glide for 1 ms, the
// meters' followers for 50 and 500 ms.
TEST (FixedPairs, areTheCoefficientRulesAt44100)
{
	struct Case
	{
		kv::CoefPair fixed;
		double ms;
	};
	for (const Case& c : {Case {kv::LimiterEngine::kGlidePair, 1.0}, Case {kv::LevelMeters::kFastPair, 50.0},
	                      Case {kv::LevelMeters::kSlowPair, 500.0}})
	{
		const kv::CoefPair rule = kv::coefficientPair (c.ms, 44100.0);
		EXPECT_EQ (c.fixed.c0, rule.c0) << c.ms;
		EXPECT_EQ (c.fixed.c1, rule.c1) << c.ms;
		EXPECT_EQ (c.fixed.c0 + c.fixed.c1, 1.0) << c.ms;
	}
}

// processBlock is never handed an empty block by process; if it were, it would only
// reset the reported values, as the one-sample-at-a-time loop does.
TEST (EngineBlocks, anEmptyBlockOnlyResetsTheReportedValues)
{
	kv::LimiterEngine engine;
	kv::LevelMeters meters;
	engine.initialize ();
	meters.initialize ();
	ASSERT_TRUE (engine.activate (44100.0));
	meters.activate (44100.0);
	engine.applyParameters ({}, 44100.0);
	std::vector<double> left (4000, 3.0), right (4000, -3.0);
	double* in[2] = {left.data (), right.data ()};
	engine.processBlock (in, in, 4000, meters);
	ASSERT_TRUE (meters.getValues ().overIn);
	ASSERT_TRUE (meters.getValues ().above);
	const double envelope = engine.getEnvelope ();
	engine.processBlock (in, in, 0, meters);
	EXPECT_EQ (meters.getValues ().vuIn, 0.0);
	EXPECT_EQ (meters.getValues ().vuOut, 0.0);
	EXPECT_FALSE (meters.getValues ().overIn);
	EXPECT_FALSE (meters.getValues ().overOut);
	EXPECT_FALSE (meters.getValues ().above);
	EXPECT_EQ (engine.getEnvelope (), envelope);
}

// The 32-bit variant converts on entry and exit only: over the same (float-exact) input
// its outputs are the 64-bit outputs rounded to 32 bits, and its reports are the same.
TYPED_TEST (Figures, thirtyTwoBitRunsDifferOnlyByRounding)
{
	auto run = [] (bool use64) {
		TypeParam side;
		side.setup (48000.0, use64);
		side.setActive (true);
		std::vector<Result> results;
		for (int k = 0; k < 40; ++k)
		{
			Block b;
			if (k == 0)
			{
				b.inputChanges = true;
				b.changes = std::vector<Change> {{kSoftKneeId, 1.0}, {kLookAheadId, 1.0}, {kGainId, 0.8}};
			}
			b.numSamples = 777;
			for (int32_t i = 0; i < b.numSamples; ++i)
			{
				const double t = k * 777 + i;
				b.left.push_back (static_cast<float> (0.9 * std::sin (0.013 * t) * std::sin (0.0004 * t)));
				b.right.push_back (static_cast<float> (0.7 * std::sin (0.021 * t)));
			}
			results.push_back (side.process (b));
		}
		return results;
	};
	const std::vector<Result> wide = run (true), narrow = run (false);
	for (size_t k = 0; k < wide.size (); ++k)
	{
		for (size_t i = 0; i < wide[k].left.size (); ++i)
		{
			ASSERT_EQ (fromBits (narrow[k].left[i]), static_cast<float> (fromBits (wide[k].left[i])));
			ASSERT_EQ (fromBits (narrow[k].right[i]), static_cast<float> (fromBits (wide[k].right[i])));
		}
		EXPECT_EQ (narrow[k].points, wide[k].points);
	}
}

} // namespace
} // namespace kvtest
