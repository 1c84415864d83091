// kv-tarvic-render for delivery, end to end with the built bundle: loudness
// and true peak against the standard's test signals, a loudness target and a
// true-peak limit met (and refused when out of reach), dither that keeps a
// quiet tone, VST 3 presets saved, read and refused, and a batch with a file
// that fails.
#include "renderfixture.h"

#include "kvhost/module.h"
#include "kvhost/plugin.h"
#include "kvhost/streams.h"
#include "plugparamids.h"

#include "public.sdk/source/vst/vstpresetfile.h"

#include <ebur128.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

using testaudio::Audio;
using testaudio::RenderTest;
using ::testing::HasSubstr;

namespace {

constexpr double kTwoPi = 6.283185307179586;

/** A sine in both channels: amplitude (linear), frequency, phase at sample 0. */
Audio sine (double amplitude, double hz, double seconds, int rate = 48000, double phase = 0.0)
{
	Audio a;
	a.sampleRate = rate;
	a.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	const auto frames = static_cast<std::int64_t> (seconds * rate);
	a.samples.resize (static_cast<size_t> (frames * 2));
	for (std::int64_t i = 0; i < frames; ++i)
		a.samples[static_cast<size_t> (2 * i)] = a.samples[static_cast<size_t> (2 * i + 1)] =
			amplitude * std::sin (kTwoPi * hz * static_cast<double> (i) / rate + phase);
	return a;
}

/** Syllables of noisy vowels (200 to 300 ms) between pauses, peaks near 'peak'. */
Audio speechLike (double seconds, double peak)
{
	Audio a;
	a.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
	const auto frames = static_cast<std::int64_t> (seconds * a.sampleRate);
	a.samples.assign (static_cast<size_t> (frames * 2), 0.0);
	std::uint32_t seed = 99;
	double low = 0.0;
	for (std::int64_t i = 0; i < frames; ++i)
	{
		const double t = static_cast<double> (i) / a.sampleRate;
		const double cycle = std::fmod (t, 0.45);
		const double syllable = cycle < 0.25 ? std::sin (kTwoPi * cycle / 0.5) : 0.0;
		seed = seed * 1664525u + 1013904223u;
		low = 0.9 * low + 0.1 * (static_cast<double> (seed >> 8) / 8388608.0 - 1.0);
		const double voice = 0.6 * std::sin (kTwoPi * 140.0 * t) + 0.3 * std::sin (kTwoPi * 420.0 * t) + 2.0 * low;
		a.samples[static_cast<size_t> (2 * i)] = a.samples[static_cast<size_t> (2 * i + 1)] =
			peak * syllable * voice / 2.0;
	}
	return a;
}

struct Measured
{
	double integrated {0.0};
	double truePeakDb {0.0};
};

/** The file as a delivery platform measures it: libebur128 on what the file holds. */
Measured measureFile (const std::string& path)
{
	Audio a;
	EXPECT_TRUE (testaudio::readFile (path, a));
	ebur128_state* st = ebur128_init (static_cast<unsigned> (a.channels), static_cast<unsigned long> (a.sampleRate),
	                                  EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
	ebur128_add_frames_double (st, a.samples.data (), static_cast<size_t> (a.frames ()));
	Measured m;
	ebur128_loudness_global (st, &m.integrated);
	double peak = 0.0;
	for (unsigned c = 0; c < static_cast<unsigned> (a.channels); ++c)
	{
		double p = 0.0;
		ebur128_true_peak (st, c, &p);
		peak = std::max (peak, p);
	}
	m.truePeakDb = 20.0 * std::log10 (peak);
	ebur128_destroy (&st);
	return m;
}

/** The level (dBFS) of the component at 'hz' in channel 0: a one-bin Fourier transform. */
double toneDb (const Audio& a, double hz)
{
	double re = 0.0, im = 0.0;
	for (std::int64_t i = 0; i < a.frames (); ++i)
	{
		const double w = kTwoPi * hz * static_cast<double> (i) / a.sampleRate;
		re += a.at (i, 0) * std::cos (w);
		im += a.at (i, 0) * std::sin (w);
	}
	const double amplitude = 2.0 * std::hypot (re, im) / static_cast<double> (a.frames ());
	return 20.0 * std::log10 (amplitude);
}

// --- Loudness and true peak ------------------------------------------------------

struct SignalCase
{
	const char* name;
	Audio (*make) ();
	double integrated; // LUFS; NAN: not checked
	double truePeak;   // dBTP
	double samplePeak; // dBFS
};

// What BS.1770 allows a true-peak meter to read at high frequencies (EBU Tech 3341's 12 kHz
// case): 0.4 dB under to 0.2 dB over.
constexpr double kUnderRead = 0.4;
constexpr double kOverRead = 0.2;

void PrintTo (const SignalCase& c, std::ostream* os) { *os << c.name; }

class StandardSignals : public RenderTest, public ::testing::WithParamInterface<SignalCase>
{
};

// Bypassed, the output is the input: both are measured and both must read the signal's values.
TEST_P (StandardSignals, ReadTheirKnownValues)
{
	const auto& c = GetParam ();
	const auto j = render ({"--bypass", put ("in.wav", c.make ()), dir.path ("out.wav")});
	for (const char* side : {"input", "output"})
	{
		const auto& m = j["loudness"][side];
		SCOPED_TRACE (side);
		if (!std::isnan (c.integrated))
		{
			EXPECT_NEAR (m["integrated_lufs"].num (), c.integrated, 0.1);
			EXPECT_NEAR (m["max_short_term_lufs"].num (), c.integrated, 0.1);
			EXPECT_NEAR (m["max_momentary_lufs"].num (), c.integrated, 0.1);
			EXPECT_NEAR (m["range_lu"].num (), 0.0, 0.1);
		}
		EXPECT_GE (m["true_peak_dbtp"].num (), c.truePeak - kUnderRead);
		EXPECT_LE (m["true_peak_dbtp"].num (), c.truePeak + kOverRead);
		EXPECT_NEAR (j[side]["peak_dbfs"].num (), c.samplePeak, 0.01);
	}
}

INSTANTIATE_TEST_SUITE_P (
	Table, StandardSignals,
	::testing::Values (
		// EBU Tech 3341: a 1 kHz sine at -23 dBFS in both channels reads -23.0 LUFS.
		SignalCase {"1 kHz at -23 dBFS", [] { return sine (std::pow (10.0, -23.0 / 20.0), 1000.0, 20.0); }, -23.0,
		            -23.0, -23.0},
		// A full-scale 997 Hz sine: its true peak is full scale.
		SignalCase {"997 Hz at full scale", [] { return sine (1.0, 997.0, 5.0); }, NAN, 0.0, 0.0},
		// A quarter of the sample rate, 45 degrees off: every sample lies 3 dB under the peaks
		// between them.
		SignalCase {"fs/4 between the samples", [] { return sine (1.0, 12000.0, 5.0, 48000, kTwoPi / 8); }, NAN, 0.0,
		            -3.01}));

TEST_F (RenderTest, InterSamplePeaksAboveTheCeilingAreReported)
{
	// The limiter holds every sample of the fs/4 sine at -6 dBFS; between them it peaks 3 dB higher.
	const std::string input = put ("in.wav", sine (1.0, 12000.0, 3.0, 48000, kTwoPi / 8));
	const auto j = render ({"--ceiling-db", "-6", input, dir.path ("out.wav")});
	EXPECT_NEAR (j["output"]["peak_dbfs"].num (), -6.0, 0.01);
	const double over = j["loudness"]["true_peak_over_ceiling_db"].num ();
	EXPECT_GE (over, 3.0 - kUnderRead);
	EXPECT_LE (over, 3.0 + kOverRead);
	EXPECT_NEAR (j["loudness"]["output"]["true_peak_dbtp"].num (), -6.0 + over, 1e-9);
	const auto text = run ({"--ceiling-db", "-6", input, dir.path ("out.wav")});
	EXPECT_THAT (text.out, HasSubstr ("inter-sample     true peak -"));
	EXPECT_THAT (text.out, HasSubstr (" dBTP, 3."));
	EXPECT_THAT (text.out, HasSubstr ("dB above the -6.0 dB ceiling"));
	EXPECT_THAT (text.out, ::testing::Not (HasSubstr ("over"))) << "a neutral heading";
}

// --- Delivery ---------------------------------------------------------------------

TEST_F (RenderTest, ALoudnessTargetAndATruePeakLimitAreMetOnAQuietMix)
{
	Audio mix = testaudio::makeProgramme (44100 * 8, 0.12);
	mix.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
	const std::string input = put ("mix.wav", mix);
	const auto j = render ({"--target-lufs", "-14", "--max-true-peak", "-1", "--save-preset", dir.path ("found.vstpreset"),
	                        input, dir.path ("out.wav")});
	// The file as a platform measures it.
	const Measured m = measureFile (dir.path ("out.wav"));
	EXPECT_NEAR (m.integrated, -14.0, 0.1);
	EXPECT_LE (m.truePeakDb, -1.0);
	EXPECT_NEAR (j["loudness"]["output"]["integrated_lufs"].num (), m.integrated, 1e-6);
	EXPECT_NEAR (j["loudness"]["output"]["true_peak_dbtp"].num (), m.truePeakDb, 1e-6);
	EXPECT_TRUE (j["delivery"]["met"].flag ());
	const double passes = j["delivery"]["render_passes"].num ();
	EXPECT_GE (passes, 1);
	EXPECT_LE (passes, 5);
	RecordProperty ("render_passes", static_cast<int> (passes));
	// The ceiling starts at the limit and is only lowered; the gain is found.
	EXPECT_LE (j["settings"]["ceiling_db"].num (), -1.0);
	EXPECT_GT (j["settings"]["gain_db"].num (), 5.0);
	EXPECT_EQ (testaudio::readInts (input).size (), testaudio::readInts (dir.path ("out.wav")).size ());

	// The preset holds the settings found.
	const auto again = render ({"--preset", dir.path ("found.vstpreset"), input, dir.path ("again.wav")});
	EXPECT_NEAR (again["settings"]["gain_db"].num (), j["settings"]["gain_db"].num (), 1e-9);
	EXPECT_NEAR (again["settings"]["ceiling_db"].num (), j["settings"]["ceiling_db"].num (), 1e-9);
	EXPECT_NEAR (again["loudness"]["output"]["integrated_lufs"].num (), m.integrated, 1e-9);
}

// Without look-ahead the limiter catches a peak only when it arrives, holding it flat at the
// ceiling: a delivery render looks ahead unless told otherwise, and every render reports such runs.
TEST_F (RenderTest, DeliveryLooksAheadUnlessToldAndHeldRunsAreReported)
{
	// Kick-like hits: a 50 Hz tone that starts loud every half second and dies down. Without
	// look-ahead the limiter meets each onset when it arrives.
	Audio hits = sine (0.5, 50.0, 6.0);
	hits.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
	for (std::int64_t i = 0; i < hits.frames (); ++i)
	{
		const double t = std::fmod (static_cast<double> (i) / hits.sampleRate, 0.5);
		for (int c = 0; c < 2; ++c)
			hits.samples[static_cast<size_t> (2 * i + c)] =
				0.5 * std::sin (kTwoPi * 50.0 * t) * (0.15 + 0.85 * std::exp (-t / 0.03));
	}
	const std::string input = put ("hits.wav", hits);
	const std::vector<std::string> goal = {"--target-lufs", "-14", "--max-true-peak", "-1"};
	auto args = [&] (std::vector<std::string> extra) {
		extra.insert (extra.end (), goal.begin (), goal.end ());
		extra.insert (extra.end (), {input, dir.path ("out.wav")});
		return extra;
	};

	const auto ahead = render (args ({"--save-preset", dir.path ("found.vstpreset")}));
	EXPECT_TRUE (ahead["settings"]["look_ahead"].flag ());
	// Found in several passes, the file is the one that its settings give on their own.
	EXPECT_GT (ahead["delivery"]["render_passes"].num (), 1);
	render ({"--preset", dir.path ("found.vstpreset"), input, dir.path ("again.wav")});
	EXPECT_EQ (testaudio::readAll (dir.path ("out.wav")), testaudio::readAll (dir.path ("again.wav")));
	EXPECT_TRUE (ahead["delivery"]["look_ahead_turned_on"].flag ());
	EXPECT_EQ (ahead["held_at_ceiling"]["runs"].num (), 0);
	const auto text = run (args ({}));
	EXPECT_THAT (text.out, HasSubstr ("look-ahead on (for delivery)"));
	EXPECT_THAT (text.out, ::testing::Not (HasSubstr ("held at ceiling")));

	// The sample-peak limiter's way (True Peak, which a delivery render turns on, ramps the gain
	// over its delay whether it looks ahead or not).
	const auto flat = render (args ({"--look-ahead=off", "--true-peak=off"}));
	EXPECT_FALSE (flat["settings"]["look_ahead"].flag ());
	EXPECT_FALSE (flat["delivery"]["look_ahead_turned_on"].flag ());
	EXPECT_GT (flat["held_at_ceiling"]["runs"].num (), 0);
	EXPECT_GE (flat["held_at_ceiling"]["longest_samples"].num (), 2);
	const auto flatText = run (args ({"--look-ahead=off", "--true-peak=off"}));
	EXPECT_THAT (flatText.out, HasSubstr ("held at ceiling  "));
	EXPECT_THAT (flatText.out, HasSubstr (" of samples held at the ceiling, the longest "));
	EXPECT_THAT (flatText.out, HasSubstr ("(--look-ahead avoids them)"));

	// A plain render reports them too; a preset's look-ahead stands as the preset says.
	EXPECT_GT (render ({"--gain-db", "20", "--ceiling-db", "-6", input, dir.path ("plain.wav")})["held_at_ceiling"]["runs"].num (), 0);
	ASSERT_EQ (run ({"--save-preset", dir.path ("off.vstpreset")}).status, 0);
	EXPECT_FALSE (render (args ({"--preset", dir.path ("off.vstpreset")}))["settings"]["look_ahead"].flag ());
}

// A true-peak limit turns True Peak on: the limiter holds the peaks between the samples at the
// ceiling, which stays at the limit, and only the gain is searched, in one measured pass and
// the one that is kept. Told off (by the command line or a preset), the ceiling is searched.
TEST_F (RenderTest, DeliveryHoldsTheTruePeakAtTheLimitAndSearchesOnlyTheGain)
{
	Audio mix = testaudio::makeProgramme (44100 * 8, 0.12);
	mix.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
	const std::string input = put ("mix.wav", mix);
	auto args = [&] (std::vector<std::string> extra) {
		extra.insert (extra.end (), {"--target-lufs", "-14", "--max-true-peak", "-1", input, dir.path ("out.wav")});
		return extra;
	};

	const auto held = render (args ({}));
	const Measured m = measureFile (dir.path ("out.wav"));
	EXPECT_NEAR (m.integrated, -14.0, 0.1);
	EXPECT_LE (m.truePeakDb, -1.0);
	EXPECT_TRUE (held["settings"]["true_peak"].flag ());
	EXPECT_TRUE (held["delivery"]["true_peak_turned_on"].flag ());
	EXPECT_TRUE (held["delivery"]["true_peak_held"].flag ());
	EXPECT_FALSE (held["delivery"]["ceiling_searched"].flag ());
	EXPECT_NEAR (held["settings"]["ceiling_db"].num (), -1.0, 0.0021) << "the ceiling at the limit";
	EXPECT_LE (held["delivery"]["trial_passes"].num (), 2);
	EXPECT_EQ (held["delivery"]["render_passes"].num (), held["delivery"]["trial_passes"].num () + 1);
	RecordProperty ("held_render_passes", static_cast<int> (held["delivery"]["render_passes"].num ()));
	const auto text = run (args ({}));
	EXPECT_THAT (text.out, HasSubstr ("true peak at most -1.0 dBTP (held at the ceiling by True Peak), in "));
	EXPECT_THAT (text.out, HasSubstr ("look-ahead on (for delivery), true peak on (for delivery), bypass off"));
	EXPECT_THAT (text.out, HasSubstr (" ceiling: True Peak on, the limiter holds the\n"));

	// A target that the input reaches without touching the limiter: no trial at all, the one
	// pass is the file.
	const auto quiet = render ({"--target-lufs", "-30", "--max-true-peak", "-1", input, dir.path ("quiet.wav")});
	EXPECT_EQ (quiet["delivery"]["render_passes"].num (), 1);
	EXPECT_EQ (quiet["delivery"]["trial_passes"].num (), 0);
	EXPECT_NEAR (measureFile (dir.path ("quiet.wav")).integrated, -30.0, 0.1);

	// Told off: the old way, the ceiling lowered until the true peak fits under the limit.
	const auto searched = render (args ({"--true-peak=off"}));
	EXPECT_LE (measureFile (dir.path ("out.wav")).truePeakDb, -1.0);
	EXPECT_FALSE (searched["settings"]["true_peak"].flag ());
	EXPECT_FALSE (searched["delivery"]["true_peak_turned_on"].flag ());
	EXPECT_TRUE (searched["delivery"]["ceiling_searched"].flag ());
	EXPECT_LE (searched["settings"]["ceiling_db"].num (), -1.0) << "started at the limit, lowered as needed";
	EXPECT_THAT (run (args ({"--true-peak=off"})).out,
	             HasSubstr ("true peak off, bypass off"));

	// A preset stands as it says (one saved with True Peak off), unless the command line says otherwise.
	ASSERT_EQ (run ({"--save-preset", dir.path ("off.vstpreset")}).status, 0);
	const auto preset = render (args ({"--preset", dir.path ("off.vstpreset")}));
	EXPECT_FALSE (preset["settings"]["true_peak"].flag ());
	EXPECT_TRUE (preset["delivery"]["ceiling_searched"].flag ());
	const auto told = render (args ({"--preset", dir.path ("off.vstpreset"), "--true-peak"}));
	EXPECT_TRUE (told["settings"]["true_peak"].flag ());
	EXPECT_FALSE (told["delivery"]["true_peak_turned_on"].flag ()) << "on by the command line, not for delivery";
	EXPECT_TRUE (told["delivery"]["true_peak_held"].flag ());
}

TEST_F (RenderTest, AnUnreachableTargetFailsAndWritesNothing)
{
	const std::string input = put ("speech.wav", speechLike (6.0, 0.5));
	const auto r = run ({"--target-lufs", "-2", "--max-true-peak", "-1", input, dir.path ("out.wav")});
	EXPECT_EQ (r.status, 1);
	EXPECT_THAT (r.err, HasSubstr ("kv-tarvic-render: cannot reach -2.0 LUFS: at the largest gain (+20.0 dB)"));
	EXPECT_EQ (r.out, "");
	EXPECT_THAT (dir.list (), ::testing::ElementsAre ("speech.wav"));
}

// --- Dither ---------------------------------------------------------------------------

TEST_F (RenderTest, AQuietToneSurvivesA16BitRenderThatRepeatsItself)
{
	const std::string input = put ("tone.wav", sine (std::pow (10.0, -100.0 / 20.0), 1000.0, 2.0));
	const auto j = render ({"--bits", "16", input, dir.path ("a.wav")});
	EXPECT_EQ (j["dither"]["kind"].str (), "tpdf");
	EXPECT_EQ (j["dither"]["bits"].num (), 16);
	render ({"--bits", "16", input, dir.path ("b.wav")});
	EXPECT_EQ (testaudio::readAll (dir.path ("a.wav")), testaudio::readAll (dir.path ("b.wav")))
		<< "the same input gives the same file";

	const Audio out = load ("a.wav");
	ASSERT_EQ (out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
	// The tone at its level, a third of a step: in the spectrum, not lost and not squared off.
	EXPECT_NEAR (toneDb (out, 1000.0), -100.0, 1.0);
	EXPECT_LT (toneDb (out, 3000.0), -120.0) << "no square-wave harmonics";
	double sum = 0.0;
	for (std::int64_t i = 0; i < out.frames (); ++i)
		sum += out.at (i, 0);
	EXPECT_LT (std::fabs (sum / static_cast<double> (out.frames ())) * 32768.0, 0.05) << "no offset";

	// Without dither the tone is rounded away.
	render ({"--dither", "none", "--bits", "16", input, dir.path ("plain.wav")});
	EXPECT_LT (toneDb (load ("plain.wav"), 1000.0), -110.0);
}

// --- Presets ------------------------------------------------------------------------------

const char* const kClassId = "72A7DA3A014844A892094317BEC17ADE"; // kv Tarvic's processor, as hosts write it

using Bytes = std::string;

void le (Bytes& out, std::uint64_t v, int bytes)
{
	for (int i = 0; i < bytes; ++i)
		out += static_cast<char> (v >> (8 * i));
}

Bytes f64 (double v)
{
	std::uint64_t bits;
	std::memcpy (&bits, &v, 8);
	Bytes out;
	le (out, bits, 8);
	return out;
}

/** The plug-in's 44-byte state: header word, release, ceiling, gain (normalized), soft knee,
    look-ahead, bypass. */
Bytes state (double release, double ceiling, double gain, int knee, int lookAhead, int bypass)
{
	Bytes out;
	le (out, 0, 8);
	out += f64 (release) + f64 (ceiling) + f64 (gain);
	le (out, static_cast<std::uint32_t> (knee), 4);
	le (out, static_cast<std::uint32_t> (lookAhead), 4);
	le (out, static_cast<std::uint32_t> (bypass), 4);
	return out;
}

/** A preset file from the format's description: header, chunks in the order given, list. */
Bytes presetFile (const std::vector<std::pair<std::string, Bytes>>& chunks, const std::string& classId = kClassId)
{
	Bytes data, list;
	for (const auto& [id, body] : chunks)
	{
		list += id;
		le (list, 48 + data.size (), 8);
		le (list, body.size (), 8);
		data += body;
	}
	Bytes out = "VST3";
	le (out, 1, 4);
	out += classId;
	le (out, 48 + data.size (), 8);
	out += data + "List";
	le (out, chunks.size (), 4);
	return out + list;
}

void writeBytes (const std::string& path, const Bytes& bytes) { std::ofstream (path, std::ios::binary) << bytes; }

std::vector<std::string> entries (const std::string& folder)
{
	std::vector<std::string> names;
	if (DIR* d = ::opendir (folder.c_str ()))
	{
		while (dirent* e = ::readdir (d))
			if (std::strcmp (e->d_name, ".") != 0 && std::strcmp (e->d_name, "..") != 0)
				names.push_back (e->d_name);
		::closedir (d);
	}
	return names;
}

TEST_F (RenderTest, SavedSettingsHaveThePresetLayoutAndComeBack)
{
	const auto saved = run ({"--gain-db", "4", "--ceiling-db", "-3", "--release-ms", "200", "--soft-knee", "--look-ahead",
	                         "--save-preset", dir.path ("mine.vstpreset")});
	ASSERT_EQ (saved.status, 0) << saved.err;
	EXPECT_THAT (saved.out, HasSubstr ("settings saved to " + dir.path ("mine.vstpreset")));

	// What hosts read: the header with kv Tarvic's class ID, the state at byte 48, the list.
	const Bytes file = testaudio::readAll (dir.path ("mine.vstpreset"));
	Bytes expected = "VST3";
	le (expected, 1, 4);
	expected += kClassId;
	le (expected, 92, 8);
	ASSERT_EQ (file.size (), 120u);
	EXPECT_EQ (file.substr (0, 48), expected);
	Bytes list = "List";
	le (list, 1, 4);
	list += "Comp";
	le (list, 48, 8);
	le (list, 44, 8);
	EXPECT_EQ (file.substr (92), list);
	const Bytes comp = file.substr (48, 44);
	EXPECT_EQ (comp.substr (0, 8), Bytes (8, '\0'));
	EXPECT_EQ (comp.substr (16, 8), f64 (0.75)) << "ceiling -3 dB of -12..0";
	EXPECT_EQ (comp.substr (24, 8), f64 (0.6)) << "gain +4 dB of -20..20";
	EXPECT_EQ (comp.substr (32), Bytes ("\1\0\0\0\1\0\0\0\0\0\0\0", 12)) << "soft knee, look-ahead, no bypass";

	const auto j = render ({"--preset", dir.path ("mine.vstpreset"), put ("in.wav", testaudio::makeProgramme (4000, 0.5)),
	                        dir.path ("out.wav")});
	EXPECT_NEAR (j["settings"]["gain_db"].num (), 4.0, 1e-9);
	EXPECT_NEAR (j["settings"]["ceiling_db"].num (), -3.0, 1e-9);
	EXPECT_NEAR (j["settings"]["release_ms"].num (), 200.0, 1e-9);
	EXPECT_TRUE (j["settings"]["soft_knee"].flag ());
	EXPECT_TRUE (j["settings"]["look_ahead"].flag ());
	EXPECT_EQ (j["preset"].str (), dir.path ("mine.vstpreset"));

	// Flags override what the preset holds.
	const auto over = render ({"--preset", dir.path ("mine.vstpreset"), "--ceiling-db", "-1", "--soft-knee=off",
	                           dir.path ("in.wav"), dir.path ("out.wav")});
	EXPECT_NEAR (over["settings"]["ceiling_db"].num (), -1.0, 1e-9);
	EXPECT_FALSE (over["settings"]["soft_knee"].flag ());
	EXPECT_NEAR (over["settings"]["gain_db"].num (), 4.0, 1e-9);
}

TEST_F (RenderTest, APresetBuiltFromTheFormatIsReadByNameFromTheUsersFolder)
{
	// As a host may write it: meta data first, the controller's (empty) state after ours.
	const Bytes info = "<?xml version=\"1.0\"?><MetaInfo/>";
	const std::string folder = dir.path ("home/.vst3/presets/Kelvora Soft/kv Tarvic");
	ASSERT_EQ (std::system (("mkdir -p '" + folder + "'").c_str ()), 0);
	writeBytes (folder + "/Built.vstpreset",
	            presetFile ({{"Info", info}, {"Comp", state (0.25, 0.5, 0.625, 1, 0, 0)}, {"Cont", ""}}));
	const std::string input = put ("in.wav", testaudio::makeProgramme (4000, 0.5));
	const auto j = render ({"--preset", "Built", input, dir.path ("out.wav")}, "HOME=" + testaudio::shellQuote (dir.path ("home")));
	EXPECT_NEAR (j["settings"]["release_ms"].num (), 50.0 * std::pow (100.0, 0.25), 1e-6);
	EXPECT_NEAR (j["settings"]["ceiling_db"].num (), -6.0, 1e-9);
	EXPECT_NEAR (j["settings"]["gain_db"].num (), 5.0, 1e-9);
	EXPECT_TRUE (j["settings"]["soft_knee"].flag ());
	EXPECT_FALSE (j["settings"]["look_ahead"].flag ());

	const auto missing = run ({"--preset", "Nope", input, dir.path ("out2.wav")}, "HOME=" + testaudio::shellQuote (dir.path ("home")));
	EXPECT_EQ (missing.status, 1);
	EXPECT_THAT (missing.err, HasSubstr ("no preset 'Nope' (looked for Nope.vstpreset in " + folder));
	ASSERT_EQ (std::system (("rm -rf '" + dir.path ("home") + "'").c_str ()), 0);
}

// The SDK's own reader and writer of preset files, which hosts build on, against the renderer's.
TEST_F (RenderTest, TheSdksPresetCodeAndTheRendererReadEachOthersFiles)
{
	using namespace Steinberg;
	using namespace Steinberg::Vst;
	std::string error;
	auto module = kvhost::Module::open (KV_BUNDLE_PATH, error);
	ASSERT_TRUE (module) << error;
	auto plugin = kvhost::PluginInstance::create (module, error);
	ASSERT_TRUE (plugin) << error;
	const FUID classId = FUID::fromTUID (module->findCategory (kVstAudioEffectClass)->info.cid);

	// Saved by the renderer, loaded by the SDK into the plug-in as a host loads it.
	const auto saved = run ({"--gain-db", "4", "--ceiling-db", "-3", "--look-ahead", "--save-preset", dir.path ("r.vstpreset")});
	ASSERT_EQ (saved.status, 0) << saved.err;
	const Bytes file = testaudio::readAll (dir.path ("r.vstpreset"));
	kvhost::ByteStream fromRenderer (std::vector<std::uint8_t> (file.begin (), file.end ()));
	ASSERT_TRUE (PresetFile::loadPreset (&fromRenderer, classId, plugin->component (), plugin->controller ()));
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (kGainId), 0.6, 1e-12);
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (kPeakCeilingId), 0.75, 1e-12);
	EXPECT_EQ (plugin->controller ()->getParamNormalized (kLookAheadId), 1.0);

	// Written by the SDK from the plug-in's state, read by the renderer.
	kvhost::ByteStream state (std::vector<std::uint8_t> (file.begin () + 48, file.begin () + 92));
	ASSERT_EQ (plugin->component ()->setState (&state), kResultOk);
	kvhost::ByteStream bySdk;
	ASSERT_TRUE (PresetFile::savePreset (&bySdk, classId, plugin->component ()));
	writeBytes (dir.path ("s.vstpreset"), Bytes (bySdk.bytes ().begin (), bySdk.bytes ().end ()));
	EXPECT_EQ (testaudio::readAll (dir.path ("s.vstpreset")), file) << "the same bytes for the same state";
	const auto j = render ({"--preset", dir.path ("s.vstpreset"), put ("in.wav", testaudio::makeProgramme (2000, 0.5)),
	                        dir.path ("out.wav")});
	EXPECT_NEAR (j["settings"]["gain_db"].num (), 4.0, 1e-9);
	EXPECT_NEAR (j["settings"]["ceiling_db"].num (), -3.0, 1e-9);
	EXPECT_TRUE (j["settings"]["look_ahead"].flag ());
}

struct RefusedPreset
{
	const char* name;
	Bytes (*make) ();
	const char* message;
};

void PrintTo (const RefusedPreset& c, std::ostream* os) { *os << c.name; }

class RefusedPresets : public RenderTest, public ::testing::WithParamInterface<RefusedPreset>
{
};

TEST_P (RefusedPresets, SayWhyAndRenderNothing)
{
	writeBytes (dir.path ("p.vstpreset"), GetParam ().make ());
	const std::string input = put ("in.wav", testaudio::makeProgramme (2000, 0.5));
	const auto r = run ({"--preset", dir.path ("p.vstpreset"), input, dir.path ("out.wav")});
	EXPECT_EQ (r.status, 1);
	EXPECT_THAT (r.err, HasSubstr ("the preset '" + dir.path ("p.vstpreset") + "' "));
	EXPECT_THAT (r.err, HasSubstr (GetParam ().message));
	EXPECT_THAT (dir.list (), ::testing::UnorderedElementsAre ("in.wav", "p.vstpreset"));
}

INSTANTIATE_TEST_SUITE_P (
	Table, RefusedPresets,
	::testing::Values (
		RefusedPreset {"another plug-in's",
		               [] { return presetFile ({{"Comp", state (0.5, 0.5, 0.5, 0, 0, 0)}}, "0123456789ABCDEF0123456789ABCDEF"); },
		               "is for another plug-in (class ID 0123456789ABCDEF0123456789ABCDEF; kv Tarvic's is " },
		RefusedPreset {"a short state", [] { return presetFile ({{"Comp", state (0.5, 0.5, 0.5, 0, 0, 0).substr (0, 43)}}); },
		               "holds a component state of 43 bytes that the plug-in refused it (kv Tarvic's state has 44 bytes: "
		               "the preset is damaged)"},
		RefusedPreset {"cut short", [] { return presetFile ({{"Comp", state (0.5, 0.5, 0.5, 0, 0, 0)}}).substr (0, 100); },
		               "is damaged: its chunk list has 1 entries where the file has room for 0"},
		RefusedPreset {"not a preset", [] { return Bytes ("RIFF....WAVE"); }, "is not a VST 3 preset"}));

// --- Batches -------------------------------------------------------------------------------

TEST_F (RenderTest, ABatchRendersWhatItCanAndReportsTheRest)
{
	const std::string a = put ("a.wav", testaudio::makeProgramme (30000, 0.9));
	writeBytes (dir.path ("bad.wav"), "this is not audio\n");
	Audio flac = testaudio::makeProgramme (20000, 0.9);
	flac.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
	const std::string c = put ("c.flac", flac);
	const std::string out = dir.path ("out");

	const auto r = run ({"-j", "2", "--output-dir", out, "--suffix", "-limited", a, dir.path ("bad.wav"), c});
	EXPECT_EQ (r.status, 1);
	EXPECT_EQ (std::count (r.err.begin (), r.err.end (), '\n'), 1) << r.err;
	EXPECT_THAT (r.err, ::testing::StartsWith ("kv-tarvic-render: " + dir.path ("bad.wav") + ": "));
	EXPECT_THAT (r.err, HasSubstr ("is not an audio file that can be read"));
	EXPECT_THAT (r.out, HasSubstr ("3 files into " + out + ", 2 rendered, 1 failed (2 at a time)"));
	EXPECT_THAT (r.out, HasSubstr ("failed: "));
	EXPECT_THAT (entries (out), ::testing::UnorderedElementsAre ("a-limited.wav", "c-limited.flac"))
		<< "two outputs and no temporaries";
	Audio back;
	EXPECT_TRUE (testaudio::readFile (out + "/a-limited.wav", back));
	EXPECT_EQ (back.frames (), 30000);
	EXPECT_TRUE (testaudio::readFile (out + "/c-limited.flac", back));
	EXPECT_EQ (back.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
	EXPECT_FALSE (testaudio::exists (out + "/bad-limited.wav"));

	// The same as one JSON array, the failed file with its error.
	const auto j = run ({"--json", "--output-dir", out, "--suffix", "-limited", a, dir.path ("bad.wav"), c});
	EXPECT_EQ (j.status, 1);
	const auto list = minijson::parse (j.out);
	ASSERT_EQ (list.items.size (), 3u);
	EXPECT_EQ (list.items[0]["output"]["path"].str (), out + "/a-limited.wav");
	EXPECT_THAT (list.items[1]["error"].str (), HasSubstr ("is not an audio file"));
	EXPECT_LT (list.items[2]["loudness"]["output"]["integrated_lufs"].num (), 0.0);
	ASSERT_EQ (std::system (("rm -rf '" + out + "'").c_str ()), 0);
}

// Renders on several threads make their temporaries while a signal may come: none is left.
TEST_F (RenderTest, AnInterruptedBatchLeavesNoTemporaries)
{
	std::vector<std::string> inputs;
	for (const char* name : {"a.wav", "b.wav", "c.wav"})
		inputs.push_back (put (name, testaudio::makeProgramme (44100 * 30, 0.5)));
	const std::string out = dir.path ("out");
	std::vector<std::string> args = {"--quiet", "-j", "3", "--block-size", "1", "--plugin", KV_BUNDLE_PATH, "--output-dir", out};
	args.insert (args.end (), inputs.begin (), inputs.end ());
	// Stopped once every render is writing.
	const auto r = testaudio::interruptWhen (testaudio::kProgram, args, [&] { return entries (out).size () == 3; });
	ASSERT_TRUE (r.caught) << "the renders finished before they could be interrupted";
	EXPECT_TRUE (WIFSIGNALED (r.status) && WTERMSIG (r.status) == SIGTERM);
	EXPECT_THAT (entries (out), ::testing::IsEmpty ());
	::rmdir (out.c_str ());
}

} // namespace

