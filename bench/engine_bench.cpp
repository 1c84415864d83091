// Cost of the limiter engine per stereo frame, against three baselines measured
// in the same run: the literal reference (the arithmetic written out sample by
// sample), a floor loop that only copies with a gain multiply, and the envelope's
// recursion alone (the serial chain that no organisation of the engine removes).
//
// Cases: block sizes 32, 64, 512, 4096; 32- and 64-bit samples; hard and soft
// knee; look-ahead off and on; a signal whose peaks keep the limiter working; and
// long digital silence that the host does not flag (with and without the
// flush-to-zero that process turns on). The engine runs the widest instruction
// set that the processor has; where that is AVX, the SSE2 version runs the hard
// knee cases too ("engine-sse2"). The True Peak mode ("engine-truepeak") runs every
// knee, look-ahead setting and sample size in blocks of 64 and 512, and a table sets
// it beside the sample-peak mode.
//
// After Google Benchmark's own output, summary tables give ns per stereo frame
// (the fastest repetition, CPU time) and the ratios.

#include "benchcommon.h"

#include "denormals.h"
#include "levelmeters.h"

namespace {

using namespace kvbench;

using InstructionSet = kv::LimiterEngine::InstructionSet;

struct Engine
{
	kv::LimiterEngine engine;
	kv::LevelMeters meters;
	bool flush;

	Engine (Knee knee, bool lookAhead, bool flushDenormals, InstructionSet set = InstructionSet::avx,
	        bool truePeak = false)
	: flush (flushDenormals)
	{
		kv::LimiterEngine::setInstructionSet (set);
		engine.initialize ();
		kv::LimiterEngine::setInstructionSet (InstructionSet::avx);
		meters.initialize ();
		engine.activate (kRate);
		meters.activate (kRate);
		kv::LimiterParameters p = parameters (knee, lookAhead);
		p.truePeak = truePeak;
		engine.applyParameters (p, kRate);
		meters.resetReported ();
	}

	template <typename Sample>
	void process (Sample** in, Sample** out, int32_t n)
	{
		// As process: flush-to-zero for the block, the changed values sent after it.
		if (flush)
		{
			const kv::ScopedDenormalsOff denormalsOff;
			engine.processBlock (in, out, n, meters);
		}
		else
			engine.processBlock (in, out, n, meters);
		meters.sendChanges ([] (int, double value) { benchmark::DoNotOptimize (value); });
	}
};

template <typename Sample>
void registerEngine ()
{
	const int bits = sizeof (Sample) * 8;
	for (Knee knee : kKnees)
		for (bool lookAhead : {false, true})
		{
			auto* b = benchmark::RegisterBenchmark (caseName ("engine", bits, knee, lookAhead).c_str (),
			                                        [=] (benchmark::State& s) {
				                                        auto e = std::make_unique<Engine> (knee, lookAhead, true);
				                                        measure<Sample> (s, *e, Input::limiting);
			                                        });
			for (int32_t block : kBlockSizes)
				b->Arg (block);
		}
	if (kv::LimiterEngine::widestInstructionSet () == InstructionSet::avx)
		for (bool lookAhead : {false, true})
		{
			auto* b = benchmark::RegisterBenchmark (caseName ("engine-sse2", bits, Knee::hard, lookAhead).c_str (),
			                                        [=] (benchmark::State& s) {
				                                        auto e = std::make_unique<Engine> (Knee::hard, lookAhead, true,
				                                                                           InstructionSet::sse2);
				                                        measure<Sample> (s, *e, Input::limiting);
			                                        });
			for (int32_t block : kBlockSizes)
				b->Arg (block);
		}
	for (Knee knee : kKnees)
		for (bool lookAhead : {false, true})
			benchmark::RegisterBenchmark (caseName ("engine-truepeak", bits, knee, lookAhead).c_str (),
			                              [=] (benchmark::State& s) {
				                              auto e = std::make_unique<Engine> (knee, lookAhead, true,
				                                                                 InstructionSet::avx, true);
				                              measure<Sample> (s, *e, Input::limiting);
			                              })
			    ->Arg (64)
			    ->Arg (512);
	// Unflagged digital silence: the followers decay toward zero for ever.
	benchmark::RegisterBenchmark (("silence/engine/" + std::to_string (bits) + "bit").c_str (),
	                              [] (benchmark::State& s) {
		                              auto e = std::make_unique<Engine> (Knee::hard, true, true);
		                              measure<Sample> (s, *e, Input::silence);
	                              })
	    ->Arg (512);
	benchmark::RegisterBenchmark (("silence/engine-without-flush-to-zero/" + std::to_string (bits) + "bit").c_str (),
	                              [] (benchmark::State& s) {
		                              auto e = std::make_unique<Engine> (Knee::hard, true, false);
		                              measure<Sample> (s, *e, Input::silence);
	                              })
	    ->Arg (512);
	registerBaselines<Sample> ();
}

/** The True Peak mode beside the sample-peak mode, case by case. */
void printTruePeakTable (const SummaryReporter& reporter)
{
	std::printf ("\nTrue Peak mode against the sample-peak mode (ns per stereo frame, fastest repetition)\n");
	std::printf ("%-24s %6s %12s %10s %7s\n", "case", "block", "sample-peak", "true-peak", "ratio");
	for (int bits : {64, 32})
		for (Knee knee : kKnees)
			for (bool lookAhead : {true, false})
				for (int32_t block : {64, 512})
				{
					const std::string suffix = "/" + std::to_string (block);
					const double on = reporter.fastest (caseName ("engine-truepeak", bits, knee, lookAhead) + suffix);
					const double off = reporter.fastest (caseName ("engine", bits, knee, lookAhead) + suffix);
					if (std::isnan (on) || std::isnan (off))
						continue;
					const std::string label = std::to_string (bits) + "bit " + (knee == Knee::hard ? "hard" : "soft") +
					                          (lookAhead ? " lookahead" : " direct");
					std::printf ("%-24s %6d %12.2f %10.2f %7.2f\n", label.c_str (), block, off, on, on / off);
				}
}

} // namespace

int main (int argc, char** argv)
{
	registerEngine<double> ();
	registerEngine<float> ();
	benchmark::Initialize (&argc, argv);
	if (benchmark::ReportUnrecognizedArguments (argc, argv))
		return 1;
	SummaryReporter reporter;
	benchmark::RunSpecifiedBenchmarks (&reporter);
	reporter.printSummary ("engine", {"engine", "engine-without-flush-to-zero", "reference"});
	if (kv::LimiterEngine::widestInstructionSet () == InstructionSet::avx)
		reporter.printSummary ("engine-sse2", {});
	printTruePeakTable (reporter);
	benchmark::Shutdown ();
	return 0;
}
