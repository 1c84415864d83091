// Cost of the plug-in per stereo frame as a host pays it: the built bundle loaded
// through kvhost, its processor set up as a host sets it up, and process called
// with host-side buffers and parameter-change objects in both directions (an
// empty input object every block, as many hosts pass one). Counted: the copy of
// the block into the host's input buffers, the call through the VST 3 interface,
// the reading of the (empty) input changes and the settings derived from them,
// flush-to-zero on and off, the limiter and meters, and the sending of changed
// meter values. Baselines in the same run: the literal reference and the floor
// loop, as in engine_bench.

#include "benchcommon.h"
#include "vst3bundle.h"

namespace {

using namespace kvbench;
using namespace Steinberg;
using namespace Steinberg::Vst;

template <typename Sample>
void registerBundle ()
{
	const int bits = sizeof (Sample) * 8;
	const bool use64 = sizeof (Sample) == sizeof (double);
	for (Knee knee : kKnees)
		for (bool lookAhead : {false, true})
		{
			auto* b = benchmark::RegisterBenchmark (caseName ("bundle", bits, knee, lookAhead).c_str (),
			                                        [=] (benchmark::State& s) {
				                                        Bundle bundle (use64, static_cast<int32> (s.range (0)), knee,
				                                                       lookAhead);
				                                        measure<Sample> (s, bundle, Input::limiting);
			                                        });
			for (int32_t block : kBlockSizes)
				b->Arg (block);
		}
	benchmark::RegisterBenchmark (("silence/bundle/" + std::to_string (bits) + "bit").c_str (),
	                              [=] (benchmark::State& s) {
		                              Bundle bundle (use64, 512, Knee::hard, true);
		                              measure<Sample> (s, bundle, Input::silence);
	                              })
	    ->Arg (512);
	registerBaselines<Sample> ();
}

} // namespace

int main (int argc, char** argv)
{
	registerBundle<double> ();
	registerBundle<float> ();
	benchmark::Initialize (&argc, argv);
	if (benchmark::ReportUnrecognizedArguments (argc, argv))
		return 1;
	SummaryReporter reporter;
	benchmark::RunSpecifiedBenchmarks (&reporter);
	reporter.printSummary ("bundle", {"bundle", "reference"});
	benchmark::Shutdown ();
	return 0;
}
