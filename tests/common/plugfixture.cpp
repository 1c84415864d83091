/*
 * Test helpers that drive the built bundle through kvhost: a module opened once and cached,
 * plug-in instances made from it, a private copy of the module file for tests that need fresh
 * module-wide state, and a processor host set up the way a host prepares a component before
 * process (). ProcessorHost builds on createPlugin, which builds on sharedModule. Each failure is
 * reported with ADD_FAILURE and yields a null or empty result instead of aborting, so callers
 * check ok () or the returned pointer before use. testSignal and fillInputs make input that
 * depends only on channel and absolute sample index, so blocks filled one after another continue
 * the same waveform.
 */
#include "plugfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace kvtest {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string bundlePath () { return KV_BUNDLE_PATH; }

// Tries up to 100 random names with a suffix below one billion. create_directory returns false
// when the name already exists, so a collision simply moves on to the next name. After 100 misses,
// or when the system has no temporary folder, the result is empty.
std::string makeTempFolder (const std::string& prefix)
{
	namespace fs = std::filesystem;
	std::error_code ec;
	const fs::path base = fs::temp_directory_path (ec);
	if (ec)
		return {};
	// Seeded from random_device so that test processes running at the same time pick different
	// names.
	std::random_device seed;
	std::mt19937_64 random (seed ());
	for (int attempt = 0; attempt < 100; ++attempt)
	{
		const fs::path candidate = base / (prefix + std::to_string (random () % 1000000000u));
		if (fs::create_directory (candidate, ec) && !ec)
			return candidate.generic_string ();
	}
	return {};
}

std::shared_ptr<kvhost::Module> sharedModule ()
{
	// Both statics live for the whole test program. Once an open has failed, error is non-empty,
	// so later calls skip the open and only report the failure again.
	static std::shared_ptr<kvhost::Module> module;
	static std::string error;
	if (!module && error.empty ())
	{
		module = kvhost::Module::open (bundlePath (), error);
		// Makes sure a failed open always leaves a non-empty error; otherwise every call would
		// retry the open.
		if (!module && error.empty ())
			error = "unknown failure";
	}
	if (!module)
		ADD_FAILURE () << "cannot open the bundle: " << error;
	return module;
}

FreshModuleFile::FreshModuleFile ()
{
	std::string error;
	const std::string source = kvhost::resolveModulePath (bundlePath (), error);
	// The folder is only made when the module file was resolved, so an empty folder covers both
	// failures. The message shows the resolver's error, which is empty when only the folder
	// creation failed.
	if (!source.empty ())
		folder = makeTempFolder ("kvtest-module-");
	if (folder.empty ())
	{
		ADD_FAILURE () << "cannot prepare a fresh module copy: " << error;
		return;
	}
	// When the source has no separator, find_last_of returns npos, and npos + 1 wraps to 0, so the
	// whole source string is used as the file name.
	const std::string target = folder + "/" + source.substr (source.find_last_of ("/\\") + 1);
	std::ifstream in (source, std::ios::binary);
	std::ofstream out (target, std::ios::binary);
	out << in.rdbuf ();
	// Closing flushes the copy, so a failed write shows in out's state before the check below.
	out.close ();
	if (!in || !out)
	{
		ADD_FAILURE () << "cannot copy " << source << " to " << target;
		return;
	}
	// path is set only after a complete copy. It stays empty on every failure path above.
	path = target;
}

FreshModuleFile::~FreshModuleFile ()
{
	// Errors are collected in ec rather than thrown from the destructor. The file goes first
	// because filesystem::remove only deletes an empty folder.
	std::error_code ec;
	if (!path.empty ())
		std::filesystem::remove (path, ec);
	if (!folder.empty ())
		std::filesystem::remove (folder, ec);
}

std::unique_ptr<kvhost::PluginInstance> createPlugin (const kvhost::PluginOptions& options)
{
	auto module = sharedModule ();
	// sharedModule has already added a failure, so none is added here.
	if (!module)
		return nullptr;
	std::string error;
	auto plugin = kvhost::PluginInstance::create (module, error, options);
	if (!plugin)
		ADD_FAILURE () << "cannot create the plug-in: " << error;
	return plugin;
}

//------------------------------------------------------------------------
ProcessorHost::ProcessorHost (const ProcessSettings& settings) : config (settings)
{
	kvhost::PluginOptions options;
	// The component alone, without a controller, as the class promises.
	options.withController = false;
	plugin = createPlugin (options);
	if (!plugin)
		return;
	// A plug-in that is no IAudioProcessor is dropped, so ok () returns false and processor () is
	// never reached through a null instance.
	if (!plugin->processor ())
	{
		ADD_FAILURE () << "the component is no IAudioProcessor";
		plugin.reset ();
		return;
	}
	if (config.negotiateStereo)
	{
		// Arrangements are set before setupProcessing and activation. The EXPECT records a
		// mismatch but lets the setup go on.
		SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
		EXPECT_EQ (processor ()->setBusArrangements (&in, 1, &out, 1), kResultTrue);
	}
	EXPECT_EQ (setup (config.sampleRate, config.symbolicSampleSize), kResultOk);
	if (config.activate)
	{
		EXPECT_EQ (plugin->setActive (true), kResultOk);
		// The result of setProcessing is not checked; only setActive must succeed.
		plugin->setProcessing (true);
	}
}

ProcessorHost::~ProcessorHost () = default;

tresult ProcessorHost::setup (double sampleRate, int32 symbolicSampleSize)
{
	// kRealtime, with maxSamples always taken from the settings; only the rate and sample size
	// come from the arguments.
	ProcessSetup setup {kRealtime, symbolicSampleSize, config.maxSamples, sampleRate};
	return processor ()->setupProcessing (setup);
}

std::vector<std::uint8_t> ProcessorHost::stateBytes () const
{
	kvhost::ByteStream stream;
	// An empty result makes decodeState throw std::out_of_range when state () is used.
	if (component ()->getState (&stream) != kResultOk)
		return {};
	return stream.bytes ();
}

tresult ProcessorHost::setState (const std::vector<std::uint8_t>& bytes) const
{
	kvhost::ByteStream stream (bytes);
	return component ()->setState (&stream);
}

std::unique_ptr<kvhost::ProcessBuffers> ProcessorHost::makeBuffers (bool inPlace) const
{
	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = config.symbolicSampleSize;
	layout.maxSamples = config.maxSamples;
	layout.inPlace = inPlace;
	return std::make_unique<kvhost::ProcessBuffers> (layout);
}

tresult ProcessorHost::run (kvhost::ProcessBuffers& buffers, int32 numSamples, IParameterChanges* in,
                            IParameterChanges* out)
{
	buffers.setParameterChanges (in, out);
	// The parameter-change pointers are attached even when null, so a block never inherits the
	// changes of an earlier run.
	return processor ()->process (buffers.prepare (numSamples));
}

void ProcessorHost::sendParameters (IParameterChanges& changes)
{
	// A default ProcessData has no buses and zero samples. Only the sample size is set, to match
	// the setup.
	ProcessData data;
	data.symbolicSampleSize = config.symbolicSampleSize;
	data.inputParameterChanges = &changes;
	EXPECT_EQ (processor ()->process (data), kResultOk);
}

std::vector<SentPoint> sentPoints (const kvhost::ParameterChanges& changes)
{
	std::vector<SentPoint> points;
	// Flattens queue by queue, then point by point. A queue with id 5 holding points at offsets 0
	// and 64 gives {5, 0, v0} then {5, 64, v1}.
	for (int32 q = 0; q < changes.count (); ++q)
	{
		kvhost::ParamValueQueue* queue = changes.queueAt (q);
		for (int32 p = 0; p < queue->getPointCount (); ++p)
			points.push_back ({queue->getParameterId (), queue->offsetAt (p), queue->valueAt (p)});
	}
	return points;
}

double testSignal (int ch, long index, double peak)
{
	const double t = static_cast<double> (index);
	// Channel 0 uses 0.031 and 0.0023 radians per sample, channel 1 uses 0.038 and 0.0034. Because
	// 0.6 + 0.4 = 1, the result always stays within ±peak.
	const double a = std::sin (t * (0.031 + 0.007 * ch));
	const double b = std::sin (t * (0.0023 + 0.0011 * ch) + 0.5);
	return peak * (0.6 * a + 0.4 * b);
}

void fillInputs (kvhost::ProcessBuffers& buffers, long start, double peak)
{
	const auto& layout = buffers.layout ();
	// Fills all maxSamples of each channel, not just one block's length. Passing start = n *
	// maxSamples for block n continues the signal without a jump.
	for (int32 bus = 0; bus < static_cast<int32> (layout.inputChannels.size ()); ++bus)
		for (int32 ch = 0; ch < layout.inputChannels[static_cast<size_t> (bus)]; ++ch)
			for (int32 i = 0; i < layout.maxSamples; ++i)
				buffers.setSample (kInput, bus, ch, i, testSignal (ch, start + i, peak));
}

} // namespace kvtest
