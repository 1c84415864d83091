// The host library's own behaviour, where tests of the plug-in depend on it:
// error reporting when loading, stream cut-offs, parameter queues, buffers
// and their guards.
#include "plugfixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST (KvhostModule, MissingBundleIsReported)
{
	std::string error;
	EXPECT_EQ (kvhost::Module::open ("/nonexistent/Nothing.vst3", error), nullptr);
	// The error is matched by substring, so further detail such as the path may surround it.
	EXPECT_NE (error.find ("not found"), std::string::npos) << error;
}

TEST (KvhostModule, BundleWithoutModuleFileIsReported)
{
	const std::string folder = makeTempFolder ("kvhost-empty-");
	ASSERT_FALSE (folder.empty ());
	std::string error;
	EXPECT_EQ (kvhost::Module::open (folder, error), nullptr);
	EXPECT_NE (error.find ("has no module file"), std::string::npos) << error;
	// std::filesystem::remove deletes only an empty folder, which this one still is; the next test
	// writes a file and so uses remove_all.
	std::filesystem::remove (folder);
}

TEST (KvhostModule, LibraryWithoutEntryPointsIsReported)
{
	std::string error;
#if defined(_WIN32)
	const char* library = "C:/windows/system32/kernel32.dll";
#else
	const char* library = "/lib/x86_64-linux-gnu/libm.so.6";
#endif
	EXPECT_EQ (kvhost::Module::open (library, error), nullptr);
	// The expected message is built from moduleEntryName, so it follows the platform's entry name,
	// not a fixed string.
	EXPECT_NE (error.find (std::string ("does not export ") + kvhost::moduleEntryName ()), std::string::npos)
	    << error;
}

TEST (KvhostModule, FileThatIsNoLibraryIsReported)
{
	const std::string folder = makeTempFolder ("kvhost-text-");
	ASSERT_FALSE (folder.empty ());
	const std::string file = folder + "/notes.txt";
	// The temporary ofstream is flushed and closed at the end of this statement, before open reads
	// the file.
	std::ofstream (file) << "no library\n";
	std::string error;
	EXPECT_EQ (kvhost::Module::open (file, error), nullptr);
	EXPECT_NE (error.find ("cannot load"), std::string::npos) << error;
	std::filesystem::remove_all (folder);
}

TEST (KvhostModule, OpensTheBundleFolderAndTheModuleFile)
{
	std::string error;
	// The trailing slash checks that a folder path ending in a separator opens; modulePath then
	// feeds the file form back in, and both opens must list the same number of classes.
	auto byFolder = kvhost::Module::open (bundlePath () + "/", error);
	ASSERT_TRUE (byFolder) << error;
	auto byFile = kvhost::Module::open (byFolder->modulePath (), error);
	ASSERT_TRUE (byFile) << error;
	EXPECT_EQ (byFile->classes ().size (), byFolder->classes ().size ());
	EXPECT_TRUE (byFolder->findCategory (kVstAudioEffectClass));
}

TEST (KvhostPlugin, CreatesTheComponentAndWhatControllerThereIs)
{
	IPtr<kvhost::ComponentHandler> handler = owned (new kvhost::ComponentHandler);
	kvhost::PluginOptions options;
	options.componentHandler = handler;
	auto plugin = createPlugin (options);
	ASSERT_TRUE (plugin);
	EXPECT_TRUE (plugin->component ());
	EXPECT_TRUE (plugin->processor ());
	// A missing controller passes only when the plug-in says why in its note; with a controller,
	// the component's state must transfer to it.
	if (!plugin->controller ())
		EXPECT_FALSE (plugin->controllerNote ().empty ());
	else
		EXPECT_EQ (plugin->transferState (), kResultOk);
}

//------------------------------------------------------------------------
TEST (KvhostStream, TransfersStopAtTheLimit)
{
	// With a limit of 6: the first write stores 4 bytes, the second fits only 2 and still returns
	// kResultOk with done = 2, and the third fits nothing and returns kResultFalse with done = 0.
	kvhost::ByteStream stream (6);
	char data[4] = {1, 2, 3, 4};
	int32 done = -1;
	EXPECT_EQ (stream.write (data, 4, &done), kResultOk);
	EXPECT_EQ (done, 4);
	EXPECT_EQ (stream.write (data, 4, &done), kResultOk); // short: a file system filling up
	EXPECT_EQ (done, 2);
	EXPECT_EQ (stream.write (data, 4, &done), kResultFalse);
	EXPECT_EQ (done, 0);
	EXPECT_EQ (stream.bytes (), (std::vector<std::uint8_t> {1, 2, 3, 4, 1, 2}));

	stream.rewind ();
	// A limit of 5 cuts reads short of the 6 stored bytes: asking for 8 gives 5 with kResultOk,
	// and the next read finds nothing and gives kResultFalse.
	stream.setLimit (5);
	char back[8] = {};
	EXPECT_EQ (stream.read (back, 8, &done), kResultOk);
	EXPECT_EQ (done, 5);
	EXPECT_EQ (stream.read (back, 8, &done), kResultFalse);
	EXPECT_EQ (done, 0);
}

TEST (KvhostStream, SeekAndTell)
{
	kvhost::ByteStream stream (std::vector<std::uint8_t> (10, 7));
	int64 pos = -1;
	// Over 10 bytes: set 3 gives 3, current +2 gives 5, end -1 gives 9, and current -20 would
	// reach -11, so it is refused and tell shows the position still at 9.
	EXPECT_EQ (stream.seek (3, IBStream::kIBSeekSet, &pos), kResultOk);
	EXPECT_EQ (pos, 3);
	EXPECT_EQ (stream.seek (2, IBStream::kIBSeekCur, &pos), kResultOk);
	EXPECT_EQ (pos, 5);
	EXPECT_EQ (stream.seek (-1, IBStream::kIBSeekEnd, &pos), kResultOk);
	EXPECT_EQ (pos, 9);
	EXPECT_EQ (stream.seek (-20, IBStream::kIBSeekCur, &pos), kResultFalse);
	EXPECT_EQ (stream.tell (&pos), kResultOk);
	EXPECT_EQ (pos, 9);
}

//------------------------------------------------------------------------
TEST (KvhostParameterChanges, QueuesAreReusedPerIdAndLimited)
{
	// Room for 2 queues: id 7 twice gives the same queue at index 0, id 0xFFFFFFFF takes index 1,
	// and a third id, 9, is refused with nullptr while the count stays 2.
	kvhost::ParameterChanges changes (2, 3);
	int32 index = -1;
	IParamValueQueue* a = changes.addParameterData (7, index);
	ASSERT_TRUE (a);
	EXPECT_EQ (index, 0);
	EXPECT_EQ (changes.addParameterData (7, index), a);
	EXPECT_EQ (index, 0);
	EXPECT_TRUE (changes.addParameterData (0xFFFFFFFF, index));
	EXPECT_EQ (index, 1);
	EXPECT_EQ (changes.addParameterData (9, index), nullptr);
	EXPECT_EQ (changes.getParameterCount (), 2);
	EXPECT_EQ (changes.getParameterData (2), nullptr);
	EXPECT_EQ (changes.getParameterData (-1), nullptr);
	changes.clear ();
	EXPECT_EQ (changes.getParameterCount (), 0);
	// After clear, id 9, refused before, gets a queue reporting its own id and no points, so
	// reused storage carries no old points.
	IParamValueQueue* again = changes.addParameterData (9, index);
	ASSERT_TRUE (again);
	EXPECT_EQ (again->getParameterId (), 9u);
	EXPECT_EQ (again->getPointCount (), 0);
}

TEST (KvhostParameterChanges, PointsSortedByOffsetWithinCapacity)
{
	// Room for 3 points: 100 lands at index 0, 0 goes in before it, a second 100 replaces the
	// first at index 1, and 50 makes three points at 0, 50 and 100, so a fourth at 60 is refused.
	kvhost::ParameterChanges changes (1, 3);
	auto* queue = changes.queueFor (2);
	ASSERT_TRUE (queue);
	int32 index = -1;
	EXPECT_EQ (queue->addPoint (100, 0.75, index), kResultOk);
	EXPECT_EQ (queue->addPoint (0, 0.25, index), kResultOk);
	EXPECT_EQ (index, 0);
	EXPECT_EQ (queue->addPoint (100, 0.5, index), kResultOk); // same offset: replaced
	EXPECT_EQ (index, 1);
	EXPECT_EQ (queue->addPoint (50, 0.4, index), kResultOk);
	EXPECT_EQ (queue->addPoint (60, 0.4, index), kResultFalse);
	ASSERT_EQ (queue->getPointCount (), 3);
	int32 offset = 0;
	ParamValue value = 0;
	EXPECT_EQ (queue->getPoint (2, offset, value), kResultOk);
	EXPECT_EQ (offset, 100);
	EXPECT_EQ (value, 0.5);
	EXPECT_EQ (queue->getPoint (3, offset, value), kResultFalse);
	EXPECT_EQ (queue->getPoint (-1, offset, value), kResultFalse);
}

//------------------------------------------------------------------------
TEST (KvhostBuffers, InPlaceSharesTheInputBuffers)
{
	kvhost::BufferLayout layout;
	layout.inputChannels = {2};
	layout.outputChannels = {3};
	// Input bus of 2 channels and output bus of 3: the first two outputs share the inputs'
	// buffers, and the third has no input to share, so it needs its own.
	layout.inPlace = true;
	kvhost::ProcessBuffers buffers (layout);
	ProcessData& data = buffers.prepare (16);
	EXPECT_EQ (data.outputs[0].channelBuffers32[0], data.inputs[0].channelBuffers32[0]);
	EXPECT_EQ (data.outputs[0].channelBuffers32[1], data.inputs[0].channelBuffers32[1]);
	EXPECT_NE (data.outputs[0].channelBuffers32[2], nullptr);
	EXPECT_NE (data.outputs[0].channelBuffers32[2], data.inputs[0].channelBuffers32[0]);
	EXPECT_EQ (buffers.guardReport (), "");
}

TEST (KvhostBuffers, GuardsCatchWritesOutsideTheBuffers)
{
	// channelBuffers32 is read for 64-bit samples too: in AudioBusBuffers it shares a union with
	// channelBuffers64, so only its address is used, scaled below by the sample size.
	for (int32 size : {int32 (kSample32), int32 (kSample64)})
	{
		kvhost::BufferLayout layout;
		layout.symbolicSampleSize = size;
		layout.maxSamples = 100;
		kvhost::ProcessBuffers buffers (layout);
		ProcessData& data = buffers.prepare (100);
		EXPECT_EQ (buffers.guardReport (), "");
		auto* bytes = reinterpret_cast<unsigned char*> (data.outputs[0].channelBuffers32[1]);
		const size_t sampleBytes = size == kSample64 ? 8 : 4;
		// 100 samples times 4 bytes puts this at byte 400 for 32-bit samples, and at byte 800 for
		// 64-bit ones.
		bytes[100 * sampleBytes] = 0; // one byte past the last sample
		EXPECT_NE (buffers.guardReport ().find ("guard after output bus 0 channel 1"), std::string::npos)
		    << buffers.guardReport ();
	}
	// With the default layout, index 2 lies past input bus 0's channel pointers and outputs[1]
	// past the only output bus, as the reports expected here show.
	kvhost::ProcessBuffers buffers ({});
	ProcessData& data = buffers.prepare (8);
	data.inputs[0].channelBuffers32[2] = nullptr; // past the channel-pointer array
	EXPECT_NE (buffers.guardReport ().find ("after the channel pointers of input bus 0"), std::string::npos);
	kvhost::ProcessBuffers more ({});
	more.prepare (8).outputs[1].numChannels = 0; // past the bus array
	EXPECT_NE (more.guardReport ().find ("after the output bus array"), std::string::npos);
}

TEST (KvhostBuffers, PrepareUndoesChangesAndCutsToCapacity)
{
	kvhost::BufferLayout layout;
	layout.maxSamples = 32;
	kvhost::ProcessBuffers buffers (layout);
	// Set before prepare and carried into bus 0; 3 marks the first two channels, bits 0 and 1.
	buffers.setInputSilenceFlags (0, 3);
	ProcessData& data = buffers.prepare (64);
	// 64 samples are asked for but maxSamples is 32, so prepare cuts the block to 32.
	EXPECT_EQ (data.numSamples, 32);
	EXPECT_EQ (data.inputs[0].silenceFlags, 3u);
	float* left = data.inputs[0].channelBuffers32[0];
	data.inputs[0].channelBuffers32[0] = nullptr;
	data.outputs[0].silenceFlags = 1;
	data.numInputs = 0;
	// The data reference from the first prepare is read again without rebinding, so prepare hands
	// back the same object and restores the pointer, flags and bus count the test changed.
	buffers.prepare (8);
	EXPECT_EQ (data.inputs[0].channelBuffers32[0], left);
	EXPECT_EQ (data.outputs[0].silenceFlags, 0u);
	EXPECT_EQ (data.numInputs, 1);
	EXPECT_EQ (data.numSamples, 8);
	EXPECT_EQ (buffers.guardReport (), "");
}

} // namespace
} // namespace kvtest
