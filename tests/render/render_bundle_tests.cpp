// kv-tarvic-render end to end: the built program with the built bundle, on
// small files made here. Alignment against a bypassed render, the ceiling
// held, the summary's figures, refusals with the plug-in's own ranges, no
// output left behind after an error or a signal, format round trips.
#include "audiotestfiles.h"
#include "minijson.h"
#include "programrunner.h"
#include "renderfixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

using testaudio::Audio;
using testaudio::ScratchDir;
using testaudio::kProgram;
using testaudio::RenderTest;
using ::testing::HasSubstr;

namespace {

/** The lag (in -range..range) at which 'b' matches 'a' best, by the sum of squared differences. */
int bestLag (const Audio& a, const Audio& b, int range)
{
	// Each candidate lag is scored by the sum of squared differences, and the first lag with the
	// smallest score wins. The scan runs from -range upward and replaces the best only on a
	// strictly smaller error, so a tie keeps the most negative lag.
	int best = 0;
	double bestError = INFINITY;
	for (int lag = -range; lag <= range; ++lag)
	{
		double error = 0.0;
		// Only frames range..frames-range are compared, so that i + lag stays inside b for every
		// lag. This needs a to have more than 2 * range frames and b at least as many frames as a.
		// For example, with range 300 and 17640 frames (0.4 s at 44100 Hz), frames 300 to 17339
		// are compared.
		for (std::int64_t i = range; i < a.frames () - range; ++i)
			for (int c = 0; c < a.channels; ++c)
			{
				// If b is a delayed by L frames, then b.at (i + L) equals a.at (i), so a positive
				// result means b runs late.
				const double d = a.at (i, c) - b.at (i + lag, c);
				error += d * d;
			}
		if (error < bestError)
		{
			bestError = error;
			best = lag;
		}
	}
	return best;
}

// --- Alignment ------------------------------------------------------------

struct AlignCase
{
	// The sample rate of the generated input.
	int rate;
	// When true, --look-ahead is added to both renders.
	bool lookAhead;
	// Passed as --block-size, from one frame up to 16384.
	int block;
};

// gtest prints this in place of the raw bytes when it names a failing case.
void PrintTo (const AlignCase& c, std::ostream* os)
{
	*os << c.rate << " Hz, look-ahead " << (c.lookAhead ? "on" : "off") << ", blocks of " << c.block;
}

// Adds an AlignCase parameter to RenderTest, which supplies put, render, load and dir.
class Alignment : public RenderTest, public ::testing::WithParamInterface<AlignCase>
{
};

/** Loud noise bursts (0.05 s, peaks near 0.9) between quiet sines (0.15 s, 0.2). */
Audio makeBursts (int rate, double seconds)
{
	Audio a;
	a.sampleRate = rate;
	// Truncated toward zero. At 44100 Hz, 0.4 s gives 17640 frames, stored as 35280 interleaved
	// stereo samples.
	const auto frames = static_cast<std::int64_t> (seconds * rate);
	a.samples.resize (static_cast<size_t> (frames * 2));
	// A fixed seed makes the material the same on every run, so the limited and bypassed renders
	// and any rerun see identical input.
	std::uint32_t seed = 777;
	for (std::int64_t i = 0; i < frames; ++i)
	{
		const double t = static_cast<double> (i) / rate;
		// The first 0.05 s of every 0.2 s is a burst. Over 0.4 s that gives bursts at 0–0.05 s and
		// 0.2–0.25 s, with quiet stretches at 0.05–0.2 s and 0.25–0.4 s.
		const bool burst = std::fmod (t, 0.2) < 0.05;
		for (int c = 0; c < 2; ++c)
		{
			// The generator is stepped once per sample, so the two channels get different noise.
			seed = seed * 1664525u + 1013904223u;
			// seed >> 8 keeps 24 bits (0 to 16777215). Dividing by 8388608 maps this to 0 up to
			// just under 2, and subtracting 1 gives roughly -1 to 1.
			const double noise = static_cast<double> (seed >> 8) / 8388608.0 - 1.0;
			// Quiet frames hold a 300 Hz sine in channel 0 and a 500 Hz sine in channel 1, both at
			// 0.2.
			a.samples[static_cast<size_t> (i * 2 + c)] =
				burst ? 0.9 * noise : 0.2 * std::sin (6.283185307179586 * (300.0 + 200.0 * c) * t);
		}
	}
	return a;
}

// Material that limits hard in the bursts, so that a wrong compensation cannot hide: the
// limited render lines up with the bypassed one (the input) at lag 0, and where the limiter
// has let go again (late in each quiet stretch) the two hold the same samples.
TEST_P (Alignment, LimitedRenderLinesUpWithTheBypassedRender)
{
	const auto& c = GetParam ();
	const Audio in = makeBursts (c.rate, 0.4);
	const std::string input = put ("in.wav", in);
	// The flags are shared, so the two renders differ only in --bypass. Both put their paths last.
	std::vector<std::string> args = {"--block-size", std::to_string (c.block), "--ceiling-db", "-6",
	                                 "--release-ms", "50"};
	if (c.lookAhead)
		args.push_back ("--look-ahead");
	auto limited = args;
	limited.insert (limited.end (), {input, dir.path ("limited.wav")});
	auto bypassed = args;
	bypassed.insert (bypassed.end (), {"--bypass", input, dir.path ("bypassed.wav")});
	// Only the limited render's summary is kept. The bypassed render is checked through its file.
	const auto j = render (limited);
	render (bypassed);

	const Audio a = load ("limited.wav");
	const Audio b = load ("bypassed.wav");
	ASSERT_EQ (a.frames (), in.frames ());
	ASSERT_EQ (b.frames (), in.frames ());
	// The comparison is with the input as re-read from disk, so any conversion made when writing
	// in.wav applies to both sides.
	EXPECT_EQ (b.samples, load ("in.wav").samples) << "a bypassed render is the input";
	// Unless the limiter reduces the bursts by more than 3 dB, a lag of 0 would prove nothing.
	EXPECT_GT (j["gain_reduction"]["max_db"].num (), 3.0) << "the bursts must be limited";
	// Lags up to 300 frames either way are searched.
	EXPECT_EQ (bestLag (a, b, 300), 0);
	// The windows 0.15–0.19 s and 0.35–0.39 s lie 100 ms or more after each burst ends. That is
	// twice the 50 ms release, so the gain should be back to unity there.
	for (double start : {0.15, 0.35})
	{
		// At 48000 Hz the first window covers frames 7200 to 9119.
		const auto first = static_cast<std::int64_t> (start * c.rate);
		const auto last = static_cast<std::int64_t> ((start + 0.04) * c.rate);
		for (std::int64_t i = first; i < last; ++i)
			for (int ch = 0; ch < 2; ++ch)
				ASSERT_NEAR (a.at (i, ch), b.at (i, ch), 1e-6) << "frame " << i << " channel " << ch;
	}
	// The expected latency depends only on the sample rate in this table, not on look-ahead or
	// block size. The rate 96000 is the only one that falls through to 479.
	EXPECT_EQ (j["processing"]["latency_samples"].num (), c.rate == 44100 ? 220 : c.rate == 48000 ? 239 : 479);
}

// The cases cover blocks of a single frame and of 16384, and look-ahead both on and off at
// different rates.
INSTANTIATE_TEST_SUITE_P (Table, Alignment,
                          ::testing::Values (AlignCase {44100, false, 512}, AlignCase {44100, true, 512},
                                             AlignCase {48000, false, 64}, AlignCase {96000, true, 1000},
                                             AlignCase {44100, false, 1}, AlignCase {48000, true, 16384}));

// A step from 0.5 to 2.0 with the ceiling at 0 dB: with look-ahead off, the first sample of
// the jump leaves at the ceiling, in its own place.
TEST_F (RenderTest, AStepLeavesAtTheCeilingInItsOwnPlace)
{
	Audio in;
	// There are 6000 stereo frames at 0.5. From index 2 * 4000, which is frame 4000, every sample
	// is 2.0.
	in.samples.assign (2 * 6000, 0.5);
	for (size_t i = 2 * 4000; i < in.samples.size (); ++i)
		in.samples[i] = 2.0;
	// Double samples keep 2.0 beyond full scale in the stored file.
	in.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
	render ({"--ceiling-db", "0", put ("in.wav", in), dir.path ("out.wav")});
	const Audio out = load ("out.wav");
	// A 0 dB ceiling is 1.0 in linear terms. Frame 3999 passes untouched, and the jump is clipped
	// to 1.0 at frame 4000 itself, so nothing shifts or ramps early.
	EXPECT_NEAR (out.at (3999, 0), 0.5, 1e-9);
	EXPECT_NEAR (out.at (4000, 0), 1.0, 1e-9);
	EXPECT_NEAR (out.at (4000, 1), 1.0, 1e-9);
	EXPECT_NEAR (out.at (5999, 0), 1.0, 1e-9);
}

// --- Ceiling and figures ------------------------------------------------------

struct CeilingCase
{
	double ceilingDb;
	double gainDb;
	bool lookAhead;
	// Passed verbatim to --sample-size ("32" or "64"), and it also picks the tolerance.
	const char* sampleSize;
};

void PrintTo (const CeilingCase& c, std::ostream* os)
{
	*os << "ceiling " << c.ceilingDb << " dB, gain " << c.gainDb << " dB, look-ahead " << (c.lookAhead ? "on" : "off")
	    << ", " << c.sampleSize << "-bit";
}

// Adds a CeilingCase parameter to RenderTest.
class Ceiling : public RenderTest, public ::testing::WithParamInterface<CeilingCase>
{
};

TEST_P (Ceiling, HardKneeHoldsEveryOutputSampleUnderIt)
{
	const auto& c = GetParam ();
	Audio in = testaudio::makeProgramme (44100 / 2, 1.0);
	std::vector<std::string> args = {"--ceiling-db", std::to_string (c.ceilingDb), "--gain-db", std::to_string (c.gainDb),
	                                 "--sample-size", c.sampleSize, put ("in.wav", in), dir.path ("out.wav")};
	if (c.lookAhead)
		args.insert (args.begin (), "--look-ahead");
	const auto j = render (args);
	const Audio out = load ("out.wav");
	// Converts dB to linear, so -6 dB becomes 10^(-0.3), about 0.501.
	const double ceiling = std::pow (10.0, c.ceilingDb / 20.0);
	// A relative tolerance lets the peak exceed the ceiling by a part in a million with 32-bit
	// processing and by a part in 10^12 with 64-bit processing.
	const double tolerance = std::string (c.sampleSize) == "32" ? 1e-6 : 1e-12;
	double peak = 0.0;
	for (double v : out.samples)
		peak = std::max (peak, std::fabs (v));
	EXPECT_LE (peak, ceiling * (1.0 + tolerance));
	// The measured peak must also come within 1% of the ceiling, so a limiter that merely
	// attenuates everything fails.
	EXPECT_GT (peak, ceiling * 0.99) << "the limiter should drive the loud parts to the ceiling";
	EXPECT_LE (j["output"]["peak_dbfs"].num (), c.ceilingDb + 1e-5);
	// The gain pushes the loud parts above the ceiling by about gain minus ceiling. With a -6 dB
	// ceiling and +6 dB gain, the largest reduction must exceed 11 dB.
	EXPECT_GT (j["gain_reduction"]["max_db"].num (), c.gainDb - c.ceilingDb - 1.0);
	EXPECT_GT (j["limiting"]["seconds"].num (), 0.0);
	EXPECT_EQ (j["reported"]["Above"]["max"].num (), 1.0);
	// With a 0 dB ceiling the output may sit exactly at full scale, so this check is skipped.
	if (c.ceilingDb < 0.0)
	{
		EXPECT_EQ (j["reported"]["OverOut"]["max"].num (), 0.0) << "nothing passes 0 dBFS at the output";
	}
}

INSTANTIATE_TEST_SUITE_P (Table, Ceiling,
                          ::testing::Values (CeilingCase {-6.0, 6.0, false, "64"}, CeilingCase {-6.0, 6.0, true, "64"},
                                             CeilingCase {-0.5, 12.0, false, "32"}, CeilingCase {-12.0, 0.0, true, "32"},
                                             CeilingCase {0.0, 20.0, false, "64"}));

// The report's figures against the files: peaks, and the largest reduction recomputed from
// the input and output files with the documented definition.
TEST_F (RenderTest, SummaryFiguresMatchTheFiles)
{
	Audio in = testaudio::makeProgramme (44100, 0.8);
	in.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
	const auto j = render ({"--gain-db", "3", "--ceiling-db", "-3", "--soft-knee", put ("in.wav", in), dir.path ("out.wav")});
	Audio out = load ("out.wav");
	double inPeak = 0.0, outPeak = 0.0, reduction = 0.0;
	// A +3 dB gain is about 1.413 in linear terms.
	const double g = std::pow (10.0, 3.0 / 20.0);
	for (std::int64_t i = 0; i < in.frames (); ++i)
	{
		// For each frame the louder input channel is used, and the reduction is measured on that
		// same channel of the output.
		const int loud = std::fabs (in.at (i, 0)) >= std::fabs (in.at (i, 1)) ? 0 : 1;
		const double x = std::fabs (in.at (i, loud));
		inPeak = std::max (inPeak, x);
		outPeak = std::max ({outPeak, std::fabs (out.at (i, 0)), std::fabs (out.at (i, 1))});
		// Frames where the amplified input is at or below 0.001 are skipped, as are frames with a
		// zero output, so the logarithm never divides by zero. For example, x = 0.9 becomes 1.271
		// after gain; if the output there is 0.708, the reduction is 20·log10(1.796), about 5.1
		// dB.
		if (x * g > 0.001 && out.at (i, loud) != 0.0)
			reduction = std::max (reduction, 20.0 * std::log10 (x * g / std::fabs (out.at (i, loud))));
	}
	EXPECT_NEAR (j["input"]["peak_dbfs"].num (), 20.0 * std::log10 (inPeak), 1e-9);
	EXPECT_NEAR (j["output"]["peak_dbfs"].num (), 20.0 * std::log10 (outPeak), 1e-9);
	EXPECT_NEAR (j["gain_reduction"]["max_db"].num (), reduction, 1e-6);
	EXPECT_TRUE (j["settings"]["soft_knee"].flag ());
	EXPECT_NEAR (j["settings"]["gain_db"].num (), 3.0, 1e-9);
	EXPECT_NEAR (j["settings"]["ceiling_db"].num (), -3.0, 1e-9);
	// No --release-ms was given, so the summary must show 500 ms.
	EXPECT_NEAR (j["settings"]["release_ms"].num (), 500.0, 1e-9);
	EXPECT_EQ (j["processing"]["sample_bits"].num (), 64);
	EXPECT_GT (j["reported"]["VuIn"]["max"].num (), 0.9);
	EXPECT_GE (j["reported"]["VuIn"]["max"].num (), j["reported"]["VuIn"]["last"].num ());
	const double percent = j["limiting"]["percent"].num ();
	EXPECT_GT (percent, 0.0);
	EXPECT_LE (percent, 100.0);
	// The percentage must equal seconds limited over seconds processed, times 100.
	EXPECT_NEAR (j["limiting"]["seconds"].num () / j["limiting"]["processed_seconds"].num () * 100.0, percent, 1e-9);
}

TEST_F (RenderTest, ReleaseIsConvertedThroughTheControllersExponentialMapping)
{
	const auto j = render ({"--release-ms", "1000", put ("in.wav", testaudio::makeProgramme (2000, 0.5)),
	                        dir.path ("out.wav")});
	// 1000 ms must come back exactly after the round trip through the controller.
	EXPECT_NEAR (j["settings"]["release_ms"].num (), 1000.0, 1e-9);
}

TEST_F (RenderTest, TextSummaryAndPlot)
{
	const auto r = run ({"--plot", dir.path ("p.png"), put ("in.wav", testaudio::makeProgramme (5000, 0.9)),
	                     dir.path ("out.wav")});
	ASSERT_EQ (r.status, 0) << r.err;
	EXPECT_THAT (r.out, HasSubstr ("kv Tarvic"));
	EXPECT_THAT (r.out, HasSubstr ("latency 220 samples"));
	EXPECT_THAT (r.out, HasSubstr ("plot             " + dir.path ("p.png")));
	// A PNG file starts with one byte followed by the letters "PNG".
	EXPECT_EQ (testaudio::readAll (dir.path ("p.png")).substr (1, 3), "PNG");
	// run sends standard error to a file, which is never a terminal.
	EXPECT_EQ (r.err, "") << "no progress bar when standard error is not a terminal";
}

TEST_F (RenderTest, DemoMakesTheLimiterWork)
{
	const auto j = render ({"--demo", dir.path ("demo.flac")});
	EXPECT_TRUE (j["input"]["demo"].flag ());
	EXPECT_GT (j["gain_reduction"]["max_db"].num (), 3.0);
	EXPECT_LE (j["output"]["peak_dbfs"].num (), -6.0 + 1e-4);
	EXPECT_GT (j["limiting"]["percent"].num (), 5.0);
	// The demo is written as 24-bit FLAC, chosen from the .flac name.
	EXPECT_EQ (load ("demo.flac").format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
}

// --- Mono --------------------------------------------------------------------

TEST_F (RenderTest, MonoIsTheLeftChannelOfTheSameSignalInStereo)
{
	Audio mono = testaudio::makeProgramme (8000, 0.95, 1);
	Audio stereo;
	// Each mono sample is written to both channels, so left and right are identical.
	for (double v : mono.samples)
		stereo.samples.insert (stereo.samples.end (), {v, v});
	render ({"--gain-db", "6", put ("mono.wav", mono), dir.path ("mono-out.wav")});
	render ({"--gain-db", "6", put ("stereo.wav", stereo), dir.path ("stereo-out.wav")});
	const Audio m = load ("mono-out.wav");
	const Audio s = load ("stereo-out.wav");
	ASSERT_EQ (m.channels, 1);
	ASSERT_EQ (m.frames (), s.frames ());
	// The comparison is exact, not approximate: a mono render must equal the left channel bit for
	// bit.
	for (std::int64_t i = 0; i < m.frames (); ++i)
		ASSERT_EQ (m.at (i, 0), s.at (i, 0)) << i;
}

// --- Formats ----------------------------------------------------------------

struct FormatCase
{
	// A libsndfile major and subtype pair. It is set on the input and expected back on the output.
	int format;
	// The file extension given to both the input and the output.
	const char* ext;
};

void PrintTo (const FormatCase& c, std::ostream* os) { *os << "." << c.ext << " format 0x" << std::hex << c.format; }

class Formats : public RenderTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P (Formats, BypassedRenderIsBitExactAndKeepsTheFormat)
{
	Audio in = testaudio::makeProgramme (6000, 0.99);
	in.format = GetParam ().format;
	const std::string input = put (std::string ("in.") + GetParam ().ext, in);
	const std::string output = dir.path (std::string ("out.") + GetParam ().ext);
	render ({"--bypass", input, output});
	Audio a, b;
	ASSERT_TRUE (testaudio::readFile (input, a));
	ASSERT_TRUE (testaudio::readFile (output, b));
	EXPECT_EQ (b.format, GetParam ().format);
	EXPECT_EQ (a.samples, b.samples);
	// The files are also compared through readInts, as well as through the decoded samples above.
	EXPECT_EQ (testaudio::readInts (input), testaudio::readInts (output));
}

INSTANTIATE_TEST_SUITE_P (Table, Formats,
                          ::testing::Values (FormatCase {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav"},
                                             FormatCase {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav"},
                                             FormatCase {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "wav"},
                                             FormatCase {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav"},
                                             FormatCase {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac"},
                                             FormatCase {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac"},
                                             FormatCase {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff"},
                                             FormatCase {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "aiff"},
                                             FormatCase {SF_FORMAT_AIFF | SF_FORMAT_PCM_32, "aiff"},
                                             FormatCase {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "aiff"}));

TEST_F (RenderTest, BypassedFloatRenderIsBitExactIn32BitProcessingToo)
{
	Audio in = testaudio::makeProgramme (6000, 1.5); // beyond full scale: float files keep it
	const std::string input = put ("in.wav", in);
	render ({"--bypass", "--sample-size", "32", input, dir.path ("out.wav")});
	EXPECT_EQ (load ("out.wav").samples, load ("in.wav").samples);
}

// --- Refusals -------------------------------------------------------------------

struct RefusalCase
{
	std::vector<std::string> args; // "IN" and "OUT" become paths
	int status;
	std::string message;
};

void PrintTo (const RefusalCase& c, std::ostream* os)
{
	for (const auto& a : c.args)
		*os << a << " ";
}

// Adds a RefusalCase parameter to RenderTest.
class Refusal : public RenderTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P (Refusal, MessageFromThePlugInsRangesAndNothingWritten)
{
	// Only in.wav exists before the run, so the list check below catches any output or temporary
	// left behind.
	put ("in.wav", testaudio::makeProgramme (2000, 0.5));
	std::vector<std::string> args;
	for (const auto& a : GetParam ().args)
		args.push_back (a == "IN" ? dir.path ("in.wav") : a == "OUT" ? dir.path ("out.wav") : a);
	const auto r = run (args);
	// Option errors end with status 2, and file or plug-in errors end with status 1.
	EXPECT_EQ (r.status, GetParam ().status);
	EXPECT_THAT (r.err, HasSubstr (GetParam ().message));
	EXPECT_EQ (r.out, "");
	EXPECT_THAT (dir.list (), ::testing::ElementsAre ("in.wav"));
}

// Each range is tested just outside both ends: ceiling at 1 and -12.01, release at 10 and 6000.
INSTANTIATE_TEST_SUITE_P (
	Table, Refusal,
	::testing::Values (
		RefusalCase {{"--ceiling-db", "1", "IN", "OUT"}, 2, "--ceiling-db must be between -12.0 and 0.0 dB, not 1"},
		RefusalCase {{"--ceiling-db", "-12.01", "IN", "OUT"}, 2, "--ceiling-db must be between -12.0 and 0.0 dB"},
		RefusalCase {{"--gain-db", "-25", "IN", "OUT"}, 2, "--gain-db must be between -20.0 and 20.0 dB, not -25"},
		RefusalCase {{"--release-ms", "10", "IN", "OUT"}, 2, "--release-ms must be between 50 and 5000 ms, not 10"},
		RefusalCase {{"--release-ms", "6000", "IN", "OUT"}, 2, "--release-ms must be between 50 and 5000 ms"},
		RefusalCase {{"--limit", "IN", "OUT"}, 2, "unknown option '--limit'"},
		RefusalCase {{"missing.wav", "OUT"}, 1, "input file 'missing.wav' does not exist"},
		RefusalCase {{"--plugin", "/nonexistent/KV_Tarvic.vst3", "IN", "OUT"}, 1, "cannot load the plug-in"}));

TEST_F (RenderTest, UnsupportedSampleRateIsRefusedWithoutOutput)
{
	Audio in = testaudio::makeProgramme (100, 0.5, 2, 50); // no delay slot at 50 Hz
	const auto r = run ({put ("in.wav", in), dir.path ("out.wav")});
	EXPECT_EQ (r.status, 1);
	EXPECT_THAT (r.err, HasSubstr ("does not accept a sample rate of 50 Hz"));
	// The refusal must come before anything is created in the folder.
	EXPECT_THAT (dir.list (), ::testing::ElementsAre ("in.wav"));
}

TEST_F (RenderTest, NoPartialOutputWhenInterrupted)
{
	// Long enough, at one sample per block, to be caught while it writes.
	const std::string input = put ("long.wav", testaudio::makeProgramme (44100 * 60, 0.5));
	// Stopped as soon as the temporary appears.
	const auto r = testaudio::interruptWhen (
		kProgram, {"--quiet", "--block-size", "1", "--plugin", KV_BUNDLE_PATH, input, dir.path ("out.wav")}, [&] {
			for (const auto& name : dir.list ())
				if (name.rfind (".out.wav.part-", 0) == 0)
					return true;
			return false;
		});
	// caught stays false if the temporary never appeared within 20 s of polling, whether because
	// the render finished or because it failed. The process is signalled either way.
	ASSERT_TRUE (r.caught) << "the render finished before it could be interrupted";
	// The program must die by SIGTERM itself, not exit with a status.
	EXPECT_TRUE (WIFSIGNALED (r.status) && WTERMSIG (r.status) == SIGTERM);
	EXPECT_THAT (dir.list (), ::testing::ElementsAre ("long.wav"));
}

TEST_F (RenderTest, AHangUpThatTheCallerIgnoresLeavesTheRenderRunning)
{
	// Started as nohup starts it: SIGHUP ignored, and it stays so.
	const std::string input = put ("in.wav", testaudio::makeProgramme (44100 * 4, 0.5));
	const auto r = testaudio::interruptWhen (
		kProgram, {"--quiet", "--block-size", "1", "--plugin", KV_BUNDLE_PATH, input, dir.path ("out.wav")},
		[&] { return dir.list ().size () == 2; }, SIGHUP, "trap '' HUP; ");
	ASSERT_TRUE (r.caught) << "the render finished before the hang-up";
	// A normal exit with status 0 after the hang-up shows that the ignored signal stayed ignored.
	EXPECT_TRUE (WIFEXITED (r.status) && WEXITSTATUS (r.status) == 0);
	// A complete output, the same length as the 4 s input.
	EXPECT_EQ (load ("out.wav").frames (), 44100 * 4);
}

} // namespace

