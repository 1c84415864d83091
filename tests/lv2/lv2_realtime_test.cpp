// run () allocates nothing, takes no lock and makes no system call, on every path
// a block can take: settings that change (bad values too), bypass on and off, in
// place, no frames. The checker counts inside the dlopen'ed module as well (it
// binds to this executable's malloc, operator new and lock functions).
#include "lv2host.h"

#include "rtcheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kvtest {
namespace {

using namespace Steinberg::Vst;

// Otherwise a clean result below proves nothing: the module's own allocations are seen.
TEST (Lv2Realtime, CheckerSeesAllocationsInsideTheModule)
{
	if (!rtCountingAvailable ())
		GTEST_SKIP () << "allocation and lock counting is not compiled into sanitizer builds";
	Lv2World world;
	Lv2Instance lv2 (world, 48000.0);
	ASSERT_TRUE (lv2.ok ());
	const LV2_Descriptor* descriptor = lilv_instance_get_descriptor (lv2.lilvInstance ());
	LV2_Handle second = nullptr;
	RtCounts counts;
	{
		ArmedScope armed;
		second = descriptor->instantiate (descriptor, 48000.0, lv2BundlePath ().c_str (), nullptr);
		counts = armed.counts ();
	}
	ASSERT_NE (second, nullptr);
	descriptor->cleanup (second);
	EXPECT_GE (counts.allocations, 1);
}

TEST (Lv2Realtime, RunAllocatesNothingTakesNoLockAndCallsNoKernel)
{
	if (!rtCountingAvailable ())
		GTEST_SKIP () << "allocation and lock counting is not compiled into sanitizer builds";
	Lv2World world;
	Lv2Instance lv2 (world, 48000.0);
	ASSERT_TRUE (lv2.ok ());
	lv2.activate ();
	std::vector<float> inL (4096), inR (4096), outL (4096), outR (4096);
	for (size_t i = 0; i < inL.size (); ++i)
	{
		inL[i] = static_cast<float> (2.5 * std::sin (0.01 * static_cast<double> (i)));
		inR[i] = static_cast<float> (-1.5 * std::sin (0.013 * static_cast<double> (i)));
	}
	const float values[][6] = {
		// release, ceiling, gain, soft knee, look-ahead, bypass
		{500.0f, -6.0f, 0.0f, 0.0f, 0.0f, 0.0f},
		{50.0f, -12.0f, 20.0f, 1.0f, 1.0f, 0.0f},
		{5000.0f, 0.0f, -20.0f, 0.0f, 1.0f, 1.0f},
		{std::numeric_limits<float>::quiet_NaN (), std::numeric_limits<float>::infinity (), -1e30f, 7.0f,
		 std::numeric_limits<float>::quiet_NaN (), 0.0f},
		{120.0f, -1.0f, 6.0f, 1.0f, 0.0f, 0.0f},
	};
	const ParamID ids[6] = {kReleaseId, kPeakCeilingId, kGainId, kSoftKneeId, kLookAheadId, kBypassId};
	const RtRun run = runRealtimeChecked ([&] {
		int k = 0;
		for (uint32_t frames : {64u, 1u, 512u, 0u, 4096u, 333u, 64u, 0u, 2048u, 7u})
			for (const auto& set : values)
			{
				for (int p = 0; p < 6; ++p)
					lv2.control (ids[p]) = set[p];
				if (++k % 3 == 0)
					lv2.run (outL.data (), outR.data (), outL.data (), outR.data (), frames); // in place
				else
					lv2.run (inL.data (), inR.data (), outL.data (), outR.data (), frames);
			}
	});
	EXPECT_TRUE (run.counts.clean ()) << run.counts.describe ();
	if (!run.syscallsChecked)
		std::printf ("system calls not checked: %s\n", run.syscallNote.c_str ());
}

} // namespace
} // namespace kvtest
