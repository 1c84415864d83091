// The built VST 3 bundle's processor as a host drives it, for the benchmarks: loaded
// through kvhost, set up as a host sets it up, and process called with host-side
// buffers and parameter-change objects in both directions (an empty input object
// every block, as many hosts pass one). Counted per block: the copy of the block
// into the host's input buffers, the call through the VST 3 interface, the reading
// of the (empty) input changes and the settings derived from them, flush-to-zero
// on and off, the limiter and meters, and the sending of changed meter values.
#pragma once

#include "benchcommon.h"

#include "kvhost/kvhost.h"
#include "plugparamids.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cstdlib>
#include <cstring>

namespace kvbench {

using namespace Steinberg;
using namespace Steinberg::Vst;

inline std::shared_ptr<kvhost::Module> bundleModule ()
{
	static std::shared_ptr<kvhost::Module> module = [] {
		std::string error;
		auto m = kvhost::Module::open (KV_BUNDLE_PATH, error);
		if (!m)
		{
			std::fprintf (stderr, "cannot open the bundle %s: %s\n", KV_BUNDLE_PATH, error.c_str ());
			std::exit (1);
		}
		return m;
	}();
	return module;
}

inline kvhost::BufferLayout layoutFor (bool use64, int32 maxSamples)
{
	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = use64 ? kSample64 : kSample32;
	layout.maxSamples = maxSamples;
	return layout;
}

/** One instance of the plug-in with its host-side buffers. */
class Bundle
{
public:
	Bundle (bool use64, int32 maxSamples, Knee knee, bool lookAhead)
	: buffers (layoutFor (use64, maxSamples)), inputChanges (16, 4), outputChanges (16, 4)
	{
		std::string error;
		kvhost::PluginOptions options;
		options.withController = false;
		plugin = kvhost::PluginInstance::create (bundleModule (), error, options);
		if (!plugin)
		{
			std::fprintf (stderr, "cannot create the plug-in: %s\n", error.c_str ());
			std::exit (1);
		}
		IAudioProcessor* processor = plugin->processor ();
		SpeakerArrangement stereo = SpeakerArr::kStereo;
		processor->setBusArrangements (&stereo, 1, &stereo, 1);
		ProcessSetup setup {kRealtime, use64 ? kSample64 : kSample32, maxSamples, kRate};
		processor->setupProcessing (setup);
		plugin->setActive (true);
		plugin->setProcessing (true);
		buffers.setParameterChanges (&inputChanges, &outputChanges);

		// The settings of the case, then an empty input object every block.
		inputChanges.add (kSoftKneeId, knee == Knee::soft ? 1.0 : 0.0);
		inputChanges.add (kLookAheadId, lookAhead ? 1.0 : 0.0);
		processor->process (buffers.prepare (0));
		inputChanges.clear ();
	}

	template <typename Sample>
	void process (Sample** in, Sample** /*out*/, int32_t n)
	{
		const size_t bytes = static_cast<size_t> (n) * sizeof (Sample);
		for (int32 c = 0; c < 2; ++c)
			std::memcpy (channel<Sample> (c), in[c], bytes);
		outputChanges.clear ();
		plugin->processor ()->process (buffers.prepare (n));
	}

private:
	template <typename Sample>
	Sample* channel (int32 c)
	{
		if constexpr (sizeof (Sample) == sizeof (double))
			return buffers.channel64 (kInput, 0, c);
		else
			return buffers.channel32 (kInput, 0, c);
	}

	std::unique_ptr<kvhost::PluginInstance> plugin;
	kvhost::ProcessBuffers buffers;
	kvhost::ParameterChanges inputChanges;
	kvhost::ParameterChanges outputChanges;
};

} // namespace kvbench
