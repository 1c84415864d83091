// Arbitrary bytes into the controller's setComponentState. A short stream
// changes nothing; otherwise the six settings follow the record (clamped to
// 0..1 by the parameters; a value that is not a number is not taken), True
// Peak is on exactly when a whole, valid extension with the value 1 follows
// the 44 bytes (tag "kvTP", version 1 or more, value 0 or 1), and the
// meters and lamps stay as they were. Every value stays within 0..1 and can
// be shown.
#include "paramstate.h"
#include "plugcontroller.h"
#include "plugparamids.h"

#include "public.sdk/source/common/memorystream.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

bool same (double a, double b) { return a == b || (std::isnan (a) && std::isnan (b)); }

/** A stored value as the parameter takes it: clamped into 0..1; one that is not a number
    cannot be clamped and leaves the parameter as it was. */
double taken (double v, double before)
{
	if (std::isnan (v))
		return before;
	return v > 1.0 ? 1.0 : v < 0.0 ? 0.0 : v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	auto* controller = new PlugController;
	controller->initialize (nullptr);
	// Meters and lamps hold values of their own; the state must not touch them.
	controller->setParamNormalized (kVuInId, 0.25);
	controller->setParamNormalized (kAboveId, 1.0);
	double before[kNumParams];
	for (int32 id = 0; id < static_cast<int32> (kNumParams); ++id)
		before[id] = controller->getParamNormalized (static_cast<ParamID> (id));

	MemoryStream input;
	int32 written = 0;
	input.write (const_cast<uint8_t*> (data), static_cast<int32> (size), &written);
	input.seek (0, IBStream::kIBSeekSet, nullptr);
	const tresult result = controller->setComponentState (&input);

	double expected[kNumParams];
	std::memcpy (expected, before, sizeof (expected));
	if (size >= static_cast<size_t> (kParamStateSize))
	{
		if (result != kResultOk)
			std::abort ();
		input.seek (0, IBStream::kIBSeekSet, nullptr);
		ParamState stored;
		if (stored.read (&input) != kResultOk)
			std::abort ();
		expected[kReleaseId] = taken (stored.release, before[kReleaseId]);
		expected[kPeakCeilingId] = taken (stored.peakCeiling, before[kPeakCeilingId]);
		expected[kGainId] = taken (stored.gain, before[kGainId]);
		expected[kSoftKneeId] = taken (static_cast<double> (stored.softKnee), before[kSoftKneeId]);
		expected[kLookAheadId] = stored.lookAhead ? 1.0 : 0.0;
		expected[kBypassId] = stored.bypass ? 1.0 : 0.0;
		// The extension, read here from the bytes themselves.
		const auto int32At = [data] (size_t at) {
			return static_cast<int32_t> (uint32_t (data[at]) | uint32_t (data[at + 1]) << 8 |
			                             uint32_t (data[at + 2]) << 16 | uint32_t (data[at + 3]) << 24);
		};
		const bool truePeak = size >= size_t (kParamStateSize + kParamStateExtensionSize) &&
		                      std::memcmp (data + kParamStateSize, "kvTP", 4) == 0 && int32At (48) >= 1 &&
		                      int32At (52) == 1;
		if (stored.truePeak != truePeak)
			std::abort ();
		expected[kTruePeakId] = truePeak ? 1.0 : 0.0;
	}
	else if (result != kResultFalse)
		std::abort ();

	for (int32 id = 0; id < static_cast<int32> (kNumParams); ++id)
	{
		const double now = controller->getParamNormalized (static_cast<ParamID> (id));
		if (!same (now, expected[id]) || !(now >= 0.0 && now <= 1.0))
			std::abort ();
		// Whatever arrived, the display must be producible.
		String128 text {};
		controller->getParamStringByValue (static_cast<ParamID> (id), now, text);
	}
	controller->terminate ();
	controller->release ();
	return 0;
}
