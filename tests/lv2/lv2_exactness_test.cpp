// The LV2 module, driven through lilv, against the VST 3 bundle's 32-bit path,
// driven through kvhost: the same input and the same settings (plain values on
// the LV2's ports, the normalized values that the VST 3 controller gives for
// them as parameter changes) must give the same output samples, bit for bit,
// the same meter and lamp values and the same latency, over sessions with
// both knees, look-ahead on and off, bypass, settings that change between
// blocks of every size, in-place buffers and reactivation. Debian's lv2apply
// and GStreamer's lv2 element must render a file to the same samples.
#include "lv2host.h"

#include "audiotestfiles.h"
#include "factorypresets.h"
#include "bundleside.h"
#include "plugfixture.h"
#include "programrunner.h"
#include "scenario.h"

#include "version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace kvtest {
namespace {

using kv::lv2::kLatencyPort;

// A sanitizer build's module needs the sanitizer's run time in the program that loads it,
// which lv2apply (built without) does not have.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

/** Plain settings as a user sets them: on the LV2's ports as they are, to the VST 3
    processor through its controller. */
struct Settings
{
	float values[kNumParams] {500.0f, -6.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0.0f, 0.0f};
};

/** The VST 3 side: the bundle's processor at 32 bits, and its controller to convert. */
class Vst3Side
{
public:
	Vst3Side () : processor (sharedModule ()), converter (createPlugin ()) {}
	bool valid () const { return processor.valid () && converter && converter->controller (); }

	void start (double rate)
	{
		processor.setup (rate, false);
		processor.setActive (true);
	}
	void setActive (bool state) { processor.setActive (state); }
	int32_t latency () { return processor.latency (); }

	Result process (const Block& b) { return processor.process (b); }

	/** A change for each setting: the controller's normalized value for the port's value. */
	void addChanges (const Settings& s, Block& b) const
	{
		b.inputChanges = true;
		for (ParamID id = 0; id < kNumParams; ++id)
			if (kv::lv2::isInputParam (id))
				b.changes.push_back ({id, converter->controller ()->plainParamToNormalized (id, s.values[id])});
	}

	/** The last value that the processor sent for each meter and lamp. */
	void follow (const Result& r)
	{
		for (const Point& p : r.points)
			sent[p.id] = fromBits (p.bits);
	}
	double sentValue (ParamID id) const { return sent[id]; }
	void resetSent ()
	{
		for (double& v : sent)
			v = 0.0;
	}

private:
	BundleSide processor;
	std::unique_ptr<kvhost::PluginInstance> converter;
	double sent[kNumParams] {};
};

/** One block through the LV2, in place or not, with the samples as the VST 3 side's are. */
Result runLv2 (Lv2Instance& lv2, const Block& b)
{
	Buffers<float> buf (b);
	lv2.run (buf.in[0], buf.in[1], buf.out[0], buf.out[1], static_cast<uint32_t> (b.numSamples));
	Result r;
	buf.collect (b, r);
	return r;
}

void randomSettings (Rng& rng, Settings& s)
{
	const int count = rng.integer (1, 3);
	for (int k = 0; k < count; ++k)
	{
		switch (rng.integer (0, 5))
		{
			case 0:
				s.values[kReleaseId] = static_cast<float> (rng.chance (0.2) ? rng.pick ({50.0, 5000.0, 500.0})
				                                                              : 50.0 * std::pow (100.0, rng.uniform (0, 1)));
				break;
			case 1: s.values[kPeakCeilingId] = static_cast<float> (rng.chance (0.2) ? rng.pick ({-12.0, 0.0}) : rng.uniform (-12, 0)); break;
			case 2: s.values[kGainId] = static_cast<float> (rng.chance (0.2) ? rng.pick ({-20.0, 20.0}) : rng.uniform (-20, 20)); break;
			case 3: s.values[kSoftKneeId] = 1.0f - s.values[kSoftKneeId]; break;
			case 4: s.values[kLookAheadId] = 1.0f - s.values[kLookAheadId]; break;
			case 5: s.values[kBypassId] = s.values[kBypassId] == 0.0f && rng.chance (0.3) ? 1.0f : 0.0f; break;
		}
	}
}

struct SessionCase
{
	const char* name;
	uint64_t seed;
	double rate;
	bool softKnee;
	bool lookAhead;
	bool nonFinite; // NaN and infinities in the audio
	bool truePeak {false}; // True Peak on from the start, and switched now and then
};

void PrintTo (const SessionCase& c, std::ostream* os) { *os << c.name; }

class Lv2Exactness : public ::testing::TestWithParam<SessionCase>
{
};

TEST_P (Lv2Exactness, Lv2EqualsTheVst3BundlesThirtyTwoBitPathBitForBit)
{
	const SessionCase& c = GetParam ();
	Lv2World world;
	Lv2Instance lv2 (world, c.rate);
	ASSERT_TRUE (lv2.ok ());
	Vst3Side vst3;
	ASSERT_TRUE (vst3.valid ());

	lv2.activate ();
	vst3.start (c.rate);
	Rng rng (c.seed);
	Signal signal (c.seed * 7919 + 3, c.rate, c.nonFinite);
	Settings settings;
	settings.values[kSoftKneeId] = c.softKnee ? 1.0f : 0.0f;
	settings.values[kLookAheadId] = c.lookAhead ? 1.0f : 0.0f;
	settings.values[kGainId] = 6.0f; // into the limiter from the start
	settings.values[kTruePeakId] = c.truePeak ? 1.0f : 0.0f;

	int64_t done = 0;
	for (int blockIndex = 0; done < 400000; ++blockIndex)
	{
		Block b;
		b.numSamples = randomBlockSize (rng);
		signal.next (b.numSamples, b.left, b.right, true);
		b.inPlace = rng.chance (0.3);
		if (blockIndex > 0 && rng.chance (0.1))
			randomSettings (rng, settings);
		if (c.truePeak && blockIndex > 0 && rng.chance (0.02))
			settings.values[kTruePeakId] = 1.0f - settings.values[kTruePeakId];
		for (ParamID id = 0; id < kNumParams; ++id)
			lv2.control (kv::lv2::portOfParam (id)) = settings.values[id];
		// Every block, as hosts that pass a changes object with each block do; the LV2 reads
		// its ports in every run.
		vst3.addChanges (settings, b);

		const Result expected = vst3.process (b);
		vst3.follow (expected);
		const Result got = runLv2 (lv2, b);

		auto where = [&] {
			std::ostringstream s;
			s << c.name << ": block " << blockIndex << " (" << b.numSamples << " samples after " << done
			  << ", release " << settings.values[kReleaseId] << " ms, ceiling " << settings.values[kPeakCeilingId]
			  << " dB, gain " << settings.values[kGainId] << " dB, knee " << settings.values[kSoftKneeId]
			  << ", look-ahead " << settings.values[kLookAheadId] << ", bypass " << settings.values[kBypassId]
			  << ", true peak " << settings.values[kTruePeakId]
			  << (b.inPlace ? ", in place" : "") << ")";
			return s.str ();
		};
		ASSERT_EQ (got.left, expected.left) << where ();
		ASSERT_EQ (got.right, expected.right) << where ();
		for (ParamID id : {kVuInId, kVuOutId, kOverInId, kOverOutId, kAboveId})
			ASSERT_EQ (lv2.control (id), static_cast<float> (vst3.sentValue (id))) << "parameter " << id << ", " << where ();
		ASSERT_EQ (lv2.control (kLatencyPort), static_cast<float> (vst3.latency ())) << where ();
		done += b.numSamples;

		if (rng.chance (0.003))
		{
			lv2.deactivate ();
			vst3.setActive (false);
			lv2.activate ();
			vst3.setActive (true);
			vst3.resetSent ();
		}
	}
}

INSTANTIATE_TEST_SUITE_P (Sessions, Lv2Exactness,
                          ::testing::Values (SessionCase {"HardDirect", 11, 44100.0, false, false, false},
                                             SessionCase {"HardLookAhead", 12, 48000.0, false, true, false},
                                             SessionCase {"SoftDirect", 13, 96000.0, true, false, false},
                                             SessionCase {"SoftLookAhead", 14, 44100.0, true, true, false},
                                             SessionCase {"NonFiniteAudio", 15, 48000.0, false, true, true},
                                             SessionCase {"HardLookAheadTruePeak", 16, 44100.0, false, true, false, true},
                                             SessionCase {"SoftDirectTruePeak", 17, 48000.0, true, false, false, true},
                                             SessionCase {"HardDirectTruePeak", 18, 96000.0, false, false, false, true},
                                             SessionCase {"SoftLookAheadTruePeak", 19, 192000.0, true, true, false, true}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Lv2Latency, EqualsTheVst3ModulesAtEachRateWithLookAheadAndBypassEitherWay)
{
	Lv2World world;
	for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
	{
		Vst3Side vst3;
		ASSERT_TRUE (vst3.valid ());
		vst3.start (rate);
		Lv2Instance lv2 (world, rate);
		ASSERT_TRUE (lv2.ok ());
		lv2.activate ();
		for (float flags : {0.0f, 1.0f})
		{
			lv2.control (kLookAheadId) = flags;
			lv2.control (kBypassId) = flags;
			float frame[1] = {0.0f};
			float out[2][1];
			lv2.run (frame, frame, out[0], out[1], 1);
			EXPECT_EQ (lv2.control (kLatencyPort), static_cast<float> (vst3.latency ())) << rate << " Hz";
		}
	}
}

/** A file that a host program renders through the build's bundle, against the VST 3 module's
    32-bit path with the same settings: both give the same samples, delay included. */
class FileRender : public ::testing::Test
{
protected:
	static constexpr double kRate = 48000.0;

	void SetUp () override
	{
		Signal signal (22, kRate, false);
		whole.numSamples = 24000;
		signal.next (whole.numSamples, whole.left, whole.right, true);
		testaudio::Audio input;
		input.sampleRate = static_cast<int> (kRate);
		for (int32_t i = 0; i < whole.numSamples; ++i)
		{
			input.samples.push_back (whole.left[static_cast<size_t> (i)]);
			input.samples.push_back (whole.right[static_cast<size_t> (i)]);
		}
		ASSERT_TRUE (testaudio::writeFile (in, input));
		settings.values[kReleaseId] = 120.0f;
		settings.values[kPeakCeilingId] = -3.0f;
		settings.values[kGainId] = 4.5f;
		settings.values[kSoftKneeId] = 1.0f;
		settings.values[kLookAheadId] = 1.0f;
	}

	/** The settings as text, by the ports' symbols. */
	std::vector<std::pair<std::string, std::string>> settingTexts () const
	{
		std::vector<std::pair<std::string, std::string>> texts;
		for (ParamID id = 0; id < kNumParams; ++id)
			if (kv::lv2::isInputParam (id))
			{
				std::ostringstream value;
				value.precision (9);
				value << settings.values[id];
				texts.emplace_back (kv::lv2::kParamSymbols[id], value.str ());
			}
		return texts;
	}

	/** LV2_PATH with the build's bundle alone: no installed copy may answer for the URI. */
	static std::string lv2PathVariable ()
	{
		const std::string path = lv2BundlePath ();
		return "LV2_PATH=" + testaudio::shellQuote (path.substr (0, path.rfind ('/')));
	}

	void expectTheVst3ModulesSamples (const char* host)
	{
		testaudio::Audio rendered;
		ASSERT_TRUE (testaudio::readFile (out, rendered));
		ASSERT_EQ (rendered.channels, 2);
		ASSERT_EQ (rendered.frames (), whole.numSamples);

		Vst3Side vst3;
		ASSERT_TRUE (vst3.valid ());
		vst3.start (kRate);
		Result expected;
		for (int32_t start = 0; start < whole.numSamples; start += 4096)
		{
			Block b;
			b.numSamples = std::min<int32_t> (4096, whole.numSamples - start);
			b.left.assign (whole.left.begin () + start, whole.left.begin () + start + b.numSamples);
			b.right.assign (whole.right.begin () + start, whole.right.begin () + start + b.numSamples);
			if (start == 0)
				vst3.addChanges (settings, b);
			const Result r = vst3.process (b);
			expected.left.insert (expected.left.end (), r.left.begin (), r.left.end ());
			expected.right.insert (expected.right.end (), r.right.begin (), r.right.end ());
		}
		// The delay is there in both: the output starts after the latency's silence.
		ASSERT_EQ (vst3.latency (), 239);
		EXPECT_EQ (rendered.at (238, 0), 0.0f);
		EXPECT_NE (rendered.at (239, 0), 0.0f);
		size_t differing = 0;
		for (int32_t i = 0; i < whole.numSamples; ++i)
			for (int ch = 0; ch < 2; ++ch)
			{
				const auto& side = ch == 0 ? expected.left : expected.right;
				if (bitsOf (rendered.at (i, ch)) != side[static_cast<size_t> (i)] && differing++ < 5)
					ADD_FAILURE () << "frame " << i << ", channel " << ch << ": " << host << " " << rendered.at (i, ch)
					               << ", VST 3 " << fromBits (side[static_cast<size_t> (i)]);
			}
		EXPECT_EQ (differing, 0u);
	}

	testaudio::ScratchDir dir;
	const std::string in = dir.path ("in.wav");
	const std::string out = dir.path ("out.wav");
	Block whole;
	Settings settings;
};

using Lv2Apply = FileRender;

TEST_F (Lv2Apply, RendersAFileToTheVst3ModulesSamples)
{
	if (kSanitizerBuild)
		GTEST_SKIP () << "lv2apply cannot load a module built with a sanitizer";
	std::vector<std::string> args = {"-i", in, "-o", out};
	for (const auto& [symbol, value] : settingTexts ())
		args.insert (args.end (), {"-c", symbol, value});
	args.push_back (KV_LV2_URI);
	const auto run = testaudio::runProgram ("lv2apply", args, dir.folder (), lv2PathVariable ());
	ASSERT_EQ (run.status, 0) << run.out << run.err;
	expectTheVst3ModulesSamples ("lv2apply");
}

/** GStreamer's lv2 element (gstreamer1.0-plugins-bad) makes an element of each LV2 plug-in whose
    audio ports it can take as one sink and one source pad: a stereo pair must be a port group.
    Its registry of elements is kept in the test's own folder, so that no cache of the machine's
    answers for the bundle. */
class GStreamerLv2 : public FileRender
{
protected:
	static constexpr const char* kElement = "www-kelvorasoft-com-lv2-kv-tarvic";

	void SetUp () override
	{
		if (kSanitizerBuild)
			GTEST_SKIP () << "GStreamer cannot load a module built with a sanitizer";
		ASSERT_NO_FATAL_FAILURE (FileRender::SetUp ());
		const auto lv2 = run ("gst-inspect-1.0", {"lv2"});
		if (lv2.status != 0)
			GTEST_SKIP () << "GStreamer's lv2 element is missing (gstreamer1.0-tools and gstreamer1.0-plugins-bad): "
			              << lv2.out << lv2.err;
	}

	testaudio::ProgramResult run (const std::string& program, const std::vector<std::string>& args)
	{
		return testaudio::runProgram (program, args, dir.folder (),
		                              "GST_REGISTRY=" + testaudio::shellQuote (dir.path ("registry.bin")) + " " +
		                                  lv2PathVariable ());
	}
};

TEST_F (GStreamerLv2, ListsOneStereoFloatFilterWithTheFactoryPresets)
{
	const auto inspect = run ("gst-inspect-1.0", {kElement});
	ASSERT_EQ (inspect.status, 0) << inspect.out << inspect.err;
	const std::string& text = inspect.out;
	SCOPED_TRACE (text);
	EXPECT_NE (text.find ("Long-name                kv Tarvic"), std::string::npos);
	EXPECT_NE (text.find ("GstAudioFilter"), std::string::npos);
	// The pads: one sink and one source, each of 32-bit float stereo.
	const auto pads = text.substr (text.find ("Pads:"));
	EXPECT_EQ (pads.substr (0, pads.find ("\n\n")), "Pads:\n  SINK: 'sink'\n    Pad Template: 'sink'\n"
	                                                "  SRC: 'src'\n    Pad Template: 'src'");
	for (const char* pad : {"SINK template: 'sink'", "SRC template: 'src'"})
	{
		const auto at = text.find (pad);
		ASSERT_NE (at, std::string::npos) << pad;
		const auto caps = text.substr (at, text.find ("\n\n", at) - at);
		EXPECT_NE (caps.find ("format: F32LE"), std::string::npos) << caps;
		EXPECT_NE (caps.find ("channels: 2"), std::string::npos) << caps;
	}
	// The settings as the element's properties, the presets by name.
	for (const auto& [symbol, value] : settingTexts ())
	{
		std::string property = symbol;
		std::replace (property.begin (), property.end (), '_', '-');
		EXPECT_NE (text.find ("\n  " + property + " "), std::string::npos) << property;
	}
	const auto presets = text.substr (text.find ("Presets:\n"));
	for (const auto& preset : kvpreset::kFactoryPresets)
		EXPECT_NE (presets.find ("  \"" + std::string (preset.name) + "\"\n"), std::string::npos) << preset.name;
}

TEST_F (GStreamerLv2, APipelineRendersAFileToTheVst3ModulesSamples)
{
	std::vector<std::string> args = {"-q", "filesrc", "location=" + in, "!", "wavparse", "!", "audioconvert", "!",
	                                 kElement};
	for (auto [symbol, value] : settingTexts ())
	{
		std::replace (symbol.begin (), symbol.end (), '_', '-');
		args.push_back (symbol + "=" + value);
	}
	for (const char* next : {"!", "audioconvert", "!", "wavenc", "!", "filesink"})
		args.push_back (next);
	args.push_back ("location=" + out);
	const auto launch = run ("gst-launch-1.0", args);
	ASSERT_EQ (launch.status, 0) << launch.out << launch.err;
	expectTheVst3ModulesSamples ("GStreamer");
}

} // namespace
} // namespace kvtest
