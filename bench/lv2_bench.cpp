// Cost of the LV2 plug-in per stereo frame as an LV2 host pays it, beside the VST 3
// bundle's process in the same run: the LV2 bundle loaded through lilv, activated,
// and run () called on host-side buffers with its control ports connected (the
// settings read from them every block), against the VST 3 processor through kvhost
// at 32 bits (LV2's sample size) as bundle_bench measures it. Each side copies the
// block into its host's input buffers first. Blocks of 64 and 512 frames, both
// knees, look-ahead on and off, and the LV2 again with its true_peak port on; the
// summary gives each case's fastest repetition, the ratio LV2 / VST 3 and the
// ratio of True Peak on to off.

#include "benchcommon.h"
#include "lv2host.h"
#include "vst3bundle.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace kvbench;

const int32_t kCaseBlocks[] = {64, 512};

kvtest::Lv2World& lv2World ()
{
	static kvtest::Lv2World world;
	if (!world.plugin ())
	{
		std::fprintf (stderr, "no LV2 plug-in in %s\n", kvtest::lv2BundlePath ().c_str ());
		std::exit (1);
	}
	return world;
}

/** One LV2 instance with its host-side audio buffers. */
class Lv2
{
public:
	Lv2 (int32_t maxFrames, Knee knee, bool lookAhead, bool truePeak)
	: instance (lv2World (), kRate), inL (static_cast<size_t> (maxFrames)), inR (inL.size ()), outL (inL.size ()),
	  outR (inL.size ())
	{
		if (!instance.ok ())
		{
			std::fprintf (stderr, "cannot instantiate the LV2 plug-in\n");
			std::exit (1);
		}
		instance.control (kSoftKneeId) = knee == Knee::soft ? 1.0f : 0.0f;
		instance.control (kLookAheadId) = lookAhead ? 1.0f : 0.0f;
		instance.control (kv::lv2::kTruePeakPort) = truePeak ? 1.0f : 0.0f;
		instance.activate ();
	}

	void process (float** in, float** /*out*/, int32_t n)
	{
		const size_t bytes = static_cast<size_t> (n) * sizeof (float);
		std::memcpy (inL.data (), in[0], bytes);
		std::memcpy (inR.data (), in[1], bytes);
		instance.run (inL.data (), inR.data (), outL.data (), outR.data (), static_cast<uint32_t> (n));
	}

private:
	kvtest::Lv2Instance instance;
	std::vector<float> inL, inR, outL, outR;
};

void registerCases ()
{
	for (Knee knee : kKnees)
		for (bool lookAhead : {false, true})
		{
			auto* vst3 = benchmark::RegisterBenchmark (caseName ("bundle", 32, knee, lookAhead).c_str (),
			                                           [=] (benchmark::State& s) {
				                                           Bundle bundle (false, static_cast<int32> (s.range (0)), knee,
				                                                          lookAhead);
				                                           measure<float> (s, bundle, Input::limiting);
			                                           });
			auto* lv2 = benchmark::RegisterBenchmark (caseName ("lv2", 32, knee, lookAhead).c_str (),
			                                          [=] (benchmark::State& s) {
				                                          Lv2 plugin (static_cast<int32_t> (s.range (0)), knee, lookAhead, false);
				                                          measure<float> (s, plugin, Input::limiting);
			                                          });
			auto* lv2TruePeak = benchmark::RegisterBenchmark (
			    caseName ("lv2_truepeak", 32, knee, lookAhead).c_str (), [=] (benchmark::State& s) {
				    Lv2 plugin (static_cast<int32_t> (s.range (0)), knee, lookAhead, true);
				    measure<float> (s, plugin, Input::limiting);
			    });
			for (int32_t block : kCaseBlocks)
			{
				vst3->Arg (block);
				lv2->Arg (block);
				lv2TruePeak->Arg (block);
			}
		}
}

void printSummary (const SummaryReporter& reporter)
{
	std::printf ("\nns per stereo frame, 32-bit samples (fastest repetition, CPU time)\n");
	std::printf ("%-22s %6s %9s %9s %10s %12s %8s\n", "case", "block", "VST 3", "LV2", "LV2/VST 3", "LV2 TP on",
	             "on/off");
	for (Knee knee : kKnees)
		for (bool lookAhead : {true, false})
			for (int32_t block : kCaseBlocks)
			{
				const std::string suffix = "/" + std::to_string (block);
				const double vst3 = reporter.fastest (caseName ("bundle", 32, knee, lookAhead) + suffix);
				const double lv2 = reporter.fastest (caseName ("lv2", 32, knee, lookAhead) + suffix);
				const double lv2TruePeak = reporter.fastest (caseName ("lv2_truepeak", 32, knee, lookAhead) + suffix);
				const std::string label =
				    std::string (knee == Knee::hard ? "hard" : "soft") + (lookAhead ? " lookahead" : " direct");
				std::printf ("%-22s %6d %9.2f %9.2f %10.3f %12.2f %8.2f\n", label.c_str (), block, vst3, lv2, lv2 / vst3,
				             lv2TruePeak, lv2TruePeak / lv2);
			}
}

} // namespace

int main (int argc, char** argv)
{
	registerCases ();
	benchmark::Initialize (&argc, argv);
	if (benchmark::ReportUnrecognizedArguments (argc, argv))
		return 1;
	SummaryReporter reporter;
	benchmark::RunSpecifiedBenchmarks (&reporter);
	printSummary (reporter);
	benchmark::Shutdown ();
	return 0;
}
