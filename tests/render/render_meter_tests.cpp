// The renderer's own loudness and true-peak meter against libebur128, the
// reference: the standard's test signals, random material and the worst cases
// for the filters (full-scale square waves, sines near the Nyquist frequency,
// silence, one channel silent, mono), at 44.1, 48, 96 and 192 kHz. Loudness must
// agree within 0.01 LU and the true peak within 0.05 dB; the true-peak meter is
// built as the reference's, so it reads the same peak to the last bit, in SSE2
// and in AVX, however the frames arrive.
#include "bs1770.h"
#include "loudness.h"

#include <ebur128.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace kvrender;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kLoudnessTolerance = 0.01; // LU
constexpr double kPeakTolerance = 0.05;     // dB

struct Signal
{
	int channels {2};
	int rate {48000};
	std::vector<double> samples; // interleaved

	std::int64_t frames () const { return static_cast<std::int64_t> (samples.size ()) / channels; }
};

using Maker = Signal (*) (int rate);

Signal stereo (int rate, double seconds, double (*left) (double t, std::int64_t i, int rate),
               double (*right) (double t, std::int64_t i, int rate))
{
	Signal s;
	s.rate = rate;
	const auto frames = static_cast<std::int64_t> (seconds * rate);
	s.samples.resize (static_cast<size_t> (2 * frames));
	for (std::int64_t i = 0; i < frames; ++i)
	{
		const double t = static_cast<double> (i) / rate;
		s.samples[static_cast<size_t> (2 * i)] = left (t, i, rate);
		s.samples[static_cast<size_t> (2 * i + 1)] = right (t, i, rate);
	}
	return s;
}

double sine1k23 (double t, std::int64_t, int) { return std::pow (10.0, -23.0 / 20.0) * std::sin (kTwoPi * 1000.0 * t); }
// EBU Tech 3342's first case: 20 s at -20 dBFS, 20 s at -30 dBFS (10 LU of range).
double steps2030 (double t, std::int64_t, int)
{
	return std::pow (10.0, (t < 20.0 ? -20.0 : -30.0) / 20.0) * std::sin (kTwoPi * 1000.0 * t);
}
double noise (double, std::int64_t i, int)
{
	// A fixed sequence: the same values every run.
	std::uint64_t x = static_cast<std::uint64_t> (i) * 0x9E3779B97F4A7C15ull + 12345;
	x ^= x >> 31;
	x *= 0xBF58476D1CE4E5B9ull;
	x ^= x >> 29;
	return static_cast<double> (x >> 11) / 4503599627370496.0 - 1.0;
}
double quietNoise (double t, std::int64_t i, int rate) { return 0.1 * noise (t, i + 7, rate); }
double square (double, std::int64_t i, int) { return (i / 37) % 2 ? 1.0 : -1.0; }
double nearNyquist (double, std::int64_t i, int) { return std::sin (kTwoPi * 0.49 * static_cast<double> (i) + 0.3); }
double silence (double, std::int64_t, int) { return 0.0; }
// Music-like: a kick, a bass line and hi-hats with the level changing, peaks over full scale
// between the samples.
double programme (double t, std::int64_t i, int rate)
{
	const double beat = std::fmod (t, 0.5);
	const double section = 0.6 + 0.4 * std::sin (kTwoPi * t / 7.0);
	return section * (0.6 * std::sin (kTwoPi * (50.0 + 100.0 * std::exp (-beat / 0.03)) * beat) * std::exp (-beat / 0.15) +
	                  0.3 * std::sin (kTwoPi * 55.0 * t) + 0.15 * noise (t, i, rate) * std::exp (-std::fmod (t, 0.125) / 0.01));
}

struct MeterCase
{
	const char* name;
	double seconds;
	double (*left) (double, std::int64_t, int);
	double (*right) (double, std::int64_t, int);
	bool mono;
};

const MeterCase kCases[] = {
	{"1 kHz at -23 dBFS", 12.0, sine1k23, sine1k23, false},
	{"-20 then -30 dBFS", 40.0, steps2030, steps2030, false},
	{"full-scale noise", 5.0, noise, quietNoise, false},
	{"full-scale square", 5.0, square, square, false},
	{"sine near Nyquist", 5.0, nearNyquist, nearNyquist, false},
	{"silence", 3.0, silence, silence, false},
	{"one channel silent", 5.0, programme, silence, false},
	{"programme", 10.0, programme, quietNoise, false},
	{"mono programme", 10.0, programme, programme, true},
};

Signal make (const MeterCase& c, int rate)
{
	Signal s = stereo (rate, c.seconds, c.left, c.right);
	if (c.mono)
	{
		for (std::int64_t i = 0; i < s.frames (); ++i)
			s.samples[static_cast<size_t> (i)] = s.samples[static_cast<size_t> (2 * i)];
		s.samples.resize (s.samples.size () / 2);
		s.channels = 1;
	}
	return s;
}

/** What libebur128 reads: the momentary and short-term loudness taken every 100 ms, as the
    renderer takes them. */
LoudnessFigures reference (const Signal& s)
{
	ebur128_state* st = ebur128_init (static_cast<unsigned> (s.channels), static_cast<unsigned long> (s.rate),
	                                  EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_M | EBUR128_MODE_S |
	                                      EBUR128_MODE_TRUE_PEAK);
	const std::int64_t step = (s.rate + 5) / 10;
	LoudnessFigures f;
	for (std::int64_t at = 0; at + step <= s.frames (); at += step)
	{
		ebur128_add_frames_double (st, s.samples.data () + at * s.channels, static_cast<size_t> (step));
		double v = 0.0;
		ebur128_loudness_momentary (st, &v);
		f.maxMomentary = std::max (f.maxMomentary, v);
		ebur128_loudness_shortterm (st, &v);
		f.maxShortTerm = std::max (f.maxShortTerm, v);
	}
	const std::int64_t whole = s.frames () / step * step;
	ebur128_add_frames_double (st, s.samples.data () + whole * s.channels, static_cast<size_t> (s.frames () - whole));
	ebur128_loudness_global (st, &f.integrated);
	ebur128_loudness_range (st, &f.range);
	for (unsigned c = 0; c < static_cast<unsigned> (s.channels); ++c)
	{
		double peak = 0.0;
		ebur128_true_peak (st, c, &peak);
		f.truePeak = std::max (f.truePeak, peak);
	}
	ebur128_destroy (&st);
	return f;
}

LoudnessFigures ours (const Signal& s, std::int64_t chunk)
{
	LoudnessMeter meter (s.channels, s.rate, s.frames ());
	for (std::int64_t at = 0; at < s.frames (); at += chunk)
		meter.add (s.samples.data () + at * s.channels, std::min (chunk, s.frames () - at));
	return meter.figures ();
}

/** Equal, or within 'tolerance' where both are finite. */
void expectClose (double expected, double actual, double tolerance, const char* what)
{
	if (std::isfinite (expected) || std::isfinite (actual))
	{
		EXPECT_NEAR (actual, expected, tolerance) << what;
	}
}

class AgainstTheReference : public ::testing::TestWithParam<int>
{
};

TEST_P (AgainstTheReference, EveryCaseReadsTheSameFigures)
{
	const int rate = GetParam ();
	for (const MeterCase& c : kCases)
	{
		SCOPED_TRACE (c.name);
		const Signal s = make (c, rate);
		const LoudnessFigures ref = reference (s);
		// Frames as a render feeds them (a block of 512) and in awkward pieces.
		for (std::int64_t chunk : {std::int64_t {512}, std::int64_t {7}, std::int64_t {4099}})
		{
			SCOPED_TRACE ("chunks of " + std::to_string (chunk));
			const LoudnessFigures f = ours (s, chunk);
			expectClose (ref.integrated, f.integrated, kLoudnessTolerance, "integrated");
			expectClose (ref.range, f.range, kLoudnessTolerance, "range");
			expectClose (ref.maxMomentary, f.maxMomentary, kLoudnessTolerance, "momentary");
			expectClose (ref.maxShortTerm, f.maxShortTerm, kLoudnessTolerance, "short-term");
			expectClose (levelDb (ref.truePeak), levelDb (f.truePeak), kPeakTolerance, "true peak");
			EXPECT_EQ (f.truePeak, ref.truePeak) << "the reference's interpolator, to the last bit";
		}
	}
}

INSTANTIATE_TEST_SUITE_P (Rates, AgainstTheReference, ::testing::Values (44100, 48000, 96000, 192000));

TEST (TruePeakMeter, Sse2AndAvxReadTheSame)
{
	if (bs1770::widestInstructionSet () != bs1770::InstructionSet::avx)
		GTEST_SKIP () << "this processor has no AVX";
	for (int rate : {44100, 96000})
		for (const MeterCase& c : kCases)
		{
			SCOPED_TRACE (c.name);
			const Signal s = make (c, rate);
			bs1770::TruePeakMeter sse2 (s.channels, rate, bs1770::InstructionSet::sse2);
			bs1770::TruePeakMeter avx (s.channels, rate, bs1770::InstructionSet::avx);
			sse2.add (s.samples.data (), s.frames ());
			avx.add (s.samples.data (), s.frames ());
			EXPECT_EQ (sse2.peak (), avx.peak ());
		}
}

TEST (TruePeakMeter, OversamplesAsTheRateAsks)
{
	EXPECT_EQ (bs1770::TruePeakMeter (2, 48000.0).factor (), 4);
	EXPECT_EQ (bs1770::TruePeakMeter (2, 96000.0).factor (), 2);
	EXPECT_EQ (bs1770::TruePeakMeter (2, 192000.0).factor (), 1);
	// A quarter of the rate, 45 degrees off: every sample lies 3 dB under the peaks between them,
	// which read as BS.1770 allows at high frequencies (0.4 dB under to 0.2 dB over).
	Signal s = stereo (48000, 1.0, [] (double, std::int64_t i, int) { return std::sin (kTwoPi * 0.25 * static_cast<double> (i) + kTwoPi / 8); },
	                   silence);
	bs1770::TruePeakMeter meter (2, 48000.0);
	meter.add (s.samples.data (), s.frames ());
	EXPECT_GE (levelDb (meter.peak ()), -0.4);
	EXPECT_LE (levelDb (meter.peak ()), 0.2);
}

TEST (KWeighting, TheStandardsCoefficientsAt48kHz)
{
	// ITU-R BS.1770's tables for the two stages at 48 kHz.
	const bs1770::Biquad shelf = bs1770::highShelf (48000.0);
	EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-12);
	EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-12);
	EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-12);
	EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-12);
	EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-12);
	const bs1770::Biquad pass = bs1770::highPass (48000.0);
	EXPECT_EQ (pass.b0, 1.0);
	EXPECT_EQ (pass.b1, -2.0);
	EXPECT_EQ (pass.b2, 1.0);
	EXPECT_NEAR (pass.a1, -1.99004745483398, 1e-12);
	EXPECT_NEAR (pass.a2, 0.99007225036621, 1e-12);
}

TEST (LoudnessMeter, AGainAddsToTheFigures)
{
	const Signal s = make (kCases[7], 48000);
	Signal louder = s;
	const double gainDb = 4.5;
	for (double& v : louder.samples)
		v *= std::pow (10.0, gainDb / 20.0);
	const LoudnessFigures direct = ours (louder, 512);
	const LoudnessFigures added = withGain (ours (s, 512), gainDb);
	EXPECT_NEAR (added.integrated, direct.integrated, 1e-9);
	EXPECT_NEAR (added.range, direct.range, 1e-9);
	EXPECT_NEAR (added.maxShortTerm, direct.maxShortTerm, 1e-9);
	EXPECT_NEAR (added.maxMomentary, direct.maxMomentary, 1e-9);
	EXPECT_NEAR (levelDb (added.truePeak), levelDb (direct.truePeak), 1e-5) << "floats round the samples";
}

} // namespace
