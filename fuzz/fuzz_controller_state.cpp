// Arbitrary bytes into the controller's setComponentState. A short stream
// changes nothing; otherwise the six settings follow the record (clamped to
// 0..1 by the parameters) and the meters and lamps stay as they were.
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

double clamped (double v) { return v > 1.0 ? 1.0 : v < 0.0 ? 0.0 : v; }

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
		expected[kReleaseId] = clamped (stored.release);
		expected[kPeakCeilingId] = clamped (stored.peakCeiling);
		expected[kGainId] = clamped (stored.gain);
		expected[kSoftKneeId] = clamped (static_cast<double> (stored.softKnee));
		expected[kLookAheadId] = stored.lookAhead ? 1.0 : 0.0;
		expected[kBypassId] = stored.bypass ? 1.0 : 0.0;
	}
	else if (result != kResultFalse)
		std::abort ();

	for (int32 id = 0; id < static_cast<int32> (kNumParams); ++id)
	{
		const double now = controller->getParamNormalized (static_cast<ParamID> (id));
		if (!same (now, expected[id]))
			std::abort ();
		// Whatever arrived, the display must be producible.
		String128 text {};
		controller->getParamStringByValue (static_cast<ParamID> (id), now, text);
	}
	controller->terminate ();
	controller->release ();
	return 0;
}
