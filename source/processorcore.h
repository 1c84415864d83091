// What every plug-in format runs behind its own interface: the six stored
// settings, the sample rate, the limiter engine and the level meters, with
// activation and one block processed, passed unchanged (bypass) or cleared
// (silence). The VST 3 processor and the LV2 plug-in are thin adapters over
// it, so the two give the same samples for the same settings.
#pragma once

#include "levelmeters.h"
#include "limiterengine.h"
#include "paramstate.h"

#include <cstdint>

namespace kv {

class ProcessorCore
{
public:
	static constexpr double kDefaultSampleRate = 44100.0;

	/** Sample rate 44.1 kHz, the engine and the meters in their initial state. The stored
	    settings are left as they are. */
	void initialize ();

	/** Takes the rate for the next activation; false, with the rate kept, for a rate at
	    which the buffers could not be sized. */
	bool setSampleRate (double rate);
	double getSampleRate () const { return sampleRate; }

	/** Buffers for the rate, the meters' hold length, the settings from the stored values,
	    and the reported values at zero. Without buffers (allocation failed) blocks pass. */
	void activate ();
	/** Releases the buffers; the reported values go to zero. */
	void deactivate ();

	/** Derives the limiter's settings from the stored values. */
	void applyParameters ();

	/** One block: cleared ('silent') or passed unchanged (bypass, no buffers, fewer than two
	    channels on a side) with the meters dropped, or limited on channels 0 and 1 with
	    further output channels cleared. An output channel that is its input's very buffer
	    is left alone when passing. inChannels and outChannels count the pointers. */
	template <typename Sample>
	void process (Sample** inputs, int32_t inChannels, Sample** outputs, int32_t outChannels,
	              int32_t numSamples, bool silent) noexcept;

	/** The limiter on channels 0 and 1; needs the buffers of an activation. */
	template <typename Sample>
	void processBlock (Sample** inputs, Sample** outputs, int32_t numSamples) noexcept
	{
		limiter.processBlock (inputs, outputs, numSamples, meters);
	}

	/** The five reported values drop to zero; their last-sent copies stay. */
	void clearMeterValues () { meters.clearValues (); }
	/** Calls send (index 0..4, value) for each reported value that changed since the last
	    call (see LevelMeters::sendChanges). */
	template <typename Send>
	void sendMeterChanges (Send&& send)
	{
		meters.sendChanges (send);
	}
	const MeterValues& getMeterValues () const { return meters.getValues (); }

	/** The delay of the output behind the input, in samples (0 before the first activation). */
	int32_t getLatency () const { return limiter.getDelay (); }
	bool isActive () const { return limiter.isActive (); }

	Steinberg::Vst::SharedParamState& params () { return paramState; }
	const Steinberg::Vst::SharedParamState& params () const { return paramState; }

private:
	Steinberg::Vst::SharedParamState paramState;
	double sampleRate {kDefaultSampleRate};
	LimiterEngine limiter;
	LevelMeters meters;
};

} // namespace kv
