// The renderer with a stand-in plug-in: command line, render loop alignment,
// file formats, summary figures and JSON, refusals, and what is left on disk
// after a failure. The real plug-in is driven in render_bundle_tests.cpp.
#include "app.h"
#include "audiofile.h"
#include "delivery.h"
#include "dither.h"
#include "options.h"
#include "pendingfile.h"
#include "progress.h"

#include "audiotestfiles.h"
#include "fakeeffect.h"
#include "minijson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>

using namespace kvrender;
using testaudio::Audio;
using testaudio::ScratchDir;
using ::testing::HasSubstr;

namespace {

struct RunResult
{
	int status;
	std::string out;
	std::string err;
};

// Reads the whole temporary stream back from its start in 4096-byte chunks and then closes it, so
// the FILE must not be touched again after this call; an empty stream gives an empty string.
std::string slurp (std::FILE* f)
{
	std::string s;
	std::rewind (f);
	char buf[4096];
	size_t n;
	while ((n = std::fread (buf, 1, sizeof (buf), f)) > 0)
		s.append (buf, n);
	std::fclose (f);
	return s;
}

/** Runs the renderer in-process with a fake plug-in made from 'config'. */
RunResult runFake (std::vector<std::string> args, const fake::Config& config = {}, fake::FakeEffect** made = nullptr)
{
	// Every run gets the plug-in path and --quiet in front of the test's own arguments; the path
	// only reaches the factory below, which ignores it and builds a FakeEffect, so no real plug-in
	// is loaded.
	args.insert (args.begin (), {"--plugin", "fake.vst3", "--quiet"});
	// Both streams are anonymous temporary files handed to run as its standard output and error,
	// so the tests can read exactly what the program printed; slurp closes them.
	std::FILE* out = std::tmpfile ();
	std::FILE* err = std::tmpfile ();
	// The factory lambda is called by run to create the effect; each call builds a FakeEffect from
	// the same config and, when 'made' is given, stores its address there, while ownership passes
	// to run through the returned unique_ptr.
	const int status = run (
		args,
		[&] (const std::string&, std::string&) -> std::unique_ptr<Effect> {
			auto e = std::make_unique<fake::FakeEffect> (config);
			if (made)
				*made = e.get ();
			return e;
		},
		out, err);
	// The captured text is read only after run has returned, so everything it wrote to either
	// stream is included.
	return {status, slurp (out), slurp (err)};
}

// --- Command line ----------------------------------------------------------

struct ParseCase
{
	// Arguments exactly as parseOptions sees them, without the --plugin and --quiet that runFake
	// adds.
	std::vector<std::string> args;
	std::string error; // empty: accepted
};

// Found by GoogleTest through argument-dependent lookup, so a failing row is named by its command
// line instead of a byte dump.
void PrintTo (const ParseCase& c, std::ostream* os)
{
	for (const auto& a : c.args)
		*os << a << " ";
}

class OptionParsing : public ::testing::TestWithParam<ParseCase>
{
};

// parseOptions returns its error text, empty when the command line is accepted; the check is a
// substring match, so each row only needs the distinctive part of the message.
TEST_P (OptionParsing, AcceptsOrRefusesWithTheRightMessage)
{
	Options options;
	const std::string error = parseOptions (GetParam ().args, options);
	if (GetParam ().error.empty ())
		EXPECT_EQ (error, "");
	else
		EXPECT_THAT (error, HasSubstr (GetParam ().error));
}

// Some rows depend on how values are taken: in '--plot a b' the plot path swallows 'a', leaving
// one file and the two-file message; 'a b c' appears twice so that both phrasings must be present
// in the same refusal; '--save-preset' with only --gain-db needs no file, but adding a delivery
// goal such as --max-true-peak does.
INSTANTIATE_TEST_SUITE_P (
	Table, OptionParsing,
	::testing::Values (ParseCase {{"in.wav", "out.wav"}, ""}, ParseCase {{"--demo", "out.wav"}, ""},
	                   ParseCase {{"--ceiling-db", "-3", "in.wav", "out.wav"}, ""},
	                   ParseCase {{"--ceiling-db=-3.5", "--gain-db", "+4", "in.wav", "out.wav"}, ""},
	                   ParseCase {{"--soft-knee", "--look-ahead=off", "in.wav", "out.wav"}, ""},
	                   ParseCase {{"--frobnicate", "in.wav", "out.wav"}, "unknown option '--frobnicate'"},
	                   ParseCase {{"-x", "in.wav", "out.wav"}, "unknown option '-x'"},
	                   ParseCase {{"in.wav"}, "name the input and the output file"},
	                   ParseCase {{"--demo"}, "name the output file"},
	                   ParseCase {{"a", "b", "c"}, "unexpected argument 'c'"},
	                   ParseCase {{"--gain-db", "loud", "a", "b"}, "--gain-db takes a gain in dB, not 'loud'"},
	                   ParseCase {{"--gain-db", "nan", "a", "b"}, "--gain-db takes a gain in dB"},
	                   ParseCase {{"a", "b", "--release-ms"}, "--release-ms needs a value"},
	                   ParseCase {{"--soft-knee=maybe", "a", "b"}, "--soft-knee takes on or off, not 'maybe'"},
	                   ParseCase {{"--true-peak", "--max-true-peak", "-1", "a", "b"}, ""},
	                   ParseCase {{"--true-peak=sometimes", "a", "b"}, "--true-peak takes on or off, not 'sometimes'"},
	                   ParseCase {{"--block-size", "0", "a", "b"}, "--block-size must be a whole number between 1 and 16384"},
	                   ParseCase {{"--block-size", "64.5", "a", "b"}, "--block-size must be a whole number"},
	                   ParseCase {{"--sample-size", "16", "a", "b"}, "--sample-size takes 32, 64 or auto"},
	                   ParseCase {{"--format", "mp3", "a", "b"}, "--format takes wav, flac or aiff"},
	                   ParseCase {{"--bits", "12", "a", "b"}, "--bits takes 16, 24, 32, float or double"},
	                   ParseCase {{"--json=yes", "a", "b"}, "--json takes no value"},
	                   ParseCase {{"--plot", "a", "b"}, "name the input and the output file"},
	                   ParseCase {{"--target-lufs", "-14", "--max-true-peak=-1", "a", "b"}, ""},
	                   ParseCase {{"--target-lufs", "3", "a", "b"}, "--target-lufs must be between -70 and 0 LUFS, not 3"},
	                   ParseCase {{"--max-true-peak", "loud", "a", "b"}, "--max-true-peak takes a level in dBTP"},
	                   ParseCase {{"--dither", "rpdf", "a", "b"}, "--dither takes tpdf or none, not 'rpdf'"},
	                   ParseCase {{"-j", "2", "--jobs=3", "-j4", "--output-dir", "d", "a", "b", "c"}, ""},
	                   ParseCase {{"-j0", "--output-dir", "d", "a"}, "-j must be a whole number between 1 and 64"},
	                   ParseCase {{"--output-dir", "d"}, "name the input files"},
	                   ParseCase {{"--suffix", "-x", "a", "b"}, "give --output-dir too"},
	                   ParseCase {{"--suffix", "x/y", "--output-dir", "d", "a"}, "cannot hold '/'"},
	                   ParseCase {{"--output-dir", "d", "--plot", "p.png", "a"}, "--plot draws one render"},
	                   ParseCase {{"--output-dir", "d", "--demo", "a"}, "--demo writes one file"},
	                   ParseCase {{"--output-dir", "d", "--save-preset", "p.vstpreset", "--target-lufs", "-14", "a"},
	                              "save the preset from a render of one file"},
	                   ParseCase {{"--save-preset", "p.vstpreset", "--gain-db", "3"}, ""},
	                   ParseCase {{"--save-preset", "p.vstpreset", "--max-true-peak", "-1"}, "need a file to render"},
	                   ParseCase {{"a", "b", "c"}, "several inputs are rendered into a folder with --output-dir"}));

// Switches given alone ('--soft-knee') or with '=on'/'=off' and negative numbers written both as a
// separate word and after '=' must all reach the right Options fields.
TEST (OptionParsing, NegativeValuesAndSwitchesLandInTheirFields)
{
	Options o;
	ASSERT_EQ (parseOptions ({"--ceiling-db", "-3", "--gain-db=-1.5", "--release-ms", "120", "--soft-knee",
	                          "--look-ahead=on", "--bypass=off", "--true-peak=off", "--block-size", "64", "--sample-size",
	                          "32", "in", "out"},
	                         o),
	           "");
	// The limiter settings are optionals, dereferenced here; a switch given as '=off' is still
	// set, to false, which the render can tell apart from a switch never given.
	EXPECT_FALSE (*o.truePeak);
	EXPECT_EQ (*o.ceilingDb, -3.0);
	EXPECT_EQ (*o.gainDb, -1.5);
	EXPECT_EQ (*o.releaseMs, 120.0);
	EXPECT_TRUE (*o.softKnee);
	EXPECT_TRUE (*o.lookAhead);
	EXPECT_FALSE (*o.bypass);
	// Block size and sample size are plain fields, not optionals, so they are compared directly.
	EXPECT_EQ (o.blockSize, 64);
	EXPECT_EQ (o.sampleSize, SampleSize::k32);
	EXPECT_EQ (o.input, "in");
	EXPECT_EQ (o.output, "out");
}

// Some expected substrings contain a newline followed by 24 spaces, so this test pins the exact
// wrapping and indentation of the help text as well as its words; rewrapping a help paragraph
// breaks it.
TEST (OptionParsing, HelpNamesEveryOptionAndTheMonoRule)
{
	const std::string help = usageText ();
	for (const char* word : {"--gain-db", "--ceiling-db", "--release-ms", "--soft-knee", "--look-ahead", "--bypass",
	                         "--plugin", "--block-size", "--sample-size", "--format", "--bits", "--json", "--plot",
	                         "--quiet", "--demo", "a mono file is fed to", "--target-lufs", "--max-true-peak",
	                         "--dither tpdf|none", "--preset", "--save-preset", "--output-dir", "--suffix", "-j N",
	                         "--jobs", "true peak", "--true-peak[=on|off]", "on for --max-true-peak",
	                         "so that only the gain\n                        is searched", "the ceiling is\n"})
		EXPECT_THAT (help, HasSubstr (word));
}

// --- Output format ---------------------------------------------------------

struct FormatCase
{
	// The input file's libsndfile format code, container and encoding OR-ed together.
	int input;
	std::string output;
	// The values of --format and --bits; an empty string means the option was not given.
	std::string container;
	std::string encoding;
	int expected; // 0: refused
};

// Written in hex because libsndfile format codes are bit fields, a container part OR-ed with an
// encoding part.
void PrintTo (const FormatCase& c, std::ostream* os)
{
	*os << c.output << " from 0x" << std::hex << c.input;
}

class OutputFormat : public ::testing::TestWithParam<FormatCase>
{
};

// chooseOutputFormat receives the input's format, a channel count of 2, the output path and the
// two option values, and returns the format to write or 0 with a message.
TEST_P (OutputFormat, FollowsTheInputUnlessToldOtherwise)
{
	const auto& c = GetParam ();
	std::string error;
	EXPECT_EQ (chooseOutputFormat (c.input, 2, c.output, c.container, c.encoding, error), c.expected) << error;
	// A message must be present exactly when the format is refused, and absent whenever one is
	// returned.
	EXPECT_EQ (error.empty (), c.expected != 0);
}

// Traced rows: the extension picks the container and the input's encoding is kept (FLAC 16-bit
// into out.aiff gives AIFF 16-bit); no or an unknown extension keeps the input's container; float
// input written as .flac becomes 24-bit PCM; --bits and --format override both; float asked of
// FLAC, or an Ogg Vorbis output, is refused, while Ogg Vorbis input into .wav gives 24-bit PCM.
INSTANTIATE_TEST_SUITE_P (
	Table, OutputFormat,
	::testing::Values (
		FormatCase {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.wav", "", "", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
		FormatCase {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out", "", "", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
		FormatCase {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out.aiff", "", "", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
		FormatCase {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "out.x", "", "", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
		FormatCase {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", "", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
		FormatCase {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.wav", "", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
		FormatCase {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.wav", "flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
		FormatCase {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.flac", "", "float", 0},
		FormatCase {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "out.ogg", "", "", 0},
		FormatCase {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "out.wav", "", "", SF_FORMAT_WAV | SF_FORMAT_PCM_24}));

// --- Render loop -------------------------------------------------------------

struct AlignCase
{
	// Samples of delay the FakeEffect reports and applies, which the renderer has to remove again.
	int latency;
	int block;
	int frames;
	int channels;
	// The --sample-size value, "32" or "64", naming the processing word size.
	const char* sampleSize;
};

void PrintTo (const AlignCase& c, std::ostream* os)
{
	*os << "latency " << c.latency << ", blocks of " << c.block << ", " << c.frames << " frames, " << c.channels
	    << " channel(s), " << c.sampleSize << "-bit";
}

class Alignment : public ::testing::TestWithParam<AlignCase>
{
};

// The stand-in delays by its latency and applies no gain: the compensated output must be
// the input, sample for sample and frame for frame, whatever block and delay lengths.
TEST_P (Alignment, OutputEqualsInputAfterCompensation)
{
	// The rows cover no latency, a latency longer than the block, a one-frame block, a file
	// shorter than the latency, a latency equal to the block, a block larger than most of the
	// file, mono with an uneven block, and an empty file.
	const auto& c = GetParam ();
	ScratchDir dir;
	// A generated programme of c.frames frames in c.channels channels, written as the input file.
	Audio in = testaudio::makeProgramme (c.frames, 0.8, c.channels);
	ASSERT_TRUE (testaudio::writeFile (dir.path ("in.wav"), in));
	fake::Config config;
	config.latency = c.latency;
	const auto r = runFake ({"--block-size", std::to_string (c.block), "--sample-size", c.sampleSize,
	                         dir.path ("in.wav"), dir.path ("out.wav")},
	                        config);
	ASSERT_EQ (r.status, 0) << r.err;
	Audio out;
	ASSERT_TRUE (testaudio::readFile (dir.path ("out.wav"), out));
	ASSERT_EQ (out.channels, c.channels);
	ASSERT_EQ (out.frames (), in.frames ());
	// Each expected sample is the input rounded to float and widened back, compared with exact
	// equality, so any frame lost or repeated by the latency compensation shows as a mismatch
	// naming its frame and channel.
	for (std::int64_t i = 0; i < in.frames (); ++i)
		for (int ch = 0; ch < c.channels; ++ch)
			ASSERT_EQ (out.at (i, ch), static_cast<double> (static_cast<float> (in.at (i, ch))))
				<< "frame " << i << " channel " << ch;
}

INSTANTIATE_TEST_SUITE_P (Table, Alignment,
                          ::testing::Values (AlignCase {220, 512, 5000, 2, "64"}, AlignCase {220, 512, 5000, 2, "32"},
                                             AlignCase {0, 512, 3000, 2, "64"}, AlignCase {1000, 64, 4000, 2, "64"},
                                             AlignCase {239, 1, 700, 2, "64"}, AlignCase {220, 512, 100, 2, "64"},
                                             AlignCase {220, 16384, 20000, 2, "64"},
                                             AlignCase {512, 512, 2048, 2, "64"}, AlignCase {220, 333, 4444, 1, "64"},
                                             AlignCase {220, 512, 0, 2, "64"}));

// Even with a +6 dB gain requested, the bypassed render must return the input unchanged, and the
// equal sample count shows no frames were dropped or added at either end.
TEST (Alignment, BypassedOutputIsTheInputWithoutAnySkip)
{
	ScratchDir dir;
	Audio in = testaudio::makeProgramme (4000, 0.9);
	ASSERT_TRUE (testaudio::writeFile (dir.path ("in.wav"), in));
	const auto r = runFake ({"--bypass", "--gain-db", "6", dir.path ("in.wav"), dir.path ("out.wav")});
	ASSERT_EQ (r.status, 0) << r.err;
	Audio out;
	ASSERT_TRUE (testaudio::readFile (dir.path ("out.wav"), out));
	ASSERT_EQ (out.samples.size (), in.samples.size ());
	for (size_t i = 0; i < in.samples.size (); ++i)
		ASSERT_EQ (out.samples[i], static_cast<double> (static_cast<float> (in.samples[i]))) << i;
}

// A one-channel file must come back with one channel, the -6 dB gain applied and the same number
// of frames.
TEST (Alignment, MonoFilesFeedBothInputsAndStayMono)
{
	ScratchDir dir;
	Audio in = testaudio::makeProgramme (3000, 0.5, 1);
	ASSERT_TRUE (testaudio::writeFile (dir.path ("in.wav"), in));
	fake::FakeEffect* effect = nullptr;
	const auto r = runFake ({"--gain-db", "-6", dir.path ("in.wav"), dir.path ("out.wav")}, {}, &effect);
	ASSERT_EQ (r.status, 0) << r.err;
	Audio out;
	ASSERT_TRUE (testaudio::readFile (dir.path ("out.wav"), out));
	EXPECT_EQ (out.channels, 1);
	ASSERT_EQ (out.frames (), in.frames ());
	// The linear factor for -6 dB: 10 to the power -6/20, about 0.5012, so a sample of 0.5 is
	// expected near 0.2506.
	const double g = std::pow (10.0, -6.0 / 20.0);
	for (std::int64_t i = 0; i < in.frames (); ++i)
		ASSERT_NEAR (out.at (i, 0), in.at (i, 0) * g, 1e-6);
}

// --- File formats -------------------------------------------------------------

struct RoundTripCase
{
	// The libsndfile format code given to the input file and expected again on the output.
	int format;
	const char* ext;
	// The --sample-size value used for the render.
	const char* sampleSize;
};

void PrintTo (const RoundTripCase& c, std::ostream* os)
{
	*os << "." << c.ext << " format 0x" << std::hex << c.format << std::dec << ", " << c.sampleSize << "-bit";
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P (RoundTrip, IdentityProcessingGivesTheSameSamplesInTheSameFormat)
{
	const auto& c = GetParam ();
	ScratchDir dir;
	Audio in = testaudio::makeProgramme (3000, 0.99);
	// With no --format or --bits, the output must follow the input's format and its 48 kHz rate.
	in.format = c.format;
	in.sampleRate = 48000;
	const std::string inPath = dir.path (std::string ("in.") + c.ext);
	const std::string outPath = dir.path (std::string ("out.") + c.ext);
	ASSERT_TRUE (testaudio::writeFile (inPath, in));
	fake::Config config;
	// A non-zero latency, so the compensation is part of the round trip being checked.
	config.latency = 239;
	// Without dither: the stand-in's identity processing must give the samples back.
	const auto r = runFake ({"--dither", "none", "--sample-size", c.sampleSize, inPath, outPath}, config);
	ASSERT_EQ (r.status, 0) << r.err;
	Audio back;
	ASSERT_TRUE (testaudio::readFile (outPath, back));
	EXPECT_EQ (back.format, c.format);
	EXPECT_EQ (back.sampleRate, 48000);
	Audio original;
	ASSERT_TRUE (testaudio::readFile (inPath, original));
	ASSERT_EQ (back.samples.size (), original.samples.size ());
	// Both files are read through the same reader, so equal sample vectors mean the render
	// returned every sample at the file's own precision.
	EXPECT_EQ (back.samples, original.samples);
	// Compared again as raw integer words, which a difference smaller than a double comparison
	// shows cannot hide.
	EXPECT_EQ (testaudio::readInts (outPath), testaudio::readInts (inPath));
}

// The rows mix container, encoding and sample size; 'aif' is included to show that extension also
// gives AIFF, and 32-bit PCM is paired with 64-bit processing.
INSTANTIATE_TEST_SUITE_P (
	Table, RoundTrip,
	::testing::Values (RoundTripCase {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", "32"},
	                   RoundTripCase {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav", "32"},
	                   RoundTripCase {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "wav", "64"},
	                   RoundTripCase {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav", "32"},
	                   RoundTripCase {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "wav", "64"},
	                   RoundTripCase {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac", "64"},
	                   RoundTripCase {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac", "32"},
	                   RoundTripCase {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff", "64"},
	                   RoundTripCase {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "aif", "64"},
	                   RoundTripCase {SF_FORMAT_AIFF | SF_FORMAT_PCM_32, "aiff", "64"},
	                   RoundTripCase {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "aiff", "32"}));

// The .snd extension is overridden by --format flac and the input's encoding by --bits 16, so the
// result must be 16-bit FLAC.
TEST (RoundTripConversion, BitsAndFormatOptionsChangeTheOutput)
{
	ScratchDir dir;
	Audio in = testaudio::makeProgramme (2000, 0.5);
	ASSERT_TRUE (testaudio::writeFile (dir.path ("in.wav"), in));
	const auto r =
		runFake ({"--dither", "none", "--bits", "16", "--format", "flac", dir.path ("in.wav"), dir.path ("out.snd")});
	ASSERT_EQ (r.status, 0) << r.err;
	Audio back;
	ASSERT_TRUE (testaudio::readFile (dir.path ("out.snd"), back));
	EXPECT_EQ (back.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
	// Only channel 0 is checked, with a tolerance of one 16-bit step, 1/32768.
	for (std::int64_t i = 0; i < in.frames (); ++i)
		ASSERT_NEAR (back.at (i, 0), in.at (i, 0), 1.0 / 32768.0);
}

// --- Summary ----------------------------------------------------------------

TEST (Summary, JsonParsesAndHoldsTheMeasuredFigures)
{
	ScratchDir dir;
	// A sine burst of peak 0.5 (-6.02 dBFS) and the stand-in's -6 dB gain.
	Audio in;
	// 44100 interleaved stereo frames: sample 2i is the left channel of frame i and 2i+1 the
	// right, both the same 441 Hz sine of amplitude 0.5, whose period is 44100/441 = 100 samples.
	in.samples.resize (2 * 44100);
	for (int i = 0; i < 44100; ++i)
		in.samples[2 * i] = in.samples[2 * i + 1] = 0.5 * std::sin (6.283185307179586 * 441.0 * i / 44100.0);
	ASSERT_TRUE (testaudio::writeFile (dir.path ("in.wav"), in));
	// A block size of 441 makes the blocks line up with whole periods of the sine, which the
	// limiting counts below rely on.
	const auto r = runFake ({"--json", "--gain-db", "-6", "--block-size", "441", "--plot", dir.path ("p.png"),
	                         dir.path ("in.wav"), dir.path ("out.wav")});
	ASSERT_EQ (r.status, 0) << r.err;
	minijson::Value j;
	ASSERT_NO_THROW (j = minijson::parse (r.out)) << r.out;

	// 20 log10(0.5) = -6.0206 dBFS at the input, and after the -6 dB gain the output peak is
	// -12.0206 dBFS.
	EXPECT_NEAR (j["input"]["peak_dbfs"].num (), -6.0206, 1e-3);
	EXPECT_NEAR (j["output"]["peak_dbfs"].num (), -12.0206, 1e-3);
	// Input + gain against output: the gain setting itself is no reduction.
	EXPECT_NEAR (j["gain_reduction"]["max_db"].num (), 0.0, 1e-5);
	EXPECT_EQ (j["input"]["frames"].num (), 44100);
	EXPECT_EQ (j["output"]["frames"].num (), 44100);
	// 220 samples is the FakeEffect's latency here, since the config is left at its defaults, and
	// all of it must have been compensated.
	EXPECT_EQ (j["processing"]["latency_samples"].num (), 220);
	EXPECT_EQ (j["processing"]["compensated_samples"].num (), 220);
	EXPECT_EQ (j["processing"]["block_size"].num (), 441);
	EXPECT_EQ (j["processing"]["sample_bits"].num (), 64);
	EXPECT_NEAR (j["settings"]["gain_db"].num (), -6.0, 1e-9);
	// The ceiling and release values are not on the command line, so these are the defaults sent
	// to the effect: -6 dB and 500 ms.
	EXPECT_NEAR (j["settings"]["ceiling_db"].num (), -6.0, 1e-9);
	EXPECT_NEAR (j["settings"]["release_ms"].num (), 500.0, 1e-9);
	EXPECT_FALSE (j["settings"]["bypass"].flag ());
	EXPECT_EQ (j["plot"].str (), dir.path ("p.png"));

	// 44100 + 220 frames in blocks of 441: 101 blocks (the last one short). The stand-in lights
	// "Above" after blocks 2, 3, 6, 7, ...: 50 of them, all full.
	EXPECT_EQ (j["limiting"]["blocks"].num (), 50);
	EXPECT_NEAR (j["limiting"]["seconds"].num (), 50 * 441 / 44100.0, 1e-12);
	EXPECT_NEAR (j["limiting"]["percent"].num (), 100.0 * 50 * 441 / (44100.0 + 220.0), 1e-9);
	// The 'reported' object is keyed by the effect's parameter names and records, for each, its
	// id, the largest value seen and the number of points collected.
	EXPECT_EQ (j["reported"]["Above"]["max"].num (), 1.0);
	EXPECT_EQ (j["reported"]["Above"]["id"].num (), 9);
	EXPECT_EQ (j["reported"]["VuIn"]["points"].num (), 0);
}

TEST (Summary, GainReductionIsInputPlusGainAgainstOutput)
{
	ScratchDir dir;
	// Peak 0.7 keeps the input below full scale, so nothing in it is clipped before the
	// comparison.
	Audio in = testaudio::makeProgramme (10000, 0.7);
	ASSERT_TRUE (testaudio::writeFile (dir.path ("in.wav"), in));
	// Bypassed with a gain setting: the stand-in passes the input, so the output lies exactly
	// as far below input + gain as the gain is... but a bypassed plug-in applies no gain:
	// reduction stays 0.
	auto r = runFake ({"--json", "--bypass", "--gain-db", "6", dir.path ("in.wav"), dir.path ("out.wav")});
	ASSERT_EQ (r.status, 0) << r.err;
	// The JSON on standard output is parsed directly; a parse failure would throw and fail the
	// test.
	EXPECT_NEAR (minijson::parse (r.out)["gain_reduction"]["max_db"].num (), 0.0, 1e-6);
}

// Without --json the summary is text, and it must name the measured figures, each parameter the
// effect reports, the latency and the plot path.
TEST (Summary, TextNamesTheFiguresAndThePlot)
{
	ScratchDir dir;
	ASSERT_TRUE (testaudio::writeFile (dir.path ("in.wav"), testaudio::makeProgramme (3000, 0.5)));
	const auto r = runFake ({"--plot", dir.path ("p.png"), dir.path ("in.wav"), dir.path ("out.wav")});
	ASSERT_EQ (r.status, 0) << r.err;
	for (const char* word : {"input peak", "output peak", "gain reduction", "limiting", "VuIn", "VuOut", "OverIn",
	                         "OverOut", "Above", "latency 220 samples", "plot"})
		EXPECT_THAT (r.out, HasSubstr (word));
	EXPECT_THAT (r.out, HasSubstr (dir.path ("p.png")));
	// A PNG file, complete.
	std::FILE* f = std::fopen (dir.path ("p.png").c_str (), "rb");
	// The plot must exist after a successful render that was given --plot.
	ASSERT_NE (f, nullptr);
	unsigned char sig[8] {};
	ASSERT_EQ (std::fread (sig, 1, 8, f), 8u);
	std::fclose (f);
	// Bytes 1 to 3 of the PNG file signature are the letters 'PNG', so this checks the file starts
	// as a PNG image.
	EXPECT_EQ (std::string (reinterpret_cast<char*> (sig + 1), 3), "PNG");
}

// --- Refusals and what is left behind ------------------------------------------

struct RefusalCase
{
	// Each of the three keys is replaced at most once per argument, and the match is
	// case-sensitive, so lowercase names such as 'out.wav' or 'missing' are left alone.
	std::vector<std::string> args; // "IN", "OUT" and "DIR" are replaced by paths
	// The expected exit code: in the table, 2 for settings and option combinations that are
	// refused, 1 for files that are missing, folders or unreadable.
	int status;
	std::string message;
};

void PrintTo (const RefusalCase& c, std::ostream* os)
{
	for (const auto& a : c.args)
		*os << a << " ";
}

class Refusal : public ::testing::TestWithParam<RefusalCase>
{
};

// Besides in.wav, the folder holds a six-channel file and a text file named like a WAV, so the
// refusals for those can be reached.
TEST_P (Refusal, ExitsWithTheMessageAndLeavesNoOutput)
{
	ScratchDir dir;
	ASSERT_TRUE (testaudio::writeFile (dir.path ("in.wav"), testaudio::makeProgramme (2000, 0.5)));
	Audio surround = testaudio::makeProgramme (100, 0.5, 6);
	ASSERT_TRUE (testaudio::writeFile (dir.path ("six.wav"), surround));
	{
		std::FILE* f = std::fopen (dir.path ("text.wav").c_str (), "w");
		std::fputs ("this is not audio\n", f);
		std::fclose (f);
	}
	std::vector<std::string> args;
	// The argument is taken by value so the replacement changes only this copy, not the test
	// parameters.
	for (std::string a : GetParam ().args)
	{
		for (const char* key : {"IN", "OUT", "DIR"})
		{
			const auto at = a.find (key);
			if (at != std::string::npos)
				a.replace (at, std::string (key).size (),
				           std::string (key) == "IN"    ? dir.path ("in.wav")
				           : std::string (key) == "OUT" ? dir.path ("out.wav")
				                                        : dir.folder ());
		}
		args.push_back (a);
	}
	// The directory listing is taken before the run and only its size compared afterwards, so any
	// output, plot or temporary file left behind shows up as an extra entry.
	const auto before = dir.list ();
	fake::Config config;
	// A FakeEffect that cannot process 64-bit samples, so asking for --sample-size 64 is refused.
	config.can64 = false;
	const auto r = runFake (args, config);
	EXPECT_EQ (r.status, GetParam ().status) << r.err;
	EXPECT_THAT (r.err, HasSubstr (GetParam ().message));
	// Every refusal starts with the program's name, and nothing at all may reach standard output.
	EXPECT_THAT (r.err, ::testing::StartsWith ("kv-tarvic-render: "));
	EXPECT_EQ (r.out, "");
	EXPECT_EQ (dir.list ().size (), before.size ()) << "a file was left behind";
}

// Worked rows: -12.5 and 5000.5 sit just outside their ranges; with --output-dir DIR the output
// for DIR/in.wav is the input itself; with DIR/x, both 'IN' and 'DIR/./in.wav' would be written to
// DIR/x/in.wav, so two inputs of the same name are refused.
INSTANTIATE_TEST_SUITE_P (
	Table, Refusal,
	::testing::Values (
		RefusalCase {{"--ceiling-db", "3", "IN", "OUT"}, 2, "--ceiling-db must be between -12.0 and 0.0 dB, not 3"},
		RefusalCase {{"--ceiling-db", "-12.5", "IN", "OUT"}, 2, "--ceiling-db must be between -12.0 and 0.0 dB"},
		RefusalCase {{"--gain-db", "21", "IN", "OUT"}, 2, "--gain-db must be between -20.0 and 20.0 dB, not 21"},
		RefusalCase {{"--release-ms", "20", "IN", "OUT"}, 2, "--release-ms must be between 50 and 5000 ms, not 20"},
		RefusalCase {{"--release-ms", "5000.5", "IN", "OUT"}, 2, "--release-ms must be between 50 and 5000 ms"},
		RefusalCase {{"--wet", "IN", "OUT"}, 2, "unknown option '--wet'"},
		RefusalCase {{"DIR/missing.wav", "OUT"}, 1, "does not exist"},
		RefusalCase {{"DIR", "OUT"}, 1, "is a folder"},
		RefusalCase {{"DIR/text.wav", "OUT"}, 1, "is not an audio file that can be read"},
		RefusalCase {{"DIR/six.wav", "OUT"}, 1, "has 6 channels: kv Tarvic is a stereo limiter"},
		RefusalCase {{"IN", "DIR/nofolder/out.wav"}, 1, "does not exist"},
		RefusalCase {{"IN", "DIR"}, 1, "is a folder"},
		RefusalCase {{"--plot", "DIR/nofolder/p.png", "IN", "OUT"}, 1, "does not exist"},
		RefusalCase {{"--sample-size", "64", "IN", "OUT"}, 2, "does not process 64-bit samples"},
		RefusalCase {{"--bits", "float", "IN", "DIR/out.flac"}, 2, "FLAC files cannot hold 32-bit float"},
		RefusalCase {{"--bypass", "--target-lufs", "-14", "IN", "OUT"}, 2, "need the limiter"},
		RefusalCase {{"--output-dir", "DIR", "IN"}, 2, "would be written over itself"},
		RefusalCase {{"--output-dir", "DIR/x", "IN", "DIR/./in.wav"}, 2, "/x/in.wav': give them different names"},
		RefusalCase {{"--preset", "DIR/missing.vstpreset", "IN", "OUT"}, 1, "/missing.vstpreset' does not exist"}));

// The FakeEffect fails on its tenth block of a 20000-frame render, after some output has already
// been produced, while an older out.wav and a requested plot are in place.
TEST (Failure, AProcessingErrorLeavesNoPartialOutputAndKeepsAnOldFile)
{
	ScratchDir dir;
	ASSERT_TRUE (testaudio::writeFile (dir.path ("in.wav"), testaudio::makeProgramme (20000, 0.5)));
	{
		std::FILE* f = std::fopen (dir.path ("out.wav").c_str (), "w");
		std::fputs ("previous render", f);
		std::fclose (f);
	}
	fake::Config config;
	config.failAtBlock = 10;
	const auto r = runFake ({"--plot", dir.path ("p.png"), dir.path ("in.wav"), dir.path ("out.wav")}, config);
	// A processing failure exits with 1, like the file errors, not with the 2 used for refused
	// options.
	EXPECT_EQ (r.status, 1);
	EXPECT_THAT (r.err, HasSubstr ("failed to process a block"));
	// Exactly the two files that were there before: no plot, no temporary file, and out.wav not
	// replaced.
	EXPECT_THAT (dir.list (), ::testing::UnorderedElementsAre ("in.wav", "out.wav"));
	std::FILE* f = std::fopen (dir.path ("out.wav").c_str (), "r");
	char buf[64] {};
	std::fgets (buf, sizeof (buf), f);
	std::fclose (f);
	EXPECT_STREQ (buf, "previous render");
}

// A PendingFile is written under another name in the same folder and only takes its final name on
// commit; if it goes out of scope without a commit, its file is removed.
TEST (Failure, PendingFileAppearsOnlyOnCommit)
{
	ScratchDir dir;
	std::string error;
	{
		auto pending = PendingFile::create (dir.path ("a.wav"), error);
		ASSERT_TRUE (pending) << error;
		// One new entry exists while the file is pending, but it is not a.wav.
		EXPECT_EQ (dir.list ().size (), 1u);
		EXPECT_FALSE (testaudio::exists (dir.path ("a.wav")));
	}
	// Leaving the scope without commit removed the pending file, leaving the folder empty.
	EXPECT_TRUE (dir.list ().empty ());
	{
		auto pending = PendingFile::create (dir.path ("a.wav"), error);
		ASSERT_TRUE (pending);
		// Once committed, the file is kept at its final name when the object is destroyed.
		ASSERT_TRUE (pending->commit (error)) << error;
	}
	EXPECT_THAT (dir.list (), ::testing::ElementsAre ("a.wav"));
	struct stat st {};
	ASSERT_EQ (::stat (dir.path ("a.wav").c_str (), &st), 0);
	// 0044 masks the group-read and other-read permission bits; at least one must be set on the
	// committed file.
	EXPECT_NE (st.st_mode & 0044, 0u) << "a finished file gets the usual permissions, not mkstemp's 0600";
}

// --demo needs no input file: a built-in signal of six seconds at 44100 Hz is rendered and
// reported in the JSON as a demo input.
TEST (Demo, RendersTheBuiltInSignal)
{
	ScratchDir dir;
	const auto r = runFake ({"--json", "--demo", dir.path ("demo.wav")});
	ASSERT_EQ (r.status, 0) << r.err;
	const auto j = minijson::parse (r.out);
	EXPECT_TRUE (j["input"]["demo"].flag ());
	EXPECT_EQ (j["input"]["sample_rate"].num (), 44100);
	EXPECT_EQ (j["output"]["frames"].num (), 6 * 44100);
	// Hot enough to make a -6 dB ceiling work.
	EXPECT_GT (j["input"]["peak_dbfs"].num (), -3.0);
	EXPECT_LT (j["input"]["peak_dbfs"].num (), 3.0);
	Audio out;
	ASSERT_TRUE (testaudio::readFile (dir.path ("demo.wav"), out));
	// The demo output, with nothing else to follow, is written as 24-bit WAV.
	EXPECT_EQ (out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
}

// --- Delivery search ---------------------------------------------------------

// A limiter as the search sees it: gain and ceiling raised together raise the output as much,
// so the loudness above the ceiling depends on the drive (gain - ceiling) alone; it follows the
// input's loudness plus the drive while little is limited and levels off towards 'most'. The
// true peak follows the input's until it reaches the ceiling, and lies 'over' above it then.
struct LimiterModel
{
	double inputLoudness; // LUFS at 0 dB gain
	double inputPeak;     // dBTP at 0 dB gain
	double most;          // loudness above the ceiling at the strongest drive
	double over;          // true peak above the ceiling when limiting

	// Worked for kQuietMix at 0 dB gain and a -6 dB ceiling: free = -27 + 0 + 6 = -21, the log
	// term is 2 × log1p(e^6) ≈ 12.005, above ≈ -21.005, so the loudness is about -27.0 LUFS and
	// the true peak is min(-12, -4.8) = -12.
	PassFigures measure (double gain, double ceiling) const
	{
		// The loudness the drive would give with no limiting, measured from the ceiling.
		const double free = inputLoudness + gain - ceiling;
		const double softness = 2.0;
		// A smooth minimum of 'free' and 'most': far below 'most' the result follows 'free', and
		// far above it levels off at 'most', so raising the drive gives less and less loudness.
		const double above = most - softness * std::log1p (std::exp ((most - free) / softness));
		// The pair is the pass's integrated loudness and true peak, the two figures the search
		// judges.
		return {ceiling + above, std::min (inputPeak + gain, ceiling + over)};
	}
};

struct SearchCase
{
	const char* name;
	LimiterModel model;
	DeliveryGoal goal;
	// Set when the row stands for --gain-db given on the command line, which the search may not
	// change.
	std::optional<double> fixedGain;
	// Set when the row stands for --ceiling-db given on the command line, which the search may not
	// change.
	std::optional<double> fixedCeiling;
	int mostPasses;        // met within this many passes, or (0) refused
	const char* refusal;   // what the refusal says
};

void PrintTo (const SearchCase& c, std::ostream* os) { *os << c.name; }

class Search : public ::testing::TestWithParam<SearchCase>
{
};

TEST_P (Search, MeetsTheGoalInFewPassesOrSaysWhyNot)
{
	const auto& c = GetParam ();
	// Each setting is given as its starting value, its lower and upper bounds, and whether it is
	// fixed; the bounds match the ranges that --gain-db and --ceiling-db accept.
	const SearchSetting gain {c.fixedGain.value_or (0.0), -20.0, 20.0, c.fixedGain.has_value ()};
	const SearchSetting ceiling {c.fixedCeiling.value_or (-6.0), -12.0, 0.0, c.fixedCeiling.has_value ()};
	// A model with no overshoot above the ceiling stands for a limiter that holds the true peak,
	// and the search is told so.
	const bool held = c.model.over == 0.0;
	DeliverySearch search (c.goal, gain, ceiling, c.model.inputLoudness, c.model.inputPeak, held);
	ASSERT_FALSE (search.refused ()) << search.reason ();
	auto verdict = DeliverySearch::Verdict::kAgain;
	PassFigures last;
	double usedGain = 0.0, usedCeiling = 0.0;
	// Each round reads the settings the search asks for, measures the model with them and lets
	// judge decide: kAgain asks for another pass, kMet or kCannot ends the loop.
	while (verdict == DeliverySearch::Verdict::kAgain)
	{
		usedGain = search.gainDb ();
		usedCeiling = search.ceilingDb ();
		// Every setting asked for must stay inside its bounds, and a fixed one must never move.
		ASSERT_TRUE (usedGain >= -20.0 && usedGain <= 20.0 && usedCeiling >= -12.0 && usedCeiling <= 0.0);
		if (c.fixedGain)
		{
			ASSERT_EQ (usedGain, *c.fixedGain);
		}
		if (c.fixedCeiling)
		{
			ASSERT_EQ (usedCeiling, *c.fixedCeiling);
		}
		last = c.model.measure (usedGain, usedCeiling);
		verdict = search.judge (last);
	}
	if (c.mostPasses == 0)
	{
		EXPECT_EQ (verdict, DeliverySearch::Verdict::kCannot);
		EXPECT_THAT (search.reason (), HasSubstr (c.refusal));
		return;
	}
	// A row that can be met must be met within its pass budget, with the loudness within
	// kTolerance of the goal and the true peak at or below its limit.
	ASSERT_EQ (verdict, DeliverySearch::Verdict::kMet) << search.reason ();
	EXPECT_LE (search.passes (), c.mostPasses);
	if (c.goal.loudness)
	{
		EXPECT_NEAR (last.integrated, *c.goal.loudness, DeliverySearch::kTolerance);
	}
	if (c.goal.truePeak)
	{
		EXPECT_LE (last.truePeakDb, *c.goal.truePeak);
	}
	// When the ceiling is searched, the true peak must come within 0.2 dB of the goal; when it is
	// held, the ceiling must sit exactly kHeldCeilingMargin below the goal.
	if (c.goal.truePeak && !c.fixedCeiling)
	{
		// Lowered no further than the goal needs (its margin and a pass's rounding); held, not at all.
		EXPECT_GT (last.truePeakDb, *c.goal.truePeak - 0.2);
		if (held)
		{
			EXPECT_EQ (usedCeiling, *c.goal.truePeak - DeliverySearch::kHeldCeilingMargin);
		}
	}
}

// Fields in order: input loudness, input true peak, most loudness above the ceiling, and overshoot
// above the ceiling.
const LimiterModel kQuietMix {-27.0, -12.0, -9.0, 1.2};
const LimiterModel kSpeech {-30.0, -8.0, -12.0, 0.8};
// With True Peak on the limiter holds the true peak at the ceiling, which then stays at the
// goal: only the gain is searched, and one measured pass tells the next where the goal lies
// (near where this model's loudness levels off for good, a third may be needed).
const LimiterModel kQuietMixHeld {-27.0, -12.0, -9.0, 0.0};
const LimiterModel kDenseMixHeld {-20.0, -3.0, -10.0, 0.0};

// The refusal text traced: with no true-peak goal the ceiling stays at -6 dB; at +20 dB gain free
// = -27 + 20 + 6 = -1, above = -9 - 2 × log1p(e^-4) ≈ -9.036, so the output is about -15.0 LUFS,
// short of -14.
INSTANTIATE_TEST_SUITE_P (
	Table, Search,
	::testing::Values (
		SearchCase {"both", kQuietMix, {-14.0, -1.0}, {}, {}, 4, ""},
		SearchCase {"loudness only", kQuietMix, {-16.0, {}}, {}, {}, 4, ""},
		SearchCase {"loudness only, above what the ceiling allows", kQuietMix, {-14.0, {}}, {}, {}, 0,
		            "at the largest gain (+20.0 dB) the output measures -15.0 LUFS"},
		SearchCase {"quiet target, no limiting", kQuietMix, {-30.0, {}}, {}, {}, 1, ""},
		SearchCase {"true peak only, fixed gain", kQuietMix, {{}, -1.0}, 18.0, {}, 3, ""},
		SearchCase {"both, fixed ceiling that fits", kQuietMix, {-16.0, -1.0}, {}, -3.0, 4, ""},
		SearchCase {"unreachable loudness", kSpeech, {-2.0, -1.0}, {}, {}, 0, "at the largest gain (+20.0 dB)"},
		SearchCase {"loudness with a fixed gain", kQuietMix, {-14.0, {}}, 3.0, {}, 0, "with the gain fixed at +3.0 dB by --gain-db"},
		SearchCase {"true peak with a fixed ceiling", kQuietMix, {{}, -1.0}, 18.0, -0.5, 0, "with the ceiling fixed at -0.5 dB"},
		SearchCase {"true peak below the lowest ceiling", kQuietMix, {{}, -20.0}, 18.0, {}, 0,
		            "at the lowest ceiling (-12.0 dB)"},
		SearchCase {"both, true peak held", kQuietMixHeld, {-14.0, -1.0}, {}, {}, 2, ""},
		SearchCase {"both, true peak held, driven hard", kDenseMixHeld, {-12.0, -1.0}, {}, {}, 3, ""},
		SearchCase {"both, true peak held, driven gently", kDenseMixHeld, {-16.0, -1.0}, {}, {}, 2, ""},
		SearchCase {"loudness only, true peak held, fixed ceiling", kDenseMixHeld, {-13.0, {}}, {}, -1.0, 2, ""},
		SearchCase {"true peak only, held, fixed gain", kDenseMixHeld, {{}, -1.0}, 6.0, {}, 1, ""}));

// Through the program: with the True Peak switch, --max-true-peak turns it on (unless told
// otherwise) and keeps the ceiling at the limit; without it, or with --true-peak=off, the
// ceiling is searched as before.
TEST (Search, TruePeakIsTurnedOnForATruePeakLimitAndTheCeilingStaysAtIt)
{
	ScratchDir dir;
	// A quiet input of peak 0.25 that the FakeEffect does not limit, so a -1 dBTP limit is met
	// without any loudness search.
	ASSERT_TRUE (testaudio::writeFile (dir.path ("in.wav"), testaudio::makeProgramme (20000, 0.25)));
	const std::vector<std::string> files = {dir.path ("in.wav"), dir.path ("out.wav")};
	struct Case
	{
		const char* name;
		bool hasSwitch;
		std::vector<std::string> options;
		const char* truePeak; // "true", "false" or "null" in the JSON settings
		// Whether the program switched True Peak on by itself for the delivery, as opposed to
		// being told to with --true-peak.
		bool turnedOn;
		int renderPasses; // the stand-in does not limit: a quiet input meets the limit at once
		const char* settingsText;
	};
	// With the switch present and nothing said, True Peak is turned on and one pass suffices; told
	// off, or on a plug-in without the switch, the ceiling is searched, which takes a trial pass
	// and the final render.
	const Case cases[] = {
		{"turned on", true, {}, "true", true, 1, "look-ahead on (for delivery), true peak on (for delivery), bypass off"},
		{"told off", true, {"--true-peak=off"}, "false", false, 2, "look-ahead on (for delivery), true peak off, bypass off"},
		{"told on", true, {"--true-peak"}, "true", false, 1, "look-ahead on (for delivery), true peak on, bypass off"},
		{"no switch", false, {}, "null", false, 2, "look-ahead on (for delivery), bypass off"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		fake::Config config;
		config.truePeak = c.hasSwitch;
		// -1 is a value the FakeEffect never receives for this parameter, so it stays -1 only when
		// the switch was never sent.
		double sent = -1.0;
		config.truePeakSent = &sent;
		auto args = c.options;
		args.insert (args.end (), {"--max-true-peak", "-1", "--json"});
		args.insert (args.end (), files.begin (), files.end ());
		const auto r = runFake (args, config);
		ASSERT_EQ (r.status, 0) << r.err;
		const auto j = minijson::parse (r.out);
		// 'on' means True Peak was on for the render, whether turned on by the program or asked
		// for.
		const bool on = std::string (c.truePeak) == "true";
		if (std::string (c.truePeak) == "null")
		{
			EXPECT_EQ (j["settings"]["true_peak"].kind, minijson::Value::kNull);
			EXPECT_EQ (sent, -1.0) << "not sent to a plug-in without it";
		}
		else
		{
			EXPECT_EQ (j["settings"]["true_peak"].flag (), on);
			EXPECT_EQ (sent, on ? 1.0 : 0.0);
		}
		EXPECT_EQ (j["delivery"]["true_peak_turned_on"].flag (), c.turnedOn);
		EXPECT_EQ (j["delivery"]["true_peak_held"].flag (), on);
		EXPECT_EQ (j["delivery"]["ceiling_searched"].flag (), !on);
		// Held, the ceiling sits at the limit less the last bits of the written word.
		EXPECT_NEAR (j["settings"]["ceiling_db"].num (), -1.0 - (on ? DeliverySearch::kHeldCeilingMargin : 0.0), 1e-9);
		EXPECT_EQ (j["delivery"]["render_passes"].num (), c.renderPasses);
		// Every render pass but the last is a trial; the last one writes the file.
		EXPECT_EQ (j["delivery"]["trial_passes"].num (), c.renderPasses - 1);

		// The same arguments without --json, run again to check the text summary; the second run
		// sends the switch again, overwriting 'sent'.
		args.erase (std::find (args.begin (), args.end (), "--json"));
		const auto text = runFake (args, config);
		EXPECT_THAT (text.out, HasSubstr (c.settingsText));
		// The pass counts in the text agree with the JSON: one pass when the true peak is held,
		// two when the ceiling is searched.
		EXPECT_THAT (text.out, HasSubstr (on ? "true peak at most -1.0 dBTP (held at the ceiling by True Peak), in 1 render pass after"
		                                     : "true peak at most -1.0 dBTP (the ceiling set for it), in 2 render passes"));
		// The stand-in's output peaks 12 dB under the ceiling: the line is there only when the
		// limiter held the true peak.
		if (on)
			EXPECT_THAT (text.out, HasSubstr (" dB under the -1.0 dB ceiling: True Peak on, the limiter holds the\n"));
		else
			EXPECT_THAT (text.out, ::testing::Not (HasSubstr ("inter-sample")));
	}

	// Asked of a plug-in without the switch: refused before anything is rendered.
	const auto refused = runFake ({"--true-peak", dir.path ("in.wav"), dir.path ("out2.wav")});
	// Asking for --true-peak on a FakeEffect without the switch is refused with exit code 2 before
	// any output file is created.
	EXPECT_EQ (refused.status, 2);
	EXPECT_THAT (refused.err, HasSubstr ("--true-peak needs a kv Tarvic with the True Peak switch (parameter 11)"));
	EXPECT_FALSE (testaudio::exists (dir.path ("out2.wav")));
}

TEST (Search, ASilentInputHasNoLoudnessToRaise)
{
	// An integrated loudness of minus infinity, as a silent input measures, makes the search
	// refuse at construction, before any pass is asked for.
	DeliverySearch search ({-14.0, {}}, {0.0, -20.0, 20.0, false}, {-6.0, -12.0, 0.0, false}, -INFINITY);
	EXPECT_TRUE (search.refused ());
	EXPECT_THAT (search.reason (), HasSubstr ("no loudness to raise"));
}

// --- Dither --------------------------------------------------------------------

TEST (Dither, TpdfKeepsWhatLiesBetweenTheStepsAndRepeatsItself)
{
	// 200000 samples of a constant 0.3 of a 16-bit step, small enough to round to zero without
	// dither and numerous enough for the average to show the dither's effect.
	constexpr int kCount = 200000;
	const double step = 1.0 / 32768.0;
	std::vector<double> in (kCount, 0.3 * step);
	std::vector<int> ints (kCount), again (kCount);
	std::vector<double> written (kCount), writtenAgain (kCount);

	// A Quantizer for 16-bit output with dither; process fills the integer words and the values
	// those words stand for, in the scale of the input.
	Quantizer dithered (16, true);
	dithered.process (in.data (), ints.data (), written.data (), kCount);
	double sum = 0.0;
	for (int i = 0; i < kCount; ++i)
	{
		// The 16-bit value is held in the top half of a 32-bit word, so each integer is the
		// written value in steps times 65536.
		ASSERT_EQ (ints[static_cast<size_t> (i)], static_cast<int> (std::lround (written[static_cast<size_t> (i)] / step)) * 65536);
		// Triangular dither spans two steps, so the quantized value may lie up to 1.5 steps from
		// the input: 0.3 step in can become -1, 0, 1 or 2 steps out.
		ASSERT_LE (std::fabs (written[static_cast<size_t> (i)] - in[static_cast<size_t> (i)]), 1.5 * step);
		sum += written[static_cast<size_t> (i)];
	}
	// Dithered, the steps average to the value between them; without, it rounds away.
	EXPECT_NEAR (sum / kCount / step, 0.3, 0.01);
	// Without dither every 0.3-step sample rounds to 0, so even the largest integer produced is
	// zero.
	Quantizer plain (16, false);
	plain.process (in.data (), again.data (), writtenAgain.data (), kCount);
	EXPECT_EQ (*std::max_element (again.begin (), again.end ()), 0);

	// A second dithered Quantizer built the same way must produce the same words, so renders of
	// the same file are repeatable.
	Quantizer second (16, true);
	second.process (in.data (), again.data (), writtenAgain.data (), kCount);
	EXPECT_EQ (again, ints) << "the same input gives the same samples";

	// Held within the integer range at full scale and beyond.
	const double loud[] = {1.0, -1.0, 2.0, -INFINITY};
	int out24[4];
	double back[4];
	Quantizer (24, true).process (loud, out24, back, 4);
	EXPECT_EQ (out24[0], 8388607 * 256);
	EXPECT_EQ (out24[1], -8388608 * 256);
	EXPECT_EQ (out24[2], 8388607 * 256);
	EXPECT_EQ (out24[3], -8388608 * 256);
}

// --- Progress ---------------------------------------------------------------------------

/** A terminal for the bar to draw on, and the percentages it has drawn so far. */
class Terminal
{
public:
	// openpty gives a connected pair: the bar writes to the slave side through a stdio stream, and
	// the test reads what appeared from the master side.
	Terminal ()
	{
		EXPECT_EQ (::openpty (&master, &slave, nullptr, nullptr, nullptr), 0);
		::fcntl (master, F_SETFL, O_NONBLOCK);
		stream = ::fdopen (slave, "w");
	}
	~Terminal ()
	{
		// Closing the stream also closes the slave descriptor it was opened on; the master is
		// closed separately.
		std::fclose (stream);
		::close (master);
	}
	std::FILE* file () const { return stream; }
	/** The percentage drawn last. */
	double shown ()
	{
		char buffer[4096];
		ssize_t n;
		// Everything drawn so far is appended to 'text'; the last ' %' and the '] ' before it
		// bracket the most recent percentage, and -1 is returned when no bar has been drawn yet.
		while ((n = ::read (master, buffer, sizeof (buffer))) > 0)
			text.append (buffer, static_cast<size_t> (n));
		const auto end = text.rfind (" %");
		const auto start = text.rfind ("] ", end);
		return end == std::string::npos || start == std::string::npos ? -1.0 : std::atof (text.c_str () + start + 2);
	}

private:
	// Descriptors of the two ends of the pseudo-terminal; -1 until openpty succeeds.
	int master {-1}, slave {-1};
	std::FILE* stream {nullptr};
	// All output read from the terminal so far, kept across calls because the last bar may arrive
	// in pieces.
	std::string text;
};

TEST (ProgressBar, MovesOnThroughEveryPassAndNeverGoesBack)
{
	Terminal terminal;
	// The board draws on the pseudo-terminal, so it counts as shown; the second argument is 1
	// here.
	ProgressBoard board (true, 1, terminal.file ());
	ASSERT_TRUE (board.isShown ());
	Progress progress (board, 0);
	// Four shares of 25 % each, and more passes allowed after the fourth.
	progress.expect (4, true); // a measuring read and three passes, maybe more
	std::vector<double> shown;
	// Seven passes of 1000 frames, updated at 0, 250, 500, 750 and 1000: five readings per pass,
	// so index 4 ends pass 0, 14 ends pass 2, 19 ends pass 3 and 24 ends pass 4.
	for (int pass = 0; pass < 7; ++pass)
	{
		progress.startPass (pass, 1000, 48000.0);
		for (int done = 0; done <= 1000; done += 250)
		{
			progress.update (done);
			board.draw ();
			shown.push_back (terminal.shown ());
		}
	}
	// Non-decreasing over all 35 readings, including the start of each new pass, so the bar never
	// steps back.
	EXPECT_TRUE (std::is_sorted (shown.begin (), shown.end ()));
	EXPECT_NEAR (shown[4], 25.0, 0.1) << "the measuring read is one of four shares";
	EXPECT_NEAR (shown[14], 75.0, 0.1) << "two passes later";
	EXPECT_NEAR (shown[19], 87.5, 0.1) << "the last pass expected takes half of what is left";
	EXPECT_LT (shown.back (), 100.0) << "passes beyond those expected take half of what is left";
	EXPECT_GT (shown.back (), shown[24]);
	// Only finish brings the bar to exactly 100 %, however many passes ran.
	progress.finish ();
	board.draw ();
	EXPECT_EQ (terminal.shown (), 100.0);
}

} // namespace

