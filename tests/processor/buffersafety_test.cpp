// The processor writes only where the host's buffers are: blocks whose sample
// size disagrees with the setup, buses with other channel counts than two,
// null channel pointers and bus arrays. Every channel buffer, channel-pointer
// array and bus array is framed by guard zones that must stay intact; the
// outputs must be what a careful plug-in writes.
#include "plugfixture.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int32 kBlock = 64; // the buffers' full capacity: the rear guards sit right after it
constexpr int kBlocks = 3;
constexpr double kSentinel = 0.25;
constexpr double kPeak = 1.5;

enum class Path
{
	kSilence,
	kBypass,
	kEngine
};
const char* pathName (Path p) { return p == Path::kSilence ? "Silence" : p == Path::kBypass ? "Bypass" : "Engine"; }

enum class Nulls
{
	kNone,
	kLeftInput,      // one input channel pointer null
	kRightOutput,    // one output channel pointer null
	kInputPointers,  // channelBuffers of the input bus null
	kOutputPointers, // channelBuffers of the output bus null
	kInputBusArray,  // inputs null with numInputs 1
	kOutputBusArray  // outputs null with numOutputs 1
};
const char* nullsName (Nulls n)
{
	static const char* const names[] = {"None", "LeftInput", "RightOutput", "InputPointers", "OutputPointers",
	                                    "InputBusArray", "OutputBusArray"};
	return names[static_cast<int> (n)];
}

struct RunSpec
{
	int32 setupSize;
	int32 blockSize;
	Path path;
	bool inPlace;
	int32 inChannels;
	int32 outChannels;
	Nulls nulls;
};

std::string describe (const RunSpec& r)
{
	return std::string ("setup ") + (r.setupSize == kSample64 ? "64" : "32") + ", block " +
	       (r.blockSize == kSample64 ? "64" : "32") + ", " + pathName (r.path) + (r.inPlace ? ", in place" : "") + ", " +
	       std::to_string (r.inChannels) + "/" + std::to_string (r.outChannels) + " channels, nulls " +
	       nullsName (r.nulls);
}

using Channels = std::vector<std::vector<double>>;

struct Outcome
{
	std::vector<Channels> inputs;  // per block, what the host put in
	std::vector<Channels> outputs; // per block, what the output buffers hold after process
	std::vector<std::vector<SentPoint>> sent;
	std::string guards;
};

Outcome runBlocks (const RunSpec& r, bool guarded = true)
{
	Outcome outcome;
	ProcessSettings settings;
	settings.symbolicSampleSize = r.setupSize;
	settings.maxSamples = kBlock;
	settings.negotiateStereo = false;
	ProcessorHost host (settings);
	if (!host.ok ())
		return outcome;
	// A host that goes on with other channel counts after its arrangement was refused.
	SpeakerArrangement in = r.inChannels == 2 ? SpeakerArr::kStereo : r.inChannels == 6 ? SpeakerArr::k51 : SpeakerArr::kMono;
	SpeakerArrangement out = r.outChannels == 2 ? SpeakerArr::kStereo : r.outChannels == 6 ? SpeakerArr::k51 : SpeakerArr::kMono;
	const bool stereo = r.inChannels == 2 && r.outChannels == 2;
	EXPECT_EQ (host.processor ()->setBusArrangements (&in, 1, &out, 1), stereo ? kResultTrue : kResultFalse);

	if (r.path == Path::kBypass)
	{
		kvhost::ParameterChanges bypass (1, 1);
		bypass.add (10, 1.0);
		host.sendParameters (bypass);
	}

	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = r.blockSize;
	layout.maxSamples = kBlock;
	layout.inputChannels = {r.inChannels};
	layout.outputChannels = {r.outChannels};
	layout.inPlace = r.inPlace;
	layout.guardBytes = guarded ? 64 : 0;
	layout.guardSlots = guarded ? 4 : 0;
	kvhost::ProcessBuffers buffers (layout);
	if (r.path == Path::kSilence)
		buffers.setInputSilenceFlags (0, (uint64 (1) << r.inChannels) - 1);
	kvhost::ParameterChanges sent (8, 4);

	for (int block = 0; block < kBlocks; ++block)
	{
		buffers.fill (kOutput, kSentinel);
		fillInputs (buffers, long (block) * kBlock, kPeak);
		Channels inputs;
		for (int32 ch = 0; ch < r.inChannels; ++ch)
			inputs.push_back (buffers.copyChannel (kInput, 0, ch, kBlock));
		outcome.inputs.push_back (inputs);

		sent.clear ();
		ProcessData& data = buffers.prepare (kBlock);
		data.outputParameterChanges = &sent;
		switch (r.nulls)
		{
			case Nulls::kNone: break;
			case Nulls::kLeftInput: data.inputs[0].channelBuffers32[0] = nullptr; break;
			case Nulls::kRightOutput: data.outputs[0].channelBuffers32[1] = nullptr; break;
			case Nulls::kInputPointers: data.inputs[0].channelBuffers32 = nullptr; break;
			case Nulls::kOutputPointers: data.outputs[0].channelBuffers32 = nullptr; break;
			case Nulls::kInputBusArray: data.inputs = nullptr; break;
			case Nulls::kOutputBusArray: data.outputs = nullptr; break;
		}
		EXPECT_EQ (host.processor ()->process (data), kResultOk);
		outcome.guards += buffers.guardReport ();

		Channels outputs;
		for (int32 ch = 0; ch < r.outChannels; ++ch)
			outputs.push_back (buffers.copyChannel (kOutput, 0, ch, kBlock));
		outcome.outputs.push_back (outputs);
		outcome.sent.push_back (sentPoints (sent));
	}
	return outcome;
}

/** The limiter's output for the first two channels, from a plain stereo run of the
    block's own format. */
const std::vector<Channels>& engineReference (int32 blockSize)
{
	static std::vector<Channels> reference[2];
	auto& ref = reference[blockSize == kSample64 ? 1 : 0];
	if (ref.empty ())
		ref = runBlocks ({blockSize, blockSize, Path::kEngine, false, 2, 2, Nulls::kNone}, false).outputs;
	return ref;
}

/** What a careful plug-in leaves in output channel 'ch' of block 'block'. */
std::vector<double> expectedOutput (const RunSpec& r, const Outcome& o, int block, int32 ch)
{
	const bool shared = r.inPlace && ch < r.inChannels; // output buffer is the input buffer
	const std::vector<double> untouched =
	    shared ? o.inputs[size_t (block)][size_t (ch)] : std::vector<double> (kBlock, kSentinel);
	const std::vector<double> zeros (kBlock, 0.0);

	if (r.nulls == Nulls::kInputBusArray || r.nulls == Nulls::kOutputBusArray)
		return untouched; // no bus at all
	const bool outPointer = r.nulls != Nulls::kOutputPointers && !(r.nulls == Nulls::kRightOutput && ch == 1);
	if (!outPointer)
		return untouched;
	auto inPointer = [&r] (int32 c) {
		return c < r.inChannels && r.nulls != Nulls::kInputPointers && !(r.nulls == Nulls::kLeftInput && c == 0);
	};
	const bool engineRuns = r.path == Path::kEngine && r.inChannels >= 2 && r.outChannels >= 2 && r.nulls == Nulls::kNone;
	if (engineRuns)
		return ch < 2 ? engineReference (r.blockSize)[size_t (block)][size_t (ch)] : zeros;
	if (shared && inPointer (ch))
		return untouched; // in place: nothing to copy or clear
	if (r.path == Path::kSilence || !inPointer (ch))
		return zeros;
	return o.inputs[size_t (block)][size_t (ch)];
}

void checkRun (const RunSpec& r)
{
	SCOPED_TRACE (describe (r));
	const Outcome o = runBlocks (r);
	ASSERT_EQ (o.outputs.size (), size_t (kBlocks));
	EXPECT_EQ (o.guards, "");
	const bool engineRuns = r.path == Path::kEngine && r.inChannels >= 2 && r.outChannels >= 2 && r.nulls == Nulls::kNone;
	const bool noBus = r.nulls == Nulls::kInputBusArray || r.nulls == Nulls::kOutputBusArray;
	for (int block = 0; block < kBlocks; ++block)
	{
		for (int32 ch = 0; ch < r.outChannels; ++ch)
			EXPECT_EQ (o.outputs[size_t (block)][size_t (ch)], expectedOutput (r, o, block, ch))
			    << "block " << block << ", output channel " << ch;
		// Meters: a block the limiter does not process reports no level; a call without
		// buses reports nothing at all.
		if (noBus)
		{
			EXPECT_TRUE (o.sent[size_t (block)].empty ()) << "block " << block;
		}
		else if (!engineRuns)
		{
			for (const SentPoint& p : o.sent[size_t (block)])
				EXPECT_EQ (p.value, 0.0) << "block " << block << ", id " << p.id;
		}
	}
	if (engineRuns)
	{
		EXPECT_FALSE (o.sent[0].empty ()) << "the limiter ran but the meters did not move";
	}
}

//------------------------------------------------------------------------
struct FormatCase
{
	Path path;
	int32 inChannels, outChannels;
};

class BufferSafetyFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (BufferSafetyFormats, EverySetupAndBlockSize)
{
	const FormatCase& c = GetParam ();
	for (int32 setup : {int32 (kSample32), int32 (kSample64)})
		for (int32 block : {int32 (kSample32), int32 (kSample64)})
			for (bool inPlace : {false, true})
				checkRun ({setup, block, c.path, inPlace, c.inChannels, c.outChannels, Nulls::kNone});
}

std::vector<FormatCase> formatCases ()
{
	std::vector<FormatCase> cases;
	for (Path p : {Path::kSilence, Path::kBypass, Path::kEngine})
		for (auto [i, o] : {std::pair<int32, int32> {2, 2}, {2, 1}, {1, 2}, {1, 1}, {6, 6}, {2, 6}, {6, 2}})
			cases.push_back ({p, i, o});
	return cases;
}

INSTANTIATE_TEST_SUITE_P (Table, BufferSafetyFormats, ::testing::ValuesIn (formatCases ()), [] (const auto& info) {
	return std::string (pathName (info.param.path)) + std::to_string (info.param.inChannels) + "In" +
	       std::to_string (info.param.outChannels) + "Out";
});

struct NullCase
{
	Path path;
	Nulls nulls;
};

class BufferSafetyNulls : public ::testing::TestWithParam<NullCase>
{
};

TEST_P (BufferSafetyNulls, NullPointersAreNeverFollowed)
{
	const NullCase& c = GetParam ();
	for (auto [setup, block] : {std::pair<int32, int32> {kSample32, kSample32}, {kSample64, kSample32}, {kSample32, kSample64}})
		for (bool inPlace : {false, true})
			checkRun ({setup, block, c.path, inPlace, 2, 2, c.nulls});
}

std::vector<NullCase> nullCases ()
{
	std::vector<NullCase> cases;
	for (Path p : {Path::kSilence, Path::kBypass, Path::kEngine})
		for (Nulls n : {Nulls::kLeftInput, Nulls::kRightOutput, Nulls::kInputPointers, Nulls::kOutputPointers,
		                Nulls::kInputBusArray, Nulls::kOutputBusArray})
			cases.push_back ({p, n});
	return cases;
}

INSTANTIATE_TEST_SUITE_P (Table, BufferSafetyNulls, ::testing::ValuesIn (nullCases ()), [] (const auto& info) {
	return std::string (pathName (info.param.path)) + nullsName (info.param.nulls);
});

// Guarded and unguarded buffers give the same result: the guards themselves change nothing.
TEST (BufferSafety, AgreeingFormatsAreExact)
{
	for (int32 size : {int32 (kSample32), int32 (kSample64)})
		for (Path p : {Path::kSilence, Path::kBypass, Path::kEngine})
		{
			const RunSpec r {size, size, p, false, 2, 2, Nulls::kNone};
			SCOPED_TRACE (describe (r));
			const Outcome guarded = runBlocks (r, true);
			const Outcome plain = runBlocks (r, false);
			EXPECT_EQ (guarded.outputs, plain.outputs);
			EXPECT_EQ (guarded.sent, plain.sent);
		}
}

} // namespace
} // namespace kvtest
