// Cost of the limiter engine per stereo frame, against two baselines measured in
// the same run: the literal reference (the arithmetic written out sample by
// sample) and a floor loop that only copies with a gain multiply.
//
// Cases: block sizes 32, 64, 512, 4096; 32- and 64-bit samples; hard and soft
// knee; look-ahead off and on; a signal whose peaks keep the limiter working; and
// long digital silence that the host does not flag (with and without the
// flush-to-zero that process turns on).
//
// After Google Benchmark's own output, a summary table gives ns per stereo frame
// (the fastest repetition, CPU time) and the ratios.

#include "denormals.h"
#include "levelmeters.h"
#include "limiterengine.h"
#include "referencelimiter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kSignalFrames = 2 * 44100;

enum class Knee { hard, soft };
enum class Input { limiting, silence };

/** The parameters of every case: 0 dB gain, -6 dB ceiling, 500 ms release. */
kv::LimiterParameters parameters (Knee knee, bool lookAhead)
{
	kv::LimiterParameters p;
	p.softKnee = knee == Knee::soft ? 1 : 0;
	p.lookAhead = lookAhead;
	return p;
}

/** Program-like material whose peaks lie 2 to 10 dB over the -6 dB ceiling. */
template <typename Sample>
struct Signal
{
	std::vector<Sample> left, right;

	explicit Signal (Input input) : left (kSignalFrames), right (kSignalFrames)
	{
		if (input == Input::silence)
			return;
		uint32_t noise = 12345;
		for (int32_t i = 0; i < kSignalFrames; ++i)
		{
			noise = noise * 1664525u + 1013904223u;
			const double n = (static_cast<double> (noise >> 8) / 16777216.0 - 0.5) * 0.2;
			const double t = static_cast<double> (i) / kRate;
			const double swell = 0.75 + 0.25 * std::sin (2.0 * M_PI * 0.7 * t);
			const double l = swell * (0.7 * std::sin (2.0 * M_PI * 110.0 * t) +
			                          0.35 * std::sin (2.0 * M_PI * 1770.0 * t)) + n;
			const double r = swell * (0.6 * std::sin (2.0 * M_PI * 164.0 * t + 1.0) -
			                          0.4 * std::sin (2.0 * M_PI * 2650.0 * t)) - n;
			left[static_cast<size_t> (i)] = static_cast<Sample> (l);
			right[static_cast<size_t> (i)] = static_cast<Sample> (r);
		}
	}
};

/** Walks through the signal block by block, wrapping at its end. */
template <typename Sample>
struct Blocks
{
	const Signal<Sample> signal;
	std::vector<Sample> outL, outR;
	int32_t position {0};

	Blocks (Input input, int32_t blockSize) : signal (input), outL (static_cast<size_t> (blockSize)),
	                                          outR (static_cast<size_t> (blockSize)) {}

	template <typename Process>
	void next (int32_t n, Process&& process)
	{
		if (position + n > kSignalFrames)
			position = 0;
		Sample* in[2] = {const_cast<Sample*> (signal.left.data ()) + position,
		                 const_cast<Sample*> (signal.right.data ()) + position};
		Sample* out[2] = {outL.data (), outR.data ()};
		process (in, out, n);
		position += n;
	}
};

struct Engine
{
	kv::LimiterEngine engine;
	kv::LevelMeters meters;
	bool flush;

	Engine (Knee knee, bool lookAhead, bool flushDenormals) : flush (flushDenormals)
	{
		engine.initialize ();
		meters.initialize ();
		engine.activate (kRate);
		meters.activate (kRate);
		engine.applyParameters (parameters (knee, lookAhead), kRate);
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

struct Reference
{
	kvref::ReferenceLimiter limiter;

	Reference (Knee knee, bool lookAhead)
	{
		limiter.initialize ();
		limiter.setupProcessing (kRate);
		limiter.stored.softKnee = knee == Knee::soft ? 1 : 0;
		limiter.stored.lookAhead = lookAhead;
		limiter.setActive (true);
	}

	template <typename Sample>
	void process (Sample** in, Sample** out, int32_t n)
	{
		limiter.processBlock (in, out, n);
		limiter.sendOutputParameters (true, [] (int, double value) { benchmark::DoNotOptimize (value); });
	}
};

/** The floor: what any gain stage costs, a copy with a multiply. */
struct Floor
{
	double gain {0.5011872336272722};

	template <typename Sample>
	void process (Sample** in, Sample** out, int32_t n)
	{
		const Sample g = static_cast<Sample> (gain);
		for (int c = 0; c < 2; ++c)
			for (int32_t i = 0; i < n; ++i)
				out[c][i] = in[c][i] * g;
		benchmark::ClobberMemory ();
	}
};

template <typename Sample, typename Subject>
void measure (benchmark::State& state, Subject& subject, Input input)
{
	const auto n = static_cast<int32_t> (state.range (0));
	Blocks<Sample> blocks (input, n);
	// Settle glides and meters first, as a running session would be.
	for (int32_t k = 0; k < kSignalFrames / n; ++k)
		blocks.next (n, [&] (Sample** in, Sample** out, int32_t m) { subject.process (in, out, m); });
	for (auto _ : state)
	{
		blocks.next (n, [&] (Sample** in, Sample** out, int32_t m) { subject.process (in, out, m); });
		benchmark::DoNotOptimize (blocks.outL.data ());
	}
	state.counters["ns/frame"] = benchmark::Counter (
	    static_cast<double> (n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::string caseName (const char* what, int bits, Knee knee, bool lookAhead)
{
	return std::string (what) + "/" + std::to_string (bits) + "bit/" + (knee == Knee::hard ? "hard" : "soft") +
	       (lookAhead ? "/lookahead" : "/direct");
}

template <typename Sample>
void registerCases ()
{
	const int bits = sizeof (Sample) * 8;
	for (Knee knee : {Knee::hard, Knee::soft})
		for (bool lookAhead : {false, true})
		{
			benchmark::RegisterBenchmark (caseName ("engine", bits, knee, lookAhead).c_str (),
			                              [=] (benchmark::State& s) {
				                              auto e = std::make_unique<Engine> (knee, lookAhead, true);
				                              measure<Sample> (s, *e, Input::limiting);
			                              })
			    ->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
			benchmark::RegisterBenchmark (caseName ("reference", bits, knee, lookAhead).c_str (),
			                              [=] (benchmark::State& s) {
				                              auto r = std::make_unique<Reference> (knee, lookAhead);
				                              measure<Sample> (s, *r, Input::limiting);
			                              })
			    ->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
		}
	benchmark::RegisterBenchmark ((std::string ("floor/") + std::to_string (bits) + "bit").c_str (),
	                              [] (benchmark::State& s) {
		                              Floor f;
		                              measure<Sample> (s, f, Input::limiting);
	                              })
	    ->Arg (32)->Arg (64)->Arg (512)->Arg (4096);

	// Unflagged digital silence: the followers decay toward zero for ever.
	benchmark::RegisterBenchmark ((std::string ("silence/engine/") + std::to_string (bits) + "bit").c_str (),
	                              [] (benchmark::State& s) {
		                              auto e = std::make_unique<Engine> (Knee::hard, true, true);
		                              measure<Sample> (s, *e, Input::silence);
	                              })
	    ->Arg (512);
	benchmark::RegisterBenchmark (
	    (std::string ("silence/engine-without-flush-to-zero/") + std::to_string (bits) + "bit").c_str (),
	    [] (benchmark::State& s) {
		    auto e = std::make_unique<Engine> (Knee::hard, true, false);
		    measure<Sample> (s, *e, Input::silence);
	    })
	    ->Arg (512);
	benchmark::RegisterBenchmark ((std::string ("silence/reference/") + std::to_string (bits) + "bit").c_str (),
	                              [] (benchmark::State& s) {
		                              auto r = std::make_unique<Reference> (Knee::hard, true);
		                              measure<Sample> (s, *r, Input::silence);
	                              })
	    ->Arg (512);
}

/** Google Benchmark's console output, plus the fastest ns per frame of every case kept
    for the summary. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns (const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns (runs);
		for (const Run& run : runs)
		{
			if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
				continue;
			auto frames = run.counters.find ("ns/frame");
			if (frames == run.counters.end ())
				continue;
			// The counter holds seconds per frame after the rate inversion.
			const double ns = frames->second.value * 1e9;
			const std::string name = run.benchmark_name ();
			auto it = best.find (name);
			if (it == best.end () || ns < it->second)
				best[name] = ns;
		}
	}

	void printSummary () const
	{
		auto get = [&] (const std::string& name) {
			auto it = best.find (name);
			return it == best.end () ? NAN : it->second;
		};
		std::printf ("\nns per stereo frame (fastest repetition); ratios reference/engine and engine/floor\n");
		std::printf ("%-26s %6s %9s %11s %9s %10s %12s\n", "case", "block", "engine", "reference", "floor",
		             "ref/engine", "engine/floor");
		for (int bits : {64, 32})
			for (Knee knee : {Knee::hard, Knee::soft})
				for (bool lookAhead : {true, false})
					for (int block : {32, 64, 512, 4096})
					{
						const std::string suffix = "/" + std::to_string (block);
						const double e = get (caseName ("engine", bits, knee, lookAhead) + suffix);
						const double r = get (caseName ("reference", bits, knee, lookAhead) + suffix);
						const double f = get ("floor/" + std::to_string (bits) + "bit" + suffix);
						const std::string label = std::to_string (bits) + "bit " + (knee == Knee::hard ? "hard" : "soft") +
						                          (lookAhead ? " lookahead" : " direct");
						std::printf ("%-26s %6d %9.2f %11.2f %9.3f %10.1f %12.1f\n", label.c_str (), block, e, r, f,
						             r / e, e / f);
					}
		std::printf ("\nunflagged digital silence, block 512\n");
		for (int bits : {64, 32})
		{
			const std::string b = std::to_string (bits) + "bit/512";
			std::printf ("%2d bit: engine %.2f ns, engine without flush-to-zero %.2f ns, reference %.2f ns\n", bits,
			             get ("silence/engine/" + b), get ("silence/engine-without-flush-to-zero/" + b),
			             get ("silence/reference/" + b));
		}
	}

private:
	std::map<std::string, double> best;
};

} // namespace

int main (int argc, char** argv)
{
	registerCases<double> ();
	registerCases<float> ();
	benchmark::Initialize (&argc, argv);
	if (benchmark::ReportUnrecognizedArguments (argc, argv))
		return 1;
	SummaryReporter reporter;
	benchmark::RunSpecifiedBenchmarks (&reporter);
	reporter.printSummary ();
	benchmark::Shutdown ();
	return 0;
}
