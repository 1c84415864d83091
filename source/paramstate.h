// The six stored settings and their 44-byte little-endian stream: a header
// word, release, ceiling and gain as doubles, then soft knee, look-ahead and
// bypass as 32-bit integers. The processor's getState/setState and the
// controller's setComponentState all go through this one reader and writer.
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

	/** Writes the 44 bytes; kResultFalse at the first value the stream does not take in full. */
	tresult write (IBStream* stream) const;
	/** Reads 44 bytes; replaces this record only when all of them were read. */
	tresult read (IBStream* stream);
};

constexpr int32 kParamStateSize = 44;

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
	bool isBypass () const { return bypass.load (std::memory_order_relaxed); }

	/** Whether the parameter is one of the six stored settings (the meters, the lamps and
	    unknown identifiers are not). */
	static bool isStored (ParamID id);
	/** Stores a normalized value of a stored setting as the processor reads it from the
	    host: release, ceiling and gain as they are, soft knee truncated, look-ahead and
	    bypass on above one half. Other identifiers change nothing. */
	void setNormalized (ParamID id, ParamValue value);

private:
	static_assert (std::atomic<double>::is_always_lock_free, "the audio thread may not lock");
	std::atomic<double> release {0.5};
	std::atomic<double> peakCeiling {0.5};
	std::atomic<double> gain {0.5};
	std::atomic<int32> softKnee {0};
	std::atomic<bool> lookAhead {false};
	std::atomic<bool> bypass {false};
};

} // namespace Vst
} // namespace Steinberg
