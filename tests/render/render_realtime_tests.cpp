// The renderer's block loop through the real bundle allocates nothing and
// takes no lock per block: whatever it needs is set up before the first
// block, so a render of ten blocks and one of a hundred allocate the same.
// The loop feeds the loudness meters (on a thread of their own) and dithers as
// a render to a 24-bit file does.
#include "analysis.h"
#include "progress.h"
#include "renderer.h"
#include "vst3effect.h"

#include "rtcheck.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kvrender;

namespace {

/** A sine in memory. */
class MemorySource : public AudioSource
{
public:
	explicit MemorySource (std::int64_t frames) : total (frames) {}
	int channels () const override { return 2; }
	double sampleRate () const override { return 44100.0; }
	std::int64_t frames () const override { return total; }
	int format () const override { return 0; }
	std::int64_t read (double* interleaved, std::int64_t count, std::string&) override
	{
		const std::int64_t n = std::min (count, total - position);
		for (std::int64_t i = 0; i < n; ++i, ++position)
			interleaved[2 * i] = interleaved[2 * i + 1] = 1.5 * std::sin (0.05 * static_cast<double> (position));
		return n;
	}

private:
	std::int64_t total;
	std::int64_t position {0};
};

class NullSink : public AudioSink
{
public:
	bool write (const double*, std::int64_t, std::string&) override { return true; }
	bool writeInts (const int*, std::int64_t, std::string&) override { return true; }
	bool close (std::string&) override { return true; }
};

struct Counted
{
	kvtest::RtCounts counts;
	bool ok {false};
};

Counted renderCounted (std::int64_t blocks, bool use64)
{
	std::string error;
	auto effect = Vst3Effect::load (KV_BUNDLE_PATH, error);
	EXPECT_TRUE (effect) << error;
	Counted c;
	if (!effect || !effect->start (44100.0, 256, use64, error))
		return c;
	MemorySource source (blocks * 256 - effect->latencySamples ());
	NullSink sink;
	Analysis analysis (1.0, source.frames (), 1000);
	Progress progress;
	RenderSettings settings;
	settings.blockSize = 256;
	settings.use64 = use64;
	settings.delay = effect->outputDelay (false);
	settings.parameters = {{1, 0.25}, {2, 0.75}, {4, 1.0}};
	// With what a render to a 24-bit file adds per block: dither, and both loudness meters.
	LoudnessMeter inputMeter (2, 44100.0, source.frames ());
	LoudnessMeter outputMeter (2, 44100.0, source.frames ());
	settings.measureAside = true;
	settings.outputBits = 24;
	settings.dither = true;
	settings.inputMeter = &inputMeter;
	settings.outputMeter = &outputMeter;
	RenderResult result;
	kvtest::ArmedScope armed;
	c.ok = render (source, sink, *effect, settings, analysis, progress, result, error);
	c.counts = armed.counts ();
	return c;
}

TEST (RenderLoop, AllocatesAndLocksNothingPerBlock)
{
	if (!kvtest::rtCountingAvailable ())
		GTEST_SKIP () << "allocation counting is not compiled into this build";
	// The loop measures on a thread of its own, started before the first block: the first thread
	// that a process starts has the C library set up what later ones reuse.
	ASSERT_TRUE (renderCounted (2, false).ok);
	for (bool use64 : {false, true})
	{
		const Counted shortRun = renderCounted (10, use64);
		const Counted longRun = renderCounted (100, use64);
		ASSERT_TRUE (shortRun.ok && longRun.ok);
		EXPECT_GT (shortRun.counts.allocations, 0) << "the loop's buffers are made when it starts: counted";
		EXPECT_EQ (longRun.counts.allocations, shortRun.counts.allocations) << (use64 ? "64" : "32") << "-bit";
		EXPECT_EQ (longRun.counts.locks, shortRun.counts.locks) << (use64 ? "64" : "32") << "-bit";
	}
}

} // namespace
