// Hosts that misbehave within reason, through the built bundle: process
// without setupProcessing, terminate or destruction while active, blocks
// longer than the declared maximum, sample counts of zero and below, a rate
// change while active, calls into the controller out of order. No crash, no
// write outside the host's buffers (guard zones), finite output; where the
// host's mistake does not change the signal path, the output is exactly what
// a well-behaved host gets; parameter queues whose point counts lie. (Inactive processing, a second activation and bus
// layouts other than stereo are covered by the processor tests.)
#include "plugfixture.h"
#include "plugcids.h"
#include "plugparamids.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

const double kCeiling = std::pow (10.0, -6.0 / 20.0); // the default ceiling

std::unique_ptr<kvhost::PluginInstance> createProcessor ()
{
	kvhost::PluginOptions options;
	options.withController = false;
	return createPlugin (options);
}

std::unique_ptr<kvhost::ProcessBuffers> stereoBuffers (int32 sampleSize, int32 maxSamples)
{
	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = sampleSize;
	layout.maxSamples = maxSamples;
	return std::make_unique<kvhost::ProcessBuffers> (layout);
}

/** Runs 'blocks' blocks of the test signal; the output of every block, channel 0 then 1,
    appended. */
std::vector<double> runSignal (IAudioProcessor* processor, kvhost::ProcessBuffers& buffers, int32 blockSize,
                               long blocks, long start = 0)
{
	std::vector<double> output;
	for (long b = 0; b < blocks; ++b)
	{
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < blockSize; ++i)
				buffers.setSample (kInput, 0, ch, i, testSignal (ch, start + b * blockSize + i, 1.5));
		buffers.setParameterChanges (nullptr, nullptr);
		EXPECT_EQ (processor->process (buffers.prepare (blockSize)), kResultOk);
		for (int32 ch = 0; ch < 2; ++ch)
		{
			const auto samples = buffers.copyChannel (kOutput, 0, ch, blockSize);
			output.insert (output.end (), samples.begin (), samples.end ());
		}
	}
	return output;
}

/** The same signal as the reference run, split into blocks of another length: one output
    per channel, in sample order. */
std::vector<std::vector<double>> channelsOf (const std::vector<double>& interleavedBlocks, int32 blockSize)
{
	std::vector<std::vector<double>> channels (2);
	for (size_t b = 0; b < interleavedBlocks.size (); b += 2 * size_t (blockSize))
		for (int32 ch = 0; ch < 2; ++ch)
			channels[size_t (ch)].insert (channels[size_t (ch)].end (),
			                              interleavedBlocks.begin () + long (b) + ch * blockSize,
			                              interleavedBlocks.begin () + long (b) + (ch + 1) * blockSize);
	return channels;
}

void expectFiniteUnderCeiling (const std::vector<double>& output, int32 sampleSize)
{
	const double bound = kCeiling * (sampleSize == kSample64 ? 1.0 + 1e-9 : 1.0 + 2.0 * FLT_EPSILON);
	for (size_t i = 0; i < output.size (); ++i)
	{
		ASSERT_TRUE (std::isfinite (output[i])) << "sample " << i;
		ASSERT_LE (std::fabs (output[i]), bound) << "sample " << i;
	}
}

//------------------------------------------------------------------------
class WithoutSetup : public ::testing::TestWithParam<int32>
{
};

// A host that activates without setupProcessing: the processor runs at its initial rate
// of 44100 Hz, and a block in either sample size is handled by its own size.
TEST_P (WithoutSetup, ProcessRunsAtTheInitialRate)
{
	const int32 blockSize = GetParam ();
	auto plugin = createProcessor ();
	ASSERT_TRUE (plugin);
	ASSERT_EQ (plugin->setActive (true), kResultOk);
	EXPECT_EQ (plugin->processor ()->getLatencySamples (), 220u);
	auto buffers = stereoBuffers (blockSize, 1024);
	const auto output = runSignal (plugin->processor (), *buffers, 1024, 8);
	expectFiniteUnderCeiling (output, blockSize);
	EXPECT_EQ (buffers->guardReport (), "");

	// The same as a host that set up 44100 Hz in the block's own size.
	ProcessSettings settings;
	settings.symbolicSampleSize = blockSize;
	settings.maxSamples = 1024;
	ProcessorHost proper (settings);
	ASSERT_TRUE (proper.ok ());
	auto properBuffers = stereoBuffers (blockSize, 1024);
	EXPECT_EQ (output, runSignal (proper.processor (), *properBuffers, 1024, 8));
}

INSTANTIATE_TEST_SUITE_P (SampleSizes, WithoutSetup, ::testing::Values (int32 (kSample32), int32 (kSample64)),
                          [] (const auto& info) { return info.param == kSample64 ? "Sample64" : "Sample32"; });

//------------------------------------------------------------------------
// terminate while active (the host forgot setActive (false)); the instance is then
// initialized and activated again and must start afresh, exactly like a new one. The
// kvhost instance still thinks it is active and deactivates and terminates it once more
// on destruction: also calls out of order.
TEST (TerminateWhileActive, ThenInitializeAgainStartsAfresh)
{
	auto plugin = createProcessor ();
	ASSERT_TRUE (plugin);
	ProcessSetup setup {kRealtime, kSample32, 256, 44100.0};
	ASSERT_EQ (plugin->processor ()->setupProcessing (setup), kResultOk);
	ASSERT_EQ (plugin->setActive (true), kResultOk);
	auto buffers = stereoBuffers (kSample32, 256);
	runSignal (plugin->processor (), *buffers, 256, 4);

	EXPECT_EQ (plugin->component ()->terminate (), kResultOk);
	EXPECT_EQ (plugin->component ()->initialize (&kvhost::hostContext ()), kResultOk);
	ASSERT_EQ (plugin->processor ()->setupProcessing (setup), kResultOk);
	EXPECT_EQ (plugin->component ()->setActive (true), kResultOk);
	const auto again = runSignal (plugin->processor (), *buffers, 256, 8);

	ProcessSettings settings;
	settings.maxSamples = 256;
	ProcessorHost fresh (settings);
	ASSERT_TRUE (fresh.ok ());
	auto freshBuffers = stereoBuffers (kSample32, 256);
	EXPECT_EQ (again, runSignal (fresh.processor (), *freshBuffers, 256, 8));
	EXPECT_EQ (buffers->guardReport (), "");
}

// Activation after terminate, with no buses: the host still hands in stereo buffers.
TEST (TerminateWhileActive, ActivationAndProcessAfterTerminate)
{
	auto plugin = createProcessor ();
	ASSERT_TRUE (plugin);
	ASSERT_EQ (plugin->setActive (true), kResultOk);
	EXPECT_EQ (plugin->component ()->terminate (), kResultOk);
	EXPECT_EQ (plugin->component ()->setActive (true), kResultOk);
	auto buffers = stereoBuffers (kSample64, 512);
	const auto output = runSignal (plugin->processor (), *buffers, 512, 4);
	for (double y : output)
		ASSERT_TRUE (std::isfinite (y));
	EXPECT_EQ (plugin->component ()->setActive (false), kResultOk);
	EXPECT_EQ (plugin->component ()->setActive (false), kResultOk);
	EXPECT_EQ (buffers->guardReport (), "");
}

//------------------------------------------------------------------------
// The last reference released while the processor is active (and perhaps processing, or
// terminated without deactivation). Nothing to see in a plain build; the sanitizer build
// reports any buffer left behind as a leak and any use after release.
enum class Teardown
{
	kActive,
	kActiveAndProcessing,
	kTerminatedWhileActive
};

std::string teardownName (const ::testing::TestParamInfo<Teardown>& info)
{
	static const char* const names[] = {"Active", "ActiveAndProcessing", "TerminatedWhileActive"};
	return names[static_cast<int> (info.param)];
}

class DestroyedWhileActive : public ::testing::TestWithParam<Teardown>
{
};

TEST_P (DestroyedWhileActive, ReleasesEverything)
{
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	IPtr<IComponent> component = module->createInstance<IComponent> (PlugProcessorUID.toTUID ());
	ASSERT_TRUE (component);
	FUnknownPtr<IAudioProcessor> processor (component);
	ASSERT_TRUE (processor);
	ASSERT_EQ (component->initialize (&kvhost::hostContext ()), kResultOk);
	ProcessSetup setup {kRealtime, kSample64, 128, 96000.0};
	ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
	ASSERT_EQ (component->setActive (true), kResultOk);
	if (GetParam () == Teardown::kActiveAndProcessing)
		processor->setProcessing (true);
	auto buffers = stereoBuffers (kSample64, 128);
	runSignal (processor, *buffers, 128, 3);
	if (GetParam () == Teardown::kTerminatedWhileActive)
	{
		EXPECT_EQ (component->terminate (), kResultOk);
	}
	processor = nullptr;
	component = nullptr; // the last reference: the destructor runs here
	EXPECT_EQ (buffers->guardReport (), "");
}

INSTANTIATE_TEST_SUITE_P (Ways, DestroyedWhileActive,
                          ::testing::Values (Teardown::kActive, Teardown::kActiveAndProcessing,
                                             Teardown::kTerminatedWhileActive),
                          teardownName);

//------------------------------------------------------------------------
struct LongBlockCase
{
	const char* name;
	int32 sampleSize;
	int32 declaredMaximum; // what setupProcessing told the plug-in
	int32 blockSize;       // what the host then hands in
};

void PrintTo (const LongBlockCase& c, std::ostream* os) { *os << c.name; }

class LongerThanDeclared : public ::testing::TestWithParam<LongBlockCase>
{
};

// The engine keeps no buffer per block: a block of any length gives exactly the samples
// that the same signal gives in short blocks.
TEST_P (LongerThanDeclared, BlocksGiveTheSameSamplesAsShortOnes)
{
	const LongBlockCase& c = GetParam ();
	constexpr int32 kShort = 64;
	const long total = 4L * c.blockSize;

	ProcessSettings settings;
	settings.symbolicSampleSize = c.sampleSize;
	settings.maxSamples = c.declaredMaximum;
	ProcessorHost liar (settings);
	ASSERT_TRUE (liar.ok ());
	auto longBuffers = stereoBuffers (c.sampleSize, c.blockSize);
	const auto longOutput = runSignal (liar.processor (), *longBuffers, c.blockSize, 4);
	EXPECT_EQ (longBuffers->guardReport (), "");

	settings.maxSamples = kShort;
	ProcessorHost proper (settings);
	ASSERT_TRUE (proper.ok ());
	auto shortBuffers = stereoBuffers (c.sampleSize, kShort);
	const auto shortOutput = runSignal (proper.processor (), *shortBuffers, kShort, total / kShort);

	EXPECT_EQ (channelsOf (longOutput, c.blockSize), channelsOf (shortOutput, kShort));
	expectFiniteUnderCeiling (longOutput, c.sampleSize);
}

INSTANTIATE_TEST_SUITE_P (
    Table, LongerThanDeclared,
    ::testing::Values (LongBlockCase {"Declared64Got4096", kSample32, 64, 4096},
                       LongBlockCase {"Declared64Got4096Double", kSample64, 64, 4096},
                       LongBlockCase {"Declared512Got16384", kSample64, 512, 16384},
                       LongBlockCase {"DeclaredZeroGot1024", kSample32, 0, 1024},
                       LongBlockCase {"DeclaredNegativeGot1024", kSample64, -1, 1024}),
    [] (const auto& info) { return std::string (info.param.name); });

//------------------------------------------------------------------------
// A sample count of zero or below touches no audio, whatever path the block would take.
TEST (SampleCount, ZeroOrNegativeTouchesNoAudio)
{
	for (int32 size : {int32 (kSample32), int32 (kSample64)})
		for (int32 count : {0, -1, -4096, INT_MIN})
			for (bool bypass : {false, true})
			{
				SCOPED_TRACE (::testing::Message () << (size == kSample64 ? "64" : "32") << "-bit, " << count
				                                    << " samples" << (bypass ? ", bypass" : ""));
				ProcessSettings settings;
				settings.symbolicSampleSize = size;
				ProcessorHost host (settings);
				ASSERT_TRUE (host.ok ());
				if (bypass)
				{
					kvhost::ParameterChanges on (1, 1);
					on.add (kBypassId, 1.0);
					host.sendParameters (on);
				}
				auto buffers = host.makeBuffers ();
				fillInputs (*buffers, 0, 1.5);
				buffers->fill (kOutput, 0.25);
				ProcessData& data = buffers->prepare (0);
				data.numSamples = count;
				EXPECT_EQ (host.processor ()->process (data), kResultOk);
				for (int32 ch = 0; ch < 2; ++ch)
					EXPECT_EQ (buffers->copyChannel (kOutput, 0, ch, 256), std::vector<double> (256, 0.25));
				EXPECT_EQ (buffers->guardReport (), "");
			}
}

//------------------------------------------------------------------------
// setupProcessing with another rate while active (the host skipped the deactivation): the
// buffers stay those of the activation, sized for the old rate, and the limiter keeps
// working inside them.
TEST (RateChangeWhileActive, BuffersStayThoseOfTheActivation)
{
	struct Rates
	{
		double active, changed;
	};
	for (const Rates& r : {Rates {8000.0, 192000.0}, Rates {192000.0, 8000.0}, Rates {44100.0, 384000.0}})
		for (int32 size : {int32 (kSample32), int32 (kSample64)})
		{
			SCOPED_TRACE (::testing::Message () << r.active << " Hz, then " << r.changed << " Hz, "
			                                    << (size == kSample64 ? "64" : "32") << "-bit");
			ProcessSettings settings;
			settings.sampleRate = r.active;
			settings.symbolicSampleSize = size;
			settings.maxSamples = 2048;
			ProcessorHost host (settings);
			ASSERT_TRUE (host.ok ());
			const uint32 latency = host.processor ()->getLatencySamples ();
			auto buffers = host.makeBuffers ();
			runSignal (host.processor (), *buffers, 2048, 2);
			ASSERT_EQ (host.setup (r.changed, size), kResultOk);
			EXPECT_EQ (host.processor ()->getLatencySamples (), latency) << "the delay follows activation only";

			// Parameter changes make the processor derive its settings with the new rate.
			kvhost::ParameterChanges in (4, 2);
			std::vector<double> output;
			for (long block = 0; block < 6; ++block)
			{
				in.clear ();
				in.add (kReleaseId, 0.1 * double (block));
				in.add (kLookAheadId, block % 2 ? 1.0 : 0.0);
				for (int32 ch = 0; ch < 2; ++ch)
					for (int32 i = 0; i < 2048; ++i)
						buffers->setSample (kInput, 0, ch, i, testSignal (ch, block * 2048 + i, 1.5));
				ASSERT_EQ (host.run (*buffers, 2048, &in), kResultOk);
				for (int32 ch = 0; ch < 2; ++ch)
				{
					const auto samples = buffers->copyChannel (kOutput, 0, ch, 2048);
					output.insert (output.end (), samples.begin (), samples.end ());
				}
			}
			expectFiniteUnderCeiling (output, size);
			EXPECT_EQ (buffers->guardReport (), "");
		}
}

//------------------------------------------------------------------------
// A host's parameter queue whose point count disagrees with the points it holds: it answers
// getPoint for those points only. Host-owned, not reference counted.
class LyingQueue final : public IParamValueQueue
{
public:
	LyingQueue (ParamID id, int32 claimed) : id (id), claimed (claimed) {}
	ParamID PLUGIN_API getParameterId () override { return id; }
	int32 PLUGIN_API getPointCount () override { return claimed; }
	tresult PLUGIN_API getPoint (int32 index, int32& offset, ParamValue& value) override
	{
		if (index < 0 || index >= 2)
			return kResultFalse;
		offset = index * 10;
		value = index == 0 ? 0.2 : 0.7;
		return kResultOk;
	}
	tresult PLUGIN_API addPoint (int32, ParamValue, int32&) override { return kResultFalse; }
	tresult PLUGIN_API queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 PLUGIN_API addRef () override { return 1; }
	uint32 PLUGIN_API release () override { return 1; }

private:
	ParamID id;
	int32 claimed;
};

/** Three queue slots; the middle one hands out no queue. */
class GappyChanges final : public IParameterChanges
{
public:
	explicit GappyChanges (IParamValueQueue* queue) : queue (queue) {}
	int32 PLUGIN_API getParameterCount () override { return 3; }
	IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return index == 2 ? queue : nullptr; }
	IParamValueQueue* PLUGIN_API addParameterData (const ParamID&, int32&) override { return nullptr; }
	tresult PLUGIN_API queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 PLUGIN_API addRef () override { return 1; }
	uint32 PLUGIN_API release () override { return 1; }

private:
	IParamValueQueue* queue;
};

TEST (LyingParameterQueues, OnlyAPointThatCanBeReadIsStored)
{
	struct Case
	{
		int32 claimed;
		double gain; // stored afterwards; 0.5 is the value before
	};
	for (const Case& c : {Case {2, 0.7}, Case {1, 0.2}, Case {3, 0.5}, Case {0, 0.5}, Case {-1, 0.5},
	                      Case {INT32_MAX, 0.5}, Case {INT32_MIN, 0.5}, Case {INT32_MIN + 1, 0.5}})
	{
		SCOPED_TRACE (::testing::Message () << "claimed " << c.claimed);
		ProcessorHost host;
		ASSERT_TRUE (host.ok ());
		LyingQueue queue (kGainId, c.claimed);
		GappyChanges changes (&queue);
		auto buffers = host.makeBuffers ();
		fillInputs (*buffers, 0, 1.5);
		EXPECT_EQ (host.run (*buffers, 256, &changes), kResultOk);
		EXPECT_EQ (host.state ().gain, c.gain);
		for (int32 ch = 0; ch < 2; ++ch)
			for (double y : buffers->copyChannel (kOutput, 0, ch, 256))
				ASSERT_TRUE (std::isfinite (y));
	}
}

//------------------------------------------------------------------------
// The controller used before initialize and after terminate: no parameters to set, no
// crash, and a refused stream is still refused.
TEST (ControllerOutOfOrder, StateBeforeInitializeAndAfterTerminate)
{
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	IPtr<IEditController> controller = module->createInstance<IEditController> (PlugControllerUID.toTUID ());
	ASSERT_TRUE (controller);
	const auto record = encodeState ({0, 0.25, 1.0, 0.5, 1, 1, 0});

	auto feed = [&] (const char* when) {
		SCOPED_TRACE (when);
		kvhost::ByteStream good (record);
		controller->setComponentState (&good); // nothing to set it into: either answer is fine
		kvhost::ByteStream shortStream (std::vector<std::uint8_t> (record.begin (), record.begin () + 20));
		EXPECT_EQ (controller->setComponentState (&shortStream), kResultFalse);
		EXPECT_EQ (controller->setComponentState (nullptr), kResultFalse);
		EXPECT_EQ (controller->getParameterCount (), 0);
		EXPECT_EQ (controller->getParamNormalized (kGainId), 0.0);
		EXPECT_NE (controller->setParamNormalized (kGainId, 0.5), kResultOk);
		ParameterInfo info {};
		EXPECT_NE (controller->getParameterInfo (0, info), kResultOk);
		String128 text {};
		EXPECT_NE (controller->getParamStringByValue (kGainId, 0.5, text), kResultOk);
	};
	feed ("before initialize");
	ASSERT_EQ (controller->initialize (&kvhost::hostContext ()), kResultOk);
	EXPECT_EQ (controller->getParameterCount (), 12);
	EXPECT_EQ (controller->terminate (), kResultOk);
	feed ("after terminate");
	EXPECT_EQ (controller->terminate (), kResultOk) << "a second terminate";
}

} // namespace
} // namespace kvtest
