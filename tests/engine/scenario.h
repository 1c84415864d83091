// Random audio and random host behaviour for the long comparison runs:
// signals that make the limiter work (and rest), parameter changes between
// blocks, odd block sizes, bypass, flagged silence, missing output objects,
// in-place buffers, reactivation at other rates and sample sizes.
#pragma once

#include "sides.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace kvtest {

// Not every C library defines M_PI in strict standard mode.
constexpr double kPi = 3.14159265358979323846;

// Wraps a 64-bit Mersenne Twister, so every draw follows from the seed alone; a new distribution
// is built on each call, and the order of calls fixes the sequence.
class Rng
{
public:
	explicit Rng (uint64_t seed) : engine (seed) {}
	double uniform (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (engine); }
	// Both bounds are inclusive: integer (5, 12) can return 5 or 12.
	int32_t integer (int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t> (lo, hi) (engine); }
	// The uniform draw lies in [0, 1), so chance (0.0) is always false and chance (1.0) always
	// true.
	bool chance (double p) { return uniform (0.0, 1.0) < p; }
	template <typename T, size_t N>
	T pick (const T (&items)[N]) { return items[static_cast<size_t> (integer (0, static_cast<int32_t> (N) - 1))]; }

private:
	std::mt19937_64 engine;
};

/** Stereo test signals in segments of random kind and length. */
class Signal
{
public:
	// With nonFinite, infinities and NaN replace samples; with huge, very large finite values do;
	// both are rare.
	Signal (uint64_t seed, double sampleRate, bool nonFinite, bool huge = false)
	: rng (seed), rate (sampleRate), nonFinite (nonFinite), huge (huge) {}

	void setRate (double sampleRate) { rate = sampleRate; }

	// Segments carry across calls because remaining persists, so a segment may span many blocks; n
	// = 0 leaves both vectors empty and draws nothing.
	void next (int32_t n, std::vector<double>& left, std::vector<double>& right, bool asFloat)
	{
		left.resize (static_cast<size_t> (n));
		right.resize (static_cast<size_t> (n));
		for (int32_t i = 0; i < n; ++i)
		{
			if (remaining <= 0)
				startSegment ();
			--remaining;
			double l = 0.0, r = 0.0;
			sample (l, r);
			// About one sample in 2000 gets the replacement, on one channel only.
			if (nonFinite && rng.chance (0.0005))
			{
				static const double odd[] = {std::numeric_limits<double>::infinity (),
				                             -std::numeric_limits<double>::infinity (),
				                             std::numeric_limits<double>::quiet_NaN ()};
				(rng.chance (0.5) ? l : r) = rng.pick (odd);
			}
			if (huge && rng.chance (0.0005))
			{
				static const double big[] = {1e300, -1e308, 1e250, -1e280, 3e38};
				(rng.chance (0.5) ? l : r) = rng.pick (big);
			}
			// Rounding through float turns the huge values beyond the float range (1e300, -1e308
			// and the others except 3e38) into infinities, so 32-bit sessions see them as
			// non-finite input.
			if (asFloat)
			{
				l = static_cast<double> (static_cast<float> (l));
				r = static_cast<double> (static_cast<float> (r));
			}
			left[static_cast<size_t> (i)] = l;
			right[static_cast<size_t> (i)] = r;
		}
	}

private:
	// kNumKinds is only a count; startSegment's upper bound excludes it.
	enum Kind { kSine, kNoise, kSilence, kSteps, kImpulses, kTiny, kBursts, kNumKinds };

	void startSegment ()
	{
		kind = static_cast<Kind> (rng.integer (0, kNumKinds - 1));
		// One segment in ten lasts 0.5 to 3 s, the rest up to 0.4 s; at 48000 Hz that is at most
		// 19200 samples. The max with 1 keeps a zero-length draw to one sample.
		const double seconds = rng.chance (0.1) ? rng.uniform (0.5, 3.0) : rng.uniform (0.0, 0.4);
		remaining = std::max<int64_t> (1, static_cast<int64_t> (seconds * rate));
		// 70% of segments reach 0.8 to 6.0, mostly above full scale, which makes the limiter act;
		// the right amplitude matches the left half the time.
		amplitude = rng.chance (0.7) ? rng.uniform (0.8, 6.0) : rng.uniform (0.0, 1.0);
		amplitudeR = rng.chance (0.5) ? amplitude : rng.uniform (0.0, 6.0);
		// The frequency lies between 20 Hz and a quarter of the rate: at 48000 Hz up to 12000 Hz,
		// a step of at most pi/2. At 100 Hz the range is only 20 to 25 Hz.
		step = 2.0 * kPi * rng.uniform (20.0, rate * 0.25) / rate;
		offset = rng.uniform (0.0, 2.0 * kPi);
		level = rng.uniform (-3.0, 3.0);
		levelR = rng.chance (0.5) ? -level : rng.uniform (-3.0, 3.0);
		period = rng.integer (2, 4000);
	}

	void sample (double& l, double& r)
	{
		// t and phase are never reset, so sines continue across segments and bursts keep their
		// count across blocks.
		++t;
		switch (kind)
		{
			case kSine:
				phase += step;
				l = amplitude * std::sin (phase);
				r = amplitudeR * std::sin (phase + offset);
				break;
			case kNoise:
				l = rng.uniform (-amplitude, amplitude);
				r = rng.uniform (-amplitudeR, amplitudeR);
				break;
			case kSilence: break;
			case kSteps:
				if (rng.chance (0.001))
				{
					level = rng.uniform (-3.0, 3.0);
					levelR = rng.uniform (-3.0, 3.0);
				}
				l = level;
				r = levelR;
				break;
			case kImpulses:
				l = rng.uniform (-0.01, 0.01);
				r = rng.uniform (-0.01, 0.01);
				if (rng.chance (0.002))
					(rng.chance (0.5) ? l : r) = rng.uniform (-20.0, 20.0);
				break;
			case kTiny:
			{
				// Includes subnormals (1e-310, -1e-320) and values near the 1e-18 offset the
				// reference adds.
				static const double tiny[] = {1e-20, 1e-18, -1e-18, 5e-19, 1e-30, 1e-40, 1e-310, -1e-320};
				l = rng.pick (tiny);
				r = rng.chance (0.5) ? 0.0 : rng.pick (tiny);
				break;
			}
			case kBursts:
			{
				// Loud and quiet stretches alternate every period samples: with period 100, t from
				// 100 to 199 is quiet.
				const bool loud = (t / period) % 2 == 0;
				phase += step;
				l = (loud ? amplitude : 0.05) * std::sin (phase);
				r = (loud ? amplitudeR : 0.05) * std::sin (phase + offset);
				break;
			}
			// Never reached, since startSegment draws at most kNumKinds - 1.
			case kNumKinds: break;
		}
	}

	Rng rng;
	double rate;
	bool nonFinite;
	bool huge;
	Kind kind {kSilence};
	int64_t remaining {0};
	int64_t t {0};
	double amplitude {0.0}, amplitudeR {0.0}, step {0.0}, offset {0.0}, phase {0.0};
	double level {0.0}, levelR {0.0};
	int32_t period {1};
};

// Sizes are 0 (2%), 1 to 16 (23%), a power of two from 32 to 4096 (25%), one of the odd sizes
// (20%) or uniform in 1 to 4096 (30%); never above 4096.
inline int32_t randomBlockSize (Rng& rng)
{
	static const int32_t odd[] = {3, 5, 7, 127, 219, 220, 221, 222, 255, 441, 511, 1023, 1025, 1103,
	                              1104, 2047, 4095};
	const double u = rng.uniform (0.0, 1.0);
	if (u < 0.02)
		return 0;
	if (u < 0.25)
		return rng.integer (1, 16);
	if (u < 0.5)
		return 1 << rng.integer (5, 12);
	if (u < 0.7)
		return rng.pick (odd);
	return rng.integer (1, 4096);
}

inline double randomNormalized (Rng& rng, bool nonFinite, bool huge)
{
	static const double hugeValues[] = {1e6, -1e6, 40.0, -40.0, 1e300};
	// Checked first, so with huge 10% of values come from this list before the non-finite or
	// special choices are tried.
	if (huge && rng.chance (0.1))
		return rng.pick (hugeValues);
	static const double special[] = {0.0, 0.5, 1.0, -0.25, 1.3, 0.999999, 1e-9};
	static const double nonFiniteValues[] = {std::numeric_limits<double>::quiet_NaN (),
	                                         std::numeric_limits<double>::infinity (),
	                                         -std::numeric_limits<double>::infinity ()};
	if (nonFinite && rng.chance (0.15))
		return rng.pick (nonFiniteValues);
	if (rng.chance (0.2))
		return rng.pick (special);
	return rng.uniform (0.0, 1.0);
}

inline void addRandomChanges (Rng& rng, Block& b, bool nonFinite, bool huge, bool& bypassOn)
{
	// Set even when count comes out 0, so the host passes a change object with no queues.
	b.inputChanges = true;
	const int32_t count = rng.integer (0, 5);
	for (int32_t k = 0; k < count; ++k)
	{
		// Output ids and 12 are also drawn, so changes to ids that are not settings go in too.
		static const ParamID ids[] = {kReleaseId, kPeakCeilingId, kGainId, kSoftKneeId,
		                              kLookAheadId, kBypassId, kVuInId, kAboveId, 12};
		const ParamID id = rng.pick (ids);
		double value = 0.0;
		switch (id)
		{
			case kSoftKneeId:
			{
				// Includes non-integer and out-of-range knee values.
				static const double knees[] = {0.0, 1.0, 1.0, 0.7, 0.99, 2.0, -1.0, 1.5};
				value = rng.pick (knees);
				break;
			}
			case kLookAheadId:
			{
				static const double flags[] = {0.0, 1.0, 0.5, 0.51};
				value = rng.pick (flags);
				break;
			}
			case kBypassId:
				// An active bypass is always switched off; an inactive one is switched on with
				// chance 0.3, so two changes in a row never both send 1.0.
				bypassOn = !bypassOn && rng.chance (0.3);
				value = bypassOn ? 1.0 : 0.0;
				break;
			default: value = randomNormalized (rng, nonFinite, huge); break;
		}
		b.changes.push_back ({id, value});
	}
}

struct ScenarioOptions
{
	uint64_t seed {1};
	int64_t totalSamples {1000000};
	bool nonFinite {false};
	// Finite values so large (inputs near 1e300, normalized settings like -1e6) that the
	// literal arithmetic itself produces subnormal numbers; process flushes those to zero.
	bool huge {false};
	bool reactivate {true};
};

/** With 'huge' the reference runs with flush-to-zero too; the shipped side still rounds
    32-bit outputs properly into the subnormal range, where the flushing reference gives 0. */
inline bool roundedWhereFlushed (double shipped, double reference, bool is64)
{
	// The constant is the smallest normal float; below it a 32-bit output is subnormal.
	return !is64 && reference == 0.0 && std::fabs (shipped) < 1.1754943508222875e-38;
}

/** Runs both sides through the same random session; returns "" when every output
    sample and every output parameter point agreed, else what differed first. */
template <typename A, typename B>
std::string compareSessions (A& a, B& b, const ScenarioOptions& options)
{
	// Host behaviour draws from this generator, the audio from Signal's own one, so the number of
	// host draws per block does not change the signal.
	Rng rng (options.seed);
	static const double commonRates[] = {44100.0, 48000.0, 96000.0, 192000.0};
	static const double oddRates[] = {8000.0, 11025.0, 22050.0, 32000.0, 384000.0, 250.0, 100.0};
	auto pickRate = [&] { return rng.chance (0.85) ? rng.pick (commonRates) : rng.pick (oddRates); };

	// Both sides get the same rate and sample size, and setup always comes before setActive
	// (true).
	double rate = pickRate ();
	bool is64 = rng.chance (0.5);
	a.setup (rate, is64);
	b.setup (rate, is64);
	a.setActive (true);
	b.setActive (true);
	Signal signal (options.seed * 7919 + 1, rate, options.nonFinite, options.huge);
	bool bypassOn = false;

	int64_t done = 0;
	for (int64_t blockIndex = 0; done < options.totalSamples; ++blockIndex)
	{
		Block block;
		block.numSamples = randomBlockSize (rng);
		signal.next (block.numSamples, block.left, block.right, !is64);
		// The first block always carries changes, so each session starts from random settings.
		if (blockIndex == 0 || rng.chance (0.12))
			addRandomChanges (rng, block, options.nonFinite, options.huge, bypassOn);
		else if (rng.chance (0.05))
			block.inputChanges = true;
		if (rng.chance (0.02))
			block.silenceFlags = static_cast<uint64_t> (rng.integer (1, 3));
		if (rng.chance (0.03))
			block.outputChanges = false;
		if (rng.chance (0.03))
			block.refused = {static_cast<ParamID> (rng.integer (5, 9))};
		block.inPlace = rng.chance (0.3);

		// Both sides process the same Block, a before b.
		const Result ra = a.process (block);
		const Result rb = b.process (block);
		done += block.numSamples;

		auto where = [&] {
			std::ostringstream s;
			s << "seed " << options.seed << ", block " << blockIndex << " (" << block.numSamples
			  << " samples, " << (is64 ? 64 : 32) << "-bit, " << rate << " Hz, after " << done - block.numSamples
			  << " samples): ";
			return s.str ();
		};
		for (int32_t i = 0; i < block.numSamples; ++i)
		{
			const size_t k = static_cast<size_t> (i);
			// Samples compare as bit patterns: identical NaNs match, 0.0 and -0.0 do not; only
			// with huge is a flushed 32-bit subnormal accepted.
			auto same = [&] (uint64_t x, uint64_t y) {
				return x == y || (options.huge && roundedWhereFlushed (fromBits (x), fromBits (y), is64));
			};
			if (!same (ra.left[k], rb.left[k]) || !same (ra.right[k], rb.right[k]))
			{
				std::ostringstream s;
				s.precision (17);
				s << where () << "sample " << i << ": " << A::name () << " (" << fromBits (ra.left[k]) << ", "
				  << fromBits (ra.right[k]) << "), " << B::name () << " (" << fromBits (rb.left[k]) << ", "
				  << fromBits (rb.right[k]) << ")";
				return s.str ();
			}
		}
		// Checked after every sample of the block matched, so a sample difference is reported
		// first.
		if (!(ra.points == rb.points))
		{
			std::ostringstream s;
			s.precision (17);
			s << where () << "output parameter points differ:";
			for (const Point& p : ra.points)
				s << " " << A::name () << "[" << p.id << "]=" << fromBits (p.bits);
			for (const Point& p : rb.points)
				s << " " << B::name () << "[" << p.id << "]=" << fromBits (p.bits);
			return s.str ();
		}

		// About one block in 250 reactivates both sides; half of those switch rate and sample
		// size. setRate affects only later segments, since step is drawn in startSegment.
		if (options.reactivate && rng.chance (0.004))
		{
			a.setActive (false);
			b.setActive (false);
			if (rng.chance (0.5))
			{
				rate = pickRate ();
				is64 = rng.chance (0.5);
				a.setup (rate, is64);
				b.setup (rate, is64);
				signal.setRate (rate);
			}
			a.setActive (true);
			b.setActive (true);
		}
	}
	// An empty string means every block agreed up to totalSamples.
	return {};
}

} // namespace kvtest
