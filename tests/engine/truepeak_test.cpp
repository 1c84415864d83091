// The True Peak mode: the output's true peak, as libebur128 measures it (ITU-R BS.1770's
// own interpolator), stays within 0.1 dB of the ceiling (hard knee) on music-like material
// and on the known worst cases, at every rate, with and without look-ahead; the loudness
// that the mode costs against the sample-peak mode; and that its samples do not depend on
// the block size, the sample size (beyond rounding) or the instruction set. The largest
// overshoot of each signal is printed as a table.

#include "instructionset.h"

#include "denormals.h"
#include "levelmeters.h"
#include "limiterengine.h"
#include "truepeak.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kvtest {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
	std::vector<double> left, right;
	size_t size () const { return left.size (); }
};

// --- Signals ---------------------------------------------------------------------------

/** Drums, bass and chords, made of band-limited parts: a kick (a falling sine), a snare and
    hi-hats (noise through one-pole filters), a bass of a few harmonics and a pad of chords,
    panned apart, peaking around full scale. */
Stereo music (double rate, double seconds, uint32_t seed)
{
	const auto n = static_cast<size_t> (seconds * rate);
	Stereo s {std::vector<double> (n), std::vector<double> (n)};
	std::mt19937 rng (seed);
	std::uniform_real_distribution<double> white (-1.0, 1.0);
	const double beat = 60.0 / 124.0;
	const double chords[4][3] = {{220.0, 277.18, 329.63}, {196.0, 246.94, 293.66},
	                             {174.61, 220.0, 261.63}, {164.81, 207.65, 246.94}};
	const double bassNotes[4] = {55.0, 49.0, 43.65, 41.2};
	double snareLow = 0.0, hatLow = 0.0, hatPrev = 0.0, bassPhase = 0.0, kickPhase = 0.0;
	for (size_t i = 0; i < n; ++i)
	{
		const double t = static_cast<double> (i) / rate;
		const double inBeat = std::fmod (t, beat);
		const int beatIndex = static_cast<int> (t / beat);
		const int bar = (beatIndex / 4) % 4;
		// Kick on every beat: 150 Hz falling to 50 Hz.
		const double kickFreq = 50.0 + 100.0 * std::exp (-inBeat * 30.0);
		kickPhase += 2.0 * kPi * kickFreq / rate;
		const double kick = 0.9 * std::exp (-inBeat * 9.0) * std::sin (kickPhase);
		// Snare on beats 2 and 4: low-passed noise.
		snareLow += 0.35 * (white (rng) - snareLow);
		const double snare = (beatIndex % 2 == 1) ? 0.7 * std::exp (-inBeat * 18.0) * snareLow : 0.0;
		// Hats on the off-beats: high-passed noise (a difference of low-passed noise).
		hatLow += 0.6 * (white (rng) - hatLow);
		const double hatNoise = hatLow - hatPrev;
		hatPrev = hatLow;
		const double inHalf = std::fmod (t + beat * 0.5, beat);
		const double hat = 0.25 * std::exp (-inHalf * 40.0) * hatNoise;
		// Bass: four harmonics of the bar's root.
		bassPhase += 2.0 * kPi * bassNotes[bar] / rate;
		double bass = 0.0;
		for (int h = 1; h <= 4; ++h)
			bass += std::sin (h * bassPhase) / h;
		bass *= 0.3 * (0.6 + 0.4 * std::exp (-inBeat * 4.0));
		// Chords: three notes with three harmonics each.
		double pad = 0.0;
		for (double f : chords[bar])
			for (int h = 1; h <= 3; ++h)
				pad += std::sin (2.0 * kPi * f * h * t + h) / (h * h);
		pad *= 0.08;
		s.left[i] = kick + 0.8 * snare + 0.7 * hat + bass + 1.2 * pad;
		s.right[i] = kick + snare + 0.4 * hat + bass + 0.8 * pad;
	}
	return s;
}

Stereo periodic (double rate, double seconds, double (*shape) (size_t, double))
{
	const auto n = static_cast<size_t> (seconds * rate);
	Stereo s {std::vector<double> (n), std::vector<double> (n)};
	for (size_t i = 0; i < n; ++i)
		s.left[i] = s.right[i] = shape (i, rate);
	return s;
}

using Generator = Stereo (*) (double rate, double seconds);

/** A click four times a second. */
bool isClick (size_t i, double rate)
{
	const auto period = static_cast<size_t> (rate / 4.0);
	return i % period == period / 2;
}

struct SignalKind
{
	const char* name;
	Generator make;
};

const SignalKind kSignals[] = {
    {"music", [] (double rate, double seconds) { return music (rate, seconds, 7); }},
    // Its samples miss its crests by 3 dB.
    {"sine fs/4, pi/4", [] (double rate, double seconds) {
	     return periodic (rate, seconds, [] (size_t i, double) { return std::sin (kPi / 2.0 * i + kPi / 4.0); });
     }},
    // Naive (not band-limited) square waves: the reconstruction rings between the samples.
    {"square 997 Hz", [] (double rate, double seconds) {
	     return periodic (rate, seconds, [] (size_t i, double r) {
		     return std::sin (2.0 * kPi * 997.0 * i / r) >= 0.0 ? 0.9 : -0.9;
	     });
     }},
    // A sine 12 dB too loud, hard-clipped, with a slowly moving level.
    {"clipped sine", [] (double rate, double seconds) {
	     return periodic (rate, seconds, [] (size_t i, double r) {
		     const double t = i / r;
		     const double v = (2.0 + 2.0 * std::sin (2.0 * kPi * 0.7 * t)) * std::sin (2.0 * kPi * 3001.0 * t);
		     return std::clamp (v, -1.0, 1.0);
	     });
     }},
    {"+1 +1 -1 -1", [] (double rate, double seconds) {
	     return periodic (rate, seconds, [] (size_t i, double) { return (i / 2) % 2 == 0 ? 1.0 : -1.0; });
     }},
    // Single full-scale impulses of either sign, alone in silence, five times a second.
    {"impulses", [] (double rate, double seconds) {
	     return periodic (rate, seconds, [] (size_t i, double r) {
		     const auto period = static_cast<size_t> (r / 5.0);
		     return i % period == period / 2 ? ((i / period) % 2 == 0 ? 1.0 : -1.0) : 0.0;
	     });
     }},
    // Material held at the ceiling when a louder click arrives: the gain must come down
    // under it without a step, whose reconstruction would ring over the ceiling (by 0.36 dB
    // and 0.2 dB here without the ramp). A naive square of six samples' period, and the
    // sine at a quarter of the rate above.
    {"square under clicks", [] (double rate, double seconds) {
	     return periodic (rate, seconds, [] (size_t i, double r) {
		     return isClick (i, r) ? 1.0 : (i / 3) % 2 == 0 ? 0.5 : -0.5;
	     });
     }},
    {"sine under clicks", [] (double rate, double seconds) {
	     return periodic (rate, seconds, [] (size_t i, double r) {
		     return isClick (i, r) ? 1.0 : 0.5 * std::sin (kPi / 2.0 * i + kPi / 4.0);
	     });
     }},
    {"white noise", [] (double rate, double seconds) {
	     const auto n = static_cast<size_t> (seconds * rate);
	     Stereo s {std::vector<double> (n), std::vector<double> (n)};
	     std::mt19937 rng (11);
	     std::uniform_real_distribution<double> white (-1.0, 1.0);
	     for (size_t i = 0; i < n; ++i)
	     {
		     s.left[i] = white (rng);
		     s.right[i] = white (rng);
	     }
	     return s;
     }},
};

const SignalKind& signalNamed (const std::string& name)
{
	return *std::find_if (std::begin (kSignals), std::end (kSignals),
	                      [&] (const SignalKind& k) { return k.name == name; });
}

// --- Running the engine ------------------------------------------------------------------

struct Settings
{
	double rate {44100.0};
	bool lookAhead {true};
	bool truePeak {true};
	int32_t knee {0};
	double gainDb {0.0};
	double ceilingDb {-1.0};
	double releaseMs {200.0};
	int32_t block {512};
	bool float32 {false};
	InstructionSet set {InstructionSet::avx};
};

kv::LimiterParameters parametersFor (const Settings& s)
{
	kv::LimiterParameters p;
	p.gain = (s.gainDb + 20.0) / 40.0;
	p.peakCeiling = (s.ceilingDb + 12.0) / 12.0;
	p.release = std::log (s.releaseMs / 50.0) / std::log (100.0);
	p.softKnee = s.knee;
	p.lookAhead = s.lookAhead;
	p.truePeak = s.truePeak;
	return p;
}

template <typename Sample>
Stereo runAs (const Stereo& in, const Settings& s)
{
	const InstructionSetScope scope (s.set);
	kv::LimiterEngine engine;
	kv::LevelMeters meters;
	engine.initialize ();
	meters.initialize ();
	EXPECT_TRUE (engine.activate (s.rate));
	meters.activate (s.rate);
	engine.applyParameters (parametersFor (s), s.rate);
	meters.resetReported ();
	const size_t n = in.size ();
	std::vector<Sample> l (n), r (n);
	for (size_t i = 0; i < n; ++i)
	{
		l[i] = static_cast<Sample> (in.left[i]);
		r[i] = static_cast<Sample> (in.right[i]);
	}
	for (size_t done = 0; done < n;)
	{
		const auto m = static_cast<int32_t> (std::min (n - done, static_cast<size_t> (s.block)));
		Sample* channels[2] = {l.data () + done, r.data () + done};
		const kv::ScopedDenormalsOff denormalsOff;
		engine.processBlock (channels, channels, m, meters);
		done += static_cast<size_t> (m);
	}
	Stereo out {std::vector<double> (l.begin (), l.end ()), std::vector<double> (r.begin (), r.end ())};
	return out;
}

Stereo run (const Stereo& in, const Settings& s)
{
	return s.float32 ? runAs<float> (in, s) : runAs<double> (in, s);
}

/** What libebur128 says: the largest true peak of the two channels (dBTP), and the
    integrated loudness (LUFS). */
struct Measured
{
	double truePeakDb;
	double loudness;
};

Measured measure (const Stereo& s, double rate)
{
	ebur128_state* st = ebur128_init (2, static_cast<unsigned long> (rate), EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_I);
	std::vector<double> frames (2 * s.size ());
	for (size_t i = 0; i < s.size (); ++i)
	{
		frames[2 * i] = s.left[i];
		frames[2 * i + 1] = s.right[i];
	}
	ebur128_add_frames_double (st, frames.data (), s.size ());
	double peak = 0.0;
	for (unsigned c = 0; c < 2; ++c)
	{
		double p = 0.0;
		ebur128_true_peak (st, c, &p);
		peak = std::max (peak, p);
	}
	double loudness = -HUGE_VAL;
	ebur128_loudness_global (st, &loudness);
	ebur128_destroy (&st);
	return {20.0 * std::log10 (std::max (peak, 1e-20)), loudness};
}

// --- The guarantee -------------------------------------------------------------------------

/** Largest overshoot (dB over the ceiling) per signal and look-ahead setting, for the table. */
std::map<std::string, double> largestOver[2];

void printTable (const char* title)
{
	std::printf ("\n%s: the output's true peak (libebur128) over the ceiling, dB, largest of each signal\n", title);
	std::printf ("  %-20s %12s %12s\n", "signal", "look-ahead", "without");
	for (const SignalKind& kind : kSignals)
	{
		auto cell = [&] (int la) {
			const auto it = largestOver[la].find (kind.name);
			return it == largestOver[la].end () ? NAN : it->second;
		};
		std::printf ("  %-20s %+12.4f %+12.4f\n", kind.name, cell (1), cell (0));
	}
	std::fflush (stdout);
	largestOver[0].clear ();
	largestOver[1].clear ();
}

/** Every signal at every rate with and without look-ahead; the other settings go round
    their ranges from case to case, so that each appears with every signal. */
void checkGuarantee (int32_t knee, double allowedDb, double seconds)
{
	const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0};
	const double gains[] = {20.0, 12.0, 6.0, 0.0, 20.0};
	const double releases[] = {50.0, 5000.0, 200.0, 1000.0, 50.0, 500.0};
	const double ceilings[] = {-1.0, -6.0, 0.0, -1.0, -12.0};
	const int32_t blocks[] = {512, 7, 8192, 64, 1, 333};
	int caseIndex = 0;
	for (const SignalKind& kind : kSignals)
		for (double rate : rates)
		{
			const Stereo in = kind.make (rate, seconds);
			for (bool lookAhead : {true, false})
			{
				Settings s;
				s.rate = rate;
				s.lookAhead = lookAhead;
				s.knee = knee;
				s.gainDb = gains[caseIndex % 5];
				s.releaseMs = releases[caseIndex % 6];
				s.ceilingDb = ceilings[caseIndex % 5];
				// Blocks of one sample are slow: fewer of them.
				s.block = blocks[(caseIndex / 2) % 6];
				if (s.block == 1 && rate > 48000.0)
					s.block = 3;
				s.float32 = caseIndex % 3 == 1;
				s.set = caseIndex % 4 == 3 ? InstructionSet::sse2 : InstructionSet::avx;
				++caseIndex;
				const Stereo out = run (in, s);
				const double over = measure (out, rate).truePeakDb - s.ceilingDb;
				double& largest = largestOver[lookAhead ? 1 : 0].try_emplace (kind.name, -HUGE_VAL).first->second;
				largest = std::max (largest, over);
				EXPECT_LE (over, allowedDb) << kind.name << ", " << rate << " Hz, look-ahead " << lookAhead
				                            << ", gain " << s.gainDb << " dB, ceiling " << s.ceilingDb
				                            << " dB, release " << s.releaseMs << " ms, blocks of " << s.block
				                            << (s.float32 ? ", 32-bit" : ", 64-bit");
			}
		}
}

TEST (TruePeak, holdsTheCeilingWithTheHardKnee)
{
	checkGuarantee (0, 0.1, 0.6);
	printTable ("Hard knee");
}

TEST (TruePeak, holdsTheSoftKneesOwnCurve)
{
	// The soft knee lets the envelope pass the ceiling by up to 2/9 dB before it holds it.
	checkGuarantee (1, 2.0 / 9.0 + 0.1, 0.5);
	printTable ("Soft knee");
}

// The cases that need the gain's ramp: material held at the ceiling (a short release lets
// the gain come back up to it between the clicks) when a click takes the gain down.
TEST (TruePeak, rampsTheGainDownUnderMaterialAtTheCeiling)
{
	for (const char* name : {"square under clicks", "sine under clicks"})
		for (double rate : {44100.0, 96000.0})
			for (bool lookAhead : {true, false})
			{
				Settings s;
				s.rate = rate;
				s.lookAhead = lookAhead;
				s.gainDb = 12.0;
				s.releaseMs = 50.0;
				const Stereo out = run (signalNamed (name).make (rate, 1.0), s);
				EXPECT_LE (measure (out, rate).truePeakDb - s.ceilingDb, 0.1)
				    << name << ", " << rate << " Hz, look-ahead " << lookAhead;
			}
}

// Without the mode, the same signals go over: the measurement sees what it is meant to.
TEST (TruePeak, theSamplePeakModeGoesOver)
{
	const struct
	{
		const char* name;
		double atLeastDb;
	} cases[] = {{"sine fs/4, pi/4", 2.5}, {"+1 +1 -1 -1", 2.5}, {"square 997 Hz", 0.5}, {"white noise", 0.5}};
	for (const auto& c : cases)
	{
		const SignalKind& kind = signalNamed (c.name);
		Settings s;
		s.truePeak = false;
		s.gainDb = 6.0;
		const Stereo out = run (kind.make (s.rate, 0.5), s);
		EXPECT_GE (measure (out, s.rate).truePeakDb - s.ceilingDb, c.atLeastDb) << c.name;
	}
}

// --- Loudness ------------------------------------------------------------------------------

TEST (TruePeak, costsNoMoreLoudnessThanTheOvershootItRemoves)
{
	std::printf ("\nLoudness, music-like material, ceiling -1 dB: sample-peak mode against True Peak\n");
	std::printf ("  %-28s %10s %10s %10s %10s\n", "settings", "off LUFS", "off over", "on LUFS", "lost LU");
	const struct
	{
		double gainDb;
		bool lookAhead;
		uint32_t seed;
	} cases[] = {{0.0, true, 1}, {4.0, true, 2}, {8.0, true, 3}, {12.0, true, 4}, {8.0, false, 5}};
	for (const auto& c : cases)
	{
		Settings s;
		s.gainDb = c.gainDb;
		s.lookAhead = c.lookAhead;
		const Stereo in = music (s.rate, 4.0, c.seed);
		s.truePeak = false;
		const Measured off = measure (run (in, s), s.rate);
		s.truePeak = true;
		const Measured on = measure (run (in, s), s.rate);
		const double over = std::max (0.0, off.truePeakDb - s.ceilingDb);
		const double lost = off.loudness - on.loudness;
		char label[64];
		std::snprintf (label, sizeof label, "gain %+.0f dB, look-ahead %s", c.gainDb, c.lookAhead ? "on" : "off");
		std::printf ("  %-28s %10.2f %+10.2f %10.2f %10.3f\n", label, off.loudness, over, on.loudness, lost);
		EXPECT_LE (lost, over + 0.1) << label;
		EXPECT_LE (on.truePeakDb - s.ceilingDb, 0.1) << label;
	}
	std::fflush (stdout);
}

// --- Consistency ---------------------------------------------------------------------------

TEST (TruePeak, blockSizesGiveTheSameSamples)
{
	for (bool lookAhead : {true, false})
		for (int32_t knee : {0, 1})
		{
			Settings s;
			s.gainDb = 12.0;
			s.lookAhead = lookAhead;
			s.knee = knee;
			const Stereo in = music (s.rate, 0.6, 9);
			s.block = 8192;
			const Stereo reference = run (in, s);
			for (int32_t block : {1, 7, 64})
			{
				s.block = block;
				const Stereo out = run (in, s);
				ASSERT_EQ (out.left, reference.left) << "blocks of " << block << ", look-ahead " << lookAhead;
				ASSERT_EQ (out.right, reference.right) << "blocks of " << block << ", look-ahead " << lookAhead;
			}
		}
}

TEST (TruePeak, instructionSetsAndSampleSizesAgree)
{
	for (bool lookAhead : {true, false})
	{
		Settings s;
		s.gainDb = 15.0;
		s.lookAhead = lookAhead;
		const Stereo in = signalNamed ("white noise").make (s.rate, 0.3); // reaches every lane of the detector
		s.set = InstructionSet::sse2;
		const Stereo narrow = run (in, s);
		s.set = InstructionSet::avx;
		const Stereo wide = run (in, s);
		EXPECT_EQ (narrow.left, wide.left);
		EXPECT_EQ (narrow.right, wide.right);
		s.float32 = true;
		const Stereo single = run (in, s);
		double worst = 0.0;
		for (size_t i = 0; i < in.size (); ++i)
			worst = std::max ({worst, std::fabs (single.left[i] - wide.left[i]), std::fabs (single.right[i] - wide.right[i])});
		// Inputs and outputs rounded to floats: a few float roundings of full scale.
		EXPECT_LT (worst, 1e-6) << "look-ahead " << lookAhead;
	}
}

// The detector's vector code against its scalar description, sample by sample.
TEST (TruePeak, interpolatorMatchesTheStandardsFilter)
{
	const kv::TruePeakTaps& t = kv::TruePeakTaps::standard ();
	std::mt19937 rng (3);
	std::uniform_real_distribution<double> white (-1.0, 1.0);
	std::vector<double> x (64);
	for (double& v : x)
		v = white (rng);
	for (size_t j = 5; j + 7 < x.size (); ++j)
	{
		double expected = std::fabs (x[j]);
		for (int p = 1; p < 4; ++p)
		{
			double sum = 0.0;
			for (int k = -5; k <= 6; ++k)
				sum += t.phase[p][k + 5] * x[j + static_cast<size_t> (k)];
			expected = std::max (expected, std::fabs (sum));
		}
		EXPECT_NEAR (kv::truePeakAt (&x[j], t), expected, 1e-14);
	}
	// Each phase passes a constant (its taps sum to about 1) and phase 1 mirrors phase 3.
	for (int p = 1; p < 4; ++p)
	{
		double sum = 0.0;
		for (double c : t.phase[p])
			sum += c;
		EXPECT_NEAR (sum, 1.0, 0.01) << "phase " << p;
	}
	for (int k = 0; k < 12; ++k)
		EXPECT_NEAR (t.phase[1][k], t.phase[3][11 - k], 1e-15);
	// The 2x interpolator's halfway value: 24 taps (folded to 12 pairs) that pass a constant.
	double halfwaySum = 0.0;
	for (double c : t.halfway)
		halfwaySum += 2.0 * c;
	EXPECT_NEAR (halfwaySum, 1.0, 0.01);
	for (size_t j = 11; j + 13 < x.size (); ++j)
	{
		double halfway = 0.0;
		for (int k = -11; k <= 12; ++k)
		{
			const int n = 25 - 2 * k; // tap of the 49 that sample j + k goes through
			const double m = (n - 24) * kPi / 2.0;
			halfway += std::sin (m) / m * 0.5 * (1.0 - std::cos (2.0 * kPi * n / 48.0)) * x[j + static_cast<size_t> (k)];
		}
		EXPECT_NEAR (kv::truePeakWithHalfwayAt (&x[j], t), std::max (kv::truePeakAt (&x[j], t), std::fabs (halfway)),
		             1e-14);
	}
}

TEST (TruePeak, switchesDuringPlaybackWithFiniteOutput)
{
	for (bool float32 : {false, true})
	{
		Settings s;
		s.gainDb = 20.0;
		s.float32 = float32;
		const Stereo in = music (s.rate, 2.0, 5);
		const InstructionSetScope scope (s.set);
		kv::LimiterEngine engine;
		kv::LevelMeters meters;
		engine.initialize ();
		meters.initialize ();
		ASSERT_TRUE (engine.activate (s.rate));
		meters.activate (s.rate);
		kv::LimiterParameters p = parametersFor (s);
		std::vector<double> l (in.left), r (in.right);
		const size_t settled = l.size () * 7 / 10;
		int blockIndex = 0;
		for (size_t done = 0; done < l.size (); done += 300, ++blockIndex)
		{
			// On, off, look-ahead flipped, at blocks that do not line up with the runs; on
			// with look-ahead for the second half.
			p.truePeak = done >= settled || blockIndex % 3 != 1;
			p.lookAhead = done >= settled || blockIndex % 5 < 2;
			engine.applyParameters (p, s.rate);
			EXPECT_EQ (engine.isTruePeakActive (), p.truePeak);
			const auto m = static_cast<int32_t> (std::min<size_t> (300, l.size () - done));
			double* channels[2] = {l.data () + done, r.data () + done};
			const kv::ScopedDenormalsOff denormalsOff;
			engine.processBlock (channels, channels, m, meters);
		}
		double highest = 0.0;
		for (size_t i = 0; i < l.size (); ++i)
		{
			ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
			highest = std::max ({highest, std::fabs (l[i]), std::fabs (r[i])});
		}
		// Each switch takes in what the detector's new lag skips (without that, samples
		// here go 1.2 dB over), so even the samples around the switches stay under it.
		const double ceiling = std::pow (10.0, s.ceilingDb / 20.0);
		EXPECT_LE (highest, ceiling * (1.0 + 1e-6)) << 20.0 * std::log10 (highest / ceiling) << " dB over";
		// Once settled, the guarantee holds. Throughout, it cannot: the blocks with the mode
		// off hold only the samples (printed for the record).
		const auto from = static_cast<std::ptrdiff_t> (settled + 2 * static_cast<size_t> (engine.getWindowLength ()));
		const double settledOver =
		    measure ({std::vector<double> (l.begin () + from, l.end ()), std::vector<double> (r.begin () + from, r.end ())},
		             s.rate)
		        .truePeakDb -
		    s.ceilingDb;
		const double wholeOver = measure ({l, r}, s.rate).truePeakDb - s.ceilingDb;
		std::printf ("Switching, %d-bit: true peak over the ceiling %+.4f dB throughout, %+.4f dB settled\n",
		             float32 ? 32 : 64, wholeOver, settledOver);
		EXPECT_LE (settledOver, 0.1);
	}
}

TEST (TruePeak, latencyAndRates)
{
	for (double rate : {44100.0, 48000.0, 96000.0, 192000.0, 8000.0})
	{
		kv::LimiterEngine engine;
		engine.initialize ();
		ASSERT_TRUE (engine.activate (rate));
		kv::LimiterParameters p;
		engine.applyParameters (p, rate);
		const int32_t delay = engine.getDelay ();
		p.truePeak = true;
		engine.applyParameters (p, rate);
		EXPECT_EQ (engine.getDelay (), delay);
		EXPECT_TRUE (engine.isTruePeakActive ()) << rate;
		EXPECT_TRUE (kv::LimiterEngine::supportsTruePeak (rate));
		for (bool lookAhead : {true, false})
		{
			// Every ramp ends before the first sample that a peak's interpolated values read.
			const bool halfway = kv::TruePeakTaps::measuresHalfway (rate);
			EXPECT_LE (engine.getTruePeakRampLength (lookAhead) + engine.getTruePeakDetectorLag (lookAhead) +
			               (halfway ? kv::TruePeakTaps::kHalfwayHistory : kv::TruePeakTaps::kHistory),
			           delay);
			EXPECT_GE (engine.getTruePeakDetectorLag (lookAhead),
			           halfway ? kv::TruePeakTaps::kHalfwayAhead : kv::TruePeakTaps::kAhead);
		}
	}
	// Too low a rate for the interpolator and the ramp: the sample-peak mode runs.
	kv::LimiterEngine engine;
	engine.initialize ();
	ASSERT_TRUE (engine.activate (2000.0));
	kv::LimiterParameters p;
	p.truePeak = true;
	engine.applyParameters (p, 2000.0);
	EXPECT_FALSE (engine.isTruePeakActive ());
	EXPECT_FALSE (kv::LimiterEngine::supportsTruePeak (2000.0));
}

} // namespace
} // namespace kvtest
