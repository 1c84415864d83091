// The six stored settings and their 44-byte little-endian stream: a header
// word, release, ceiling and gain as doubles, then soft knee, look-ahead and
// bypass as 32-bit integers. The processor's getState/setState and the
// controller's setComponentState all go through this one reader and writer.
//
// True Peak, the seventh setting, travels in an extension after the 44 bytes,
// written only while it is on (so a state with it off is the 44 bytes alone):
//
//   offset 44  4 bytes  tag "kvTP" (6B 76 54 50)
//   offset 48  int32    version, 1
//   offset 52  int32    value, 1 (on)
//
// A reader of the 44 bytes alone leaves the extension unread. This reader takes it
// when it is whole and valid (the tag, a version of 1 or more, a value of 0 or 1);
// anything else after the 44 bytes (nothing, fewer bytes, another tag, another value)
// loads the 44 bytes with True Peak off and leaves the stream where they ended.
#pragma once

#include "pluginterfaces/base/ftypes.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <atomic>

namespace Steinberg {
namespace Vst {

struct ParamState
{
	double release {0.5};     // normalized
	double peakCeiling {0.5}; // normalized
	double gain {0.5};        // normalized
	int32 softKnee {0};       // 1: soft knee
	bool lookAhead {false};
	bool bypass {false};
	bool truePeak {false};    // not among the 44 bytes: the extension

	/** Writes the 44 bytes, then the extension if True Peak is on; kResultFalse at the
	    first value the stream does not take in full. */
	tresult write (IBStream* stream) const;
	/** Reads 44 bytes and a valid extension after them, if there is one; replaces this
	    record only when the 44 bytes were read. */
	tresult read (IBStream* stream);
};

constexpr int32 kParamStateSize = 44;
constexpr int32 kParamStateExtensionSize = 12;
constexpr char kTruePeakTag[4] = {'k', 'v', 'T', 'P'};
constexpr int32 kTruePeakVersion = 1;

/** Soft knee as the processor takes it from a normalized value: truncated toward zero.
    A value that has no integer part in range (NaN, huge) gives 0. */
int32 softKneeFromNormalized (double value);

/** ParamState handed between the host's main thread (setState, getState) and the
    audio thread (parameter changes, applyParameters): each field travels whole;
    the fields need no consistency among each other. */
class SharedParamState
{
public:
	ParamState load () const;
	void store (const ParamState& values);

	void setRelease (double v) { release.store (v, std::memory_order_relaxed); }
	void setPeakCeiling (double v) { peakCeiling.store (v, std::memory_order_relaxed); }
	void setGain (double v) { gain.store (v, std::memory_order_relaxed); }
	void setSoftKnee (int32 v) { softKnee.store (v, std::memory_order_relaxed); }
	void setLookAhead (bool v) { lookAhead.store (v, std::memory_order_relaxed); }
	void setBypass (bool v) { bypass.store (v, std::memory_order_relaxed); }
	void setTruePeak (bool v) { truePeak.store (v, std::memory_order_relaxed); }
	bool isBypass () const { return bypass.load (std::memory_order_relaxed); }

	/** Whether the parameter is one of the stored settings, the six and True Peak (the
	    meters, the lamps and unknown identifiers are not). */
	static bool isStored (ParamID id);
	/** Stores a normalized value of a stored setting as the processor reads it from the
	    host: release, ceiling and gain as they are, soft knee truncated, look-ahead and
	    bypass and True Peak on above one half. Other identifiers change nothing. */
	void setNormalized (ParamID id, ParamValue value);

private:
	static_assert (std::atomic<double>::is_always_lock_free, "the audio thread may not lock");
	std::atomic<double> release {0.5};
	std::atomic<double> peakCeiling {0.5};
	std::atomic<double> gain {0.5};
	std::atomic<int32> softKnee {0};
	std::atomic<bool> lookAhead {false};
	std::atomic<bool> bypass {false};
	std::atomic<bool> truePeak {false};
};

} // namespace Vst
} // namespace Steinberg
