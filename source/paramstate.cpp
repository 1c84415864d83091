#include "paramstate.h"

#include "plugparamids.h"

#include "base/source/fstreamer.h"

#include <cmath>
#include <limits>

namespace Steinberg {
namespace Vst {

tresult ParamState::write (IBStream* stream) const
{
	if (!stream)
		return kResultFalse;
	IBStreamer s (stream, kLittleEndian);
	const bool ok = s.writeInt64 (0) && s.writeDouble (release) && s.writeDouble (peakCeiling) &&
	                s.writeDouble (gain) && s.writeInt32 (softKnee) &&
	                s.writeInt32 (lookAhead ? 1 : 0) && s.writeInt32 (bypass ? 1 : 0);
	return ok ? kResultOk : kResultFalse;
}

tresult ParamState::read (IBStream* stream)
{
	if (!stream)
		return kResultFalse;
	IBStreamer s (stream, kLittleEndian);
	int64 header = 0;
	ParamState next;
	int32 lookAheadInt = 0;
	int32 bypassInt = 0;
	if (!(s.readInt64 (header) && s.readDouble (next.release) && s.readDouble (next.peakCeiling) &&
	      s.readDouble (next.gain) && s.readInt32 (next.softKnee) && s.readInt32 (lookAheadInt) &&
	      s.readInt32 (bypassInt)))
		return kResultFalse;
	next.lookAhead = lookAheadInt > 0;
	next.bypass = bypassInt > 0;
	*this = next;
	return kResultOk;
}

int32 softKneeFromNormalized (double value)
{
	// Converting a double whose integer part is no int32 is undefined behaviour: such
	// values (NaN, infinities, at or beyond 2^31, at or below -2^31 - 1) give the hard knee.
	// -2^31 itself, and what truncates to it, is an int32.
	if (!(value > -2147483649.0 && value < 2147483648.0))
		return 0;
	return static_cast<int32> (value);
}

ParamState SharedParamState::load () const
{
	ParamState v;
	v.release = release.load (std::memory_order_relaxed);
	v.peakCeiling = peakCeiling.load (std::memory_order_relaxed);
	v.gain = gain.load (std::memory_order_relaxed);
	v.softKnee = softKnee.load (std::memory_order_relaxed);
	v.lookAhead = lookAhead.load (std::memory_order_relaxed);
	v.bypass = bypass.load (std::memory_order_relaxed);
	return v;
}

bool SharedParamState::isStored (ParamID id)
{
	switch (id)
	{
		case kReleaseId:
		case kPeakCeilingId:
		case kGainId:
		case kSoftKneeId:
		case kLookAheadId:
		case kBypassId: return true;
		default: return false;
	}
}

void SharedParamState::setNormalized (ParamID id, ParamValue value)
{
	switch (id)
	{
		case kReleaseId: setRelease (value); break;
		case kPeakCeilingId: setPeakCeiling (value); break;
		case kGainId: setGain (value); break;
		case kSoftKneeId: setSoftKnee (softKneeFromNormalized (value)); break;
		case kLookAheadId: setLookAhead (value > kSwitchThreshold); break;
		case kBypassId: setBypass (value > kSwitchThreshold); break;
		default: break;
	}
}

void SharedParamState::store (const ParamState& v)
{
	setRelease (v.release);
	setPeakCeiling (v.peakCeiling);
	setGain (v.gain);
	setSoftKnee (v.softKnee);
	setLookAhead (v.lookAhead);
	setBypass (v.bypass);
}

} // namespace Vst
} // namespace Steinberg
