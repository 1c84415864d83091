// The three ways a block goes: silence flagged by the host, bypass, and the
// limiter; in both sample sizes, in place and not.
#include "plugfixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int32 kBlock = 256;
// Written into separate output buffers before a block, so exact comparisons catch a path that
// leaves them untouched; in place the outputs are the inputs, so the fill is skipped.
constexpr double kSentinel = 0.25; // what the host left in its output buffers

struct PathCase
{
	int32 sampleSize;
	bool inPlace;
};

// Names each instance from its parameter, e.g. {kSample64, true} gives "Sample64InPlace".
std::string caseName (const ::testing::TestParamInfo<PathCase>& info)
{
	return std::string (info.param.sampleSize == kSample64 ? "Sample64" : "Sample32") +
	       (info.param.inPlace ? "InPlace" : "Separate");
}

// Each case gets a fresh host and buffers from SetUp; out keeps the last block's reported changes,
// so tests clear it before a block and read it right after.
class BlockPaths : public ::testing::TestWithParam<PathCase>
{
protected:
	void SetUp () override
	{
		ProcessSettings settings;
		settings.symbolicSampleSize = GetParam ().sampleSize;
		settings.maxSamples = kBlock;
		host = std::make_unique<ProcessorHost> (settings);
		ASSERT_TRUE (host->ok ());
		buffers = host->makeBuffers (GetParam ().inPlace);
	}

	/** A loud block through the limiter, so that the meters stand above zero. */
	void raiseMeters ()
	{
		fillInputs (*buffers, 0, 1.5);
		out.clear ();
		ASSERT_EQ (host->run (*buffers, kBlock, nullptr, &out), kResultOk);
		bool anyAboveZero = false;
		for (const SentPoint& p : sentPoints (out))
			anyAboveZero |= p.value > 0.0;
		ASSERT_TRUE (anyAboveZero);
	}

	void expectMetersDropped ()
	{
		// Every reported point must be zero and ids 5 and 6 must both appear; a block that
		// reported nothing would pass the loop but fail the last check.
		const auto sent = sentPoints (out);
		bool vuIn = false, vuOut = false;
		for (const SentPoint& p : sent)
		{
			EXPECT_EQ (p.value, 0.0) << "id " << p.id;
			vuIn |= p.id == 5;
			vuOut |= p.id == 6;
		}
		EXPECT_TRUE (vuIn && vuOut) << "the level meters' drop to zero was not reported";
	}

	// Rebuilds the input at absolute positions start to start+kBlock-1; in 32-bit mode each value
	// is rounded through float, as the buffers hold it, so equality with copyChannel is exact.
	std::vector<double> input (int32 ch, long start) const
	{
		std::vector<double> v (kBlock);
		for (int32 i = 0; i < kBlock; ++i)
			v[size_t (i)] = buffers->is64 () ? testSignal (ch, start + i, 1.5) : float (testSignal (ch, start + i, 1.5));
		return v;
	}

	std::unique_ptr<ProcessorHost> host;
	std::unique_ptr<kvhost::ProcessBuffers> buffers;
	kvhost::ParameterChanges in {8, 4};
	kvhost::ParameterChanges out {8, 4};
};

TEST_P (BlockPaths, SilenceFlagOfTheLeftChannelAlone)
{
	raiseMeters ();
	fillInputs (*buffers, kBlock, 1.5);
	if (!GetParam ().inPlace)
		buffers->fill (kOutput, kSentinel);
	// Bus 0, mask 1: only the left input channel is flagged silent, although both carry the loud
	// signal.
	buffers->setInputSilenceFlags (0, 1);
	out.clear ();
	// process is called directly rather than through run, so the output change list and a junk
	// output flag can be set after prepare.
	ProcessData& data = buffers->prepare (kBlock);
	data.outputParameterChanges = &out;
	data.outputs[0].silenceFlags = 0x5A; // whatever the host left there
	ASSERT_EQ (host->processor ()->process (data), kResultOk);

	// The plug-in overwrites the junk 0x5A with the input's mask 1 instead of keeping or merging
	// it.
	EXPECT_EQ (data.outputs[0].silenceFlags, 1u);
	for (int32 ch = 0; ch < 2; ++ch)
	{
		// In place the plug-in leaves the buffers alone; else both channels are cleared.
		const auto expected = GetParam ().inPlace ? input (ch, kBlock) : std::vector<double> (kBlock, 0.0);
		EXPECT_EQ (buffers->copyChannel (kOutput, 0, ch, kBlock), expected) << "channel " << ch;
	}
	expectMetersDropped ();
	EXPECT_EQ (buffers->guardReport (), "");
}

TEST_P (BlockPaths, BypassCopiesWithoutDelay)
{
	raiseMeters ();
	// Bypass on, sent only with the first block; later blocks get no changes, so the switch must
	// stay on by itself.
	in.add (10, 1.0);
	for (long block = 1; block <= 3; ++block)
	{
		fillInputs (*buffers, block * kBlock, 1.5);
		if (!GetParam ().inPlace)
			buffers->fill (kOutput, kSentinel);
		out.clear ();
		ProcessData& data = buffers->prepare (kBlock);
		data.inputParameterChanges = block == 1 ? &in : nullptr;
		data.outputParameterChanges = &out;
		data.outputs[0].silenceFlags = 3;
		ASSERT_EQ (host->processor ()->process (data), kResultOk);
		EXPECT_EQ (data.outputs[0].silenceFlags, 0u);
		for (int32 ch = 0; ch < 2; ++ch)
			EXPECT_EQ (buffers->copyChannel (kOutput, 0, ch, kBlock), input (ch, block * kBlock))
			    << "block " << block << " channel " << ch;
		// The meters' drop is reported once, when bypass starts; later bypassed blocks report
		// nothing.
		if (block == 1)
			expectMetersDropped ();
		else
			EXPECT_TRUE (sentPoints (out).empty ());
	}
	// Latency is still reported as 220 samples while bypassed, although the output above carries
	// no delay.
	EXPECT_EQ (host->processor ()->getLatencySamples (), 220u);
	EXPECT_EQ (buffers->guardReport (), "");
}

TEST_P (BlockPaths, LimiterHoldsTheCeiling)
{
	// Default ceiling: -6 dB. After the delay the output follows the limited input.
	const double ceiling = std::pow (10.0, -6.0 / 20.0);
	double peak = 0.0;
	// Eight blocks of 256 samples go well past the reported 220-sample latency, so the limited
	// signal reaches peak.
	for (long block = 0; block < 8; ++block)
	{
		fillInputs (*buffers, block * kBlock, 1.5);
		ASSERT_EQ (host->run (*buffers, kBlock), kResultOk);
		for (int32 ch = 0; ch < 2; ++ch)
			for (double v : buffers->copyChannel (kOutput, 0, ch, kBlock))
			{
				ASSERT_TRUE (std::isfinite (v));
				peak = std::max (peak, std::fabs (v));
			}
	}
	// ceiling is 10^(-6/20), about 0.501: a peak above about 0.251 shows the signal is not just
	// muted, and at most ceiling plus a millionth of it shows no overshoot.
	EXPECT_GT (peak, 0.5 * ceiling);
	EXPECT_LE (peak, ceiling * (1.0 + 1e-6));
	EXPECT_EQ (buffers->guardReport (), "");
}

INSTANTIATE_TEST_SUITE_P (Sizes, BlockPaths,
                          ::testing::Values (PathCase {kSample32, false}, PathCase {kSample32, true},
                                             PathCase {kSample64, false}, PathCase {kSample64, true}),
                          caseName);

// The engine works in 64-bit whatever the host's format: a 32-bit block is the 64-bit
// result of the same (float-valued) input, rounded once on the way out.
TEST (BlockPaths, ThirtyTwoBitOutputIsTheRoundedSixtyFourBitOutput)
{
	// Indexed by the symbolic size itself, which works because kSample32 is 0 and kSample64 is 1
	// in the VST3 SDK.
	std::vector<std::vector<double>> results[2];
	for (int32 size : {int32 (kSample32), int32 (kSample64)})
	{
		ProcessSettings settings;
		settings.symbolicSampleSize = size;
		settings.maxSamples = kBlock;
		ProcessorHost host (settings);
		ASSERT_TRUE (host.ok ());
		auto buffers = host.makeBuffers ();
		for (long block = 0; block < 6; ++block)
		{
			for (int32 ch = 0; ch < 2; ++ch)
				for (int32 i = 0; i < kBlock; ++i)
					buffers->setSample (kInput, 0, ch, i, float (testSignal (ch, block * kBlock + i, 1.5)));
			ASSERT_EQ (host.run (*buffers, kBlock), kResultOk);
			for (int32 ch = 0; ch < 2; ++ch)
				results[size].push_back (buffers->copyChannel (kOutput, 0, ch, kBlock));
		}
	}
	ASSERT_EQ (results[0].size (), results[1].size ());
	for (size_t k = 0; k < results[0].size (); ++k)
		for (int32 i = 0; i < kBlock; ++i)
			ASSERT_EQ (results[0][k][size_t (i)], double (float (results[1][k][size_t (i)])))
			    << "block/channel " << k << " sample " << i;
}

} // namespace
} // namespace kvtest
