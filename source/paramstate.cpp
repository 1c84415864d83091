#include "paramstate.h"

#include "plugparamids.h"

#include "base/source/fstreamer.h"

#include <cmath>
#include <cstring>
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
	if (!ok)
		return kResultFalse;
	if (!truePeak)
		return kResultOk;
	int32 written = 0;
	const bool extended = stream->write (const_cast<char*> (kTruePeakTag), sizeof kTruePeakTag, &written) == kResultOk &&
	                      written == int32 (sizeof kTruePeakTag) && s.writeInt32 (kTruePeakVersion) && s.writeInt32 (1);
	return extended ? kResultOk : kResultFalse;
}

namespace {

/** Reads the True Peak extension after the 44 bytes: its value when the next 12 bytes
    are whole and valid; otherwise false, with the stream set back to where it was (where
    the stream can seek). Reads no more than the 12 bytes, and only what the stream has. */
bool readTruePeakExtension (IBStream* stream)
{
	int64 start = 0;
	const bool knowsStart = stream->tell (&start) == kResultOk;
	unsigned char bytes[kParamStateExtensionSize] {};
	int32 got = 0;
	const bool readOk = stream->read (bytes, kParamStateExtensionSize, &got) == kResultOk;
	const auto int32At = [&bytes] (int offset) {
		const uint32 u = uint32 (bytes[offset]) | uint32 (bytes[offset + 1]) << 8 | uint32 (bytes[offset + 2]) << 16 |
		                 uint32 (bytes[offset + 3]) << 24;
		return static_cast<int32> (u);
	};
	if (readOk && got == kParamStateExtensionSize && std::memcmp (bytes, kTruePeakTag, sizeof kTruePeakTag) == 0 &&
	    int32At (4) >= kTruePeakVersion && (int32At (8) == 0 || int32At (8) == 1))
		return int32At (8) == 1;
	if (knowsStart)
		stream->seek (start, IBStream::kIBSeekSet, nullptr);
	return false;
}

} // namespace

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
	next.truePeak = readTruePeakExtension (stream);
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
	v.truePeak = truePeak.load (std::memory_order_relaxed);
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
		case kBypassId:
		case kTruePeakId: return true;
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
		case kTruePeakId: setTruePeak (value > kSwitchThreshold); break;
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
	setTruePeak (v.truePeak);
}

} // namespace Vst
} // namespace Steinberg
