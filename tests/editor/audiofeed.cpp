/*
 * Drives the plug-in's processor from the test side in stereo 32-bit blocks, and forwards the
 * processor's output parameters to the controller. The constructor sets up buses, processing and
 * buffers. If any step fails, buffers stays null and process does nothing. Each block takes its
 * input samples from the Signal callback, sends changes queued through setParameter, then hands
 * the last value of each output queue to the controller. On Linux a Pump timer on the host's run
 * loop calls runDue, which works out how many blocks the wall-clock time since start calls for.
 */
#include "audiofeed.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cmath>

namespace KVTest {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

#if SMTG_OS_LINUX
/** The timer that paces the feed on the host's run loop. */
class AudioFeed::Pump : public FObject, public Linux::ITimerHandler
{
public:
	// feed is cleared by the AudioFeed destructor, so a tick that reaches a pump outliving its
	// feed does nothing.
	explicit Pump (AudioFeed* feed) : feed (feed) {}
	void PLUGIN_API onTimer () override
	{
		if (feed)
			feed->runDue ();
	}
	AudioFeed* feed;
	OBJ_METHODS (Pump, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (Linux::ITimerHandler)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)
};
#endif

// Each failing step returns early and leaves buffers null. The destructor then skips deactivation,
// and process stays a no-op.
AudioFeed::AudioFeed (kvhost::PluginInstance& plugin) : plugin (plugin)
{
	IAudioProcessor* processor = plugin.processor ();
	if (!processor || !plugin.controller ())
		return;
	SpeakerArrangement in = SpeakerArr::kStereo;
	SpeakerArrangement out = SpeakerArr::kStereo;
	if (processor->setBusArrangements (&in, 1, &out, 1) != kResultTrue)
		return;
	plugin.component ()->activateBus (kAudio, kInput, 0, true);
	plugin.component ()->activateBus (kAudio, kOutput, 0, true);
	ProcessSetup setup {kRealtime, kSample32, kBlockSize, kSampleRate};
	if (processor->setupProcessing (setup) != kResultOk || plugin.setActive (true) != kResultOk)
		return;
	plugin.setProcessing (true);
	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = kSample32;
	layout.maxSamples = kBlockSize;
	buffers = std::make_unique<kvhost::ProcessBuffers> (layout);
	buffers->setParameterChanges (&inputChanges, &outputChanges);
	// Silence until a test sets a signal.
	signal = [] (int64_t, int) { return 0.; };
}

// Stops first, then unregisters the timer. The back pointer is cleared because the
// reference-counted pump can outlive this object.
AudioFeed::~AudioFeed ()
{
	stop ();
#if SMTG_OS_LINUX
	if (runLoop && pump)
		runLoop->unregisterTimer (pump);
	if (pump)
		pump->feed = nullptr;
#endif
	if (buffers)
	{
		plugin.setProcessing (false);
		plugin.setActive (false);
	}
}

// The controller sees the value at once. The processor receives it at sample offset 0 of the next
// block only, because inputChanges is cleared after each block.
void AudioFeed::setParameter (ParamID id, ParamValue value)
{
	plugin.controller ()->setParamNormalized (id, value);
	inputChanges.add (id, value, 0);
}

// frame counts samples from the first block on, so the signal sees continuous time across blocks.
// outputChanges is cleared before each call, so only that block's outputs are delivered.
void AudioFeed::process (int blocks)
{
	if (!buffers)
		return;
	for (int b = 0; b < blocks; ++b)
	{
		float* left = buffers->channel32 (kInput, 0, 0);
		float* right = buffers->channel32 (kInput, 0, 1);
		for (int32 i = 0; i < kBlockSize; ++i)
		{
			left[i] = static_cast<float> (signal (frame + i, 0));
			right[i] = static_cast<float> (signal (frame + i, 1));
		}
		outputChanges.clear ();
		plugin.processor ()->process (buffers->prepare (kBlockSize));
		inputChanges.clear ();
		frame += kBlockSize;
		deliverOutputs ();
	}
}

void AudioFeed::deliverOutputs ()
{
	// As hosts do: the last value of each output queue goes to the controller.
	for (int32 i = 0; i < outputChanges.getParameterCount (); ++i)
	{
		IParamValueQueue* queue = outputChanges.getParameterData (i);
		int32 offset = 0;
		ParamValue value = 0.;
		if (queue && queue->getPointCount () > 0 &&
		    queue->getPoint (queue->getPointCount () - 1, offset, value) == kResultOk)
			plugin.controller ()->setParamNormalized (queue->getParameterId (), value);
	}
}

// Sets the baseline that runDue measures elapsed time against.
void AudioFeed::start ()
{
	running = true;
	startTime = std::chrono::steady_clock::now ();
	startFrame = frame;
}

// Integer division leaves a partial block for a later tick. At most 64 blocks run per tick. When
// more were due, the baseline moves to now, so the backlog is dropped rather than replayed.
void AudioFeed::runDue ()
{
	if (!running)
		return;
	const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - startTime).count ();
	const auto due = startFrame + static_cast<int64_t> (seconds * kSampleRate);
	const auto blocks = (due - frame) / kBlockSize;
	process (static_cast<int> (std::min<int64_t> (blocks, 64)));
	if (blocks > 64)
		start (); // far behind (a stalled loop): go on from now
}

#if SMTG_OS_LINUX
// The timer is registered once, with a 5 ms interval. Later calls only restart the clock. A failed
// registration clears the pump, so a later call tries again.
bool AudioFeed::start (Linux::IRunLoop* loop)
{
	if (!loop)
		return false;
	if (!pump)
	{
		pump = owned (new Pump (this));
		if (loop->registerTimer (pump, 5) != kResultTrue)
		{
			pump = nullptr;
			return false;
		}
		runLoop = loop;
	}
	start ();
	return true;
}

Linux::ITimerHandler* AudioFeed::timer () const { return pump; }
#endif

// amplitude·sin(2π·hz·frame/rate), the same on both channels.
AudioFeed::Signal AudioFeed::sine (double amplitude, double hz)
{
	return [=] (int64_t frame, int) { return amplitude * std::sin (kTwoPi * hz * static_cast<double> (frame) / kSampleRate); };
}

// swell rises from 0 to 1 and back at rate Hz and scales the sine. At t = 0 the output is silent.
AudioFeed::Signal AudioFeed::tremolo (double amplitude, double rate, double hz)
{
	return [=] (int64_t frame, int) {
		const double t = static_cast<double> (frame) / kSampleRate;
		const double swell = 0.5 - 0.5 * std::cos (kTwoPi * rate * t);
		return amplitude * swell * std::sin (kTwoPi * hz * t);
	};
}

} // namespace KVTest
