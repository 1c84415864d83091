// The audio side of a host for the editor's tests and benchmark: the plug-in's processor runs
// a signal block by block and the values that it reports (its output parameter changes) go to
// the edit controller, as a host delivers them, on the thread of the host's run loop.
#pragma once

#include "kvhost/kvhost.h"

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <functional>
#include <memory>

namespace KVTest {

class AudioFeed
{
public:
	/** A sample of one channel at a frame (counted from the first block). */
	using Signal = std::function<double (int64_t frame, int channel)>;

	static constexpr double kSampleRate = 44100.;
	static constexpr Steinberg::int32 kBlockSize = 512;

	/** Sets up the processor of 'plugin' (stereo, 32-bit, real time) and activates it. */
	explicit AudioFeed (kvhost::PluginInstance& plugin);
	~AudioFeed ();
	bool ok () const { return buffers != nullptr; }

	void setSignal (Signal s) { signal = std::move (s); }
	/** A setting as the host automates it: on the controller now, to the processor with the
	    next block. */
	void setParameter (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

	/** Processes blocks now, one after the other, delivering each block's values. */
	void process (int blocks);
	/** From now on, runDue () processes the blocks whose time has come: a real-time pace. */
	void start ();
	void stop () { running = false; }
	bool isRunning () const { return running; }
	void runDue ();
#if SMTG_OS_LINUX
	/** start (), with runDue () called by a timer on the host's run loop until stop (). */
	bool start (Steinberg::Linux::IRunLoop* loop);
	/** The feed's timer on the run loop (to tell its callbacks from the plug-in's). */
	Steinberg::Linux::ITimerHandler* timer () const;
#endif

	int64_t framesProcessed () const { return frame; }
	static std::chrono::microseconds blockDuration ()
	{
		return std::chrono::microseconds (static_cast<int64_t> (kBlockSize * 1e6 / kSampleRate));
	}

	/** A sine of 'amplitude' (linear) at 'hz' on both channels. */
	static Signal sine (double amplitude, double hz = 1000.);
	/** A sine whose level swings with a tremolo of 'rate' Hz between full and silence. */
	static Signal tremolo (double amplitude, double rate = 2., double hz = 440.);

private:
	void deliverOutputs ();

	kvhost::PluginInstance& plugin;
	std::unique_ptr<kvhost::ProcessBuffers> buffers;
	kvhost::ParameterChanges inputChanges {16, 4};
	kvhost::ParameterChanges outputChanges {16, 4};
	Signal signal;
	int64_t frame {0};
	bool running {false};
	std::chrono::steady_clock::time_point startTime;
	int64_t startFrame {0};
#if SMTG_OS_LINUX
	class Pump;
	Steinberg::IPtr<Pump> pump;
	Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop;
#endif
};

} // namespace KVTest
