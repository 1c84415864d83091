// Pieces shared by the benchmarks: the test signal and its walk in blocks, the
// three baselines (the literal reference, the copy floor and the envelope's
// recursion), the measuring loop, and a reporter that adds a summary table of ns
// per stereo frame and ratios.
#pragma once

#include "limiterengine.h"
#include "referencelimiter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kvbench {

constexpr double kRate = 44100.0;
constexpr int32_t kSignalFrames = 2 * 44100;

enum class Knee { hard, soft };
enum class Input { limiting, silence };

/** The parameters of every case: 0 dB gain, -6 dB ceiling, 500 ms release. */
inline kv::LimiterParameters parameters (Knee knee, bool lookAhead)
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

/** Where the next block of n frames starts in the signal: blocks follow each other
    and start again at the beginning when the next one would not fit. */
inline int32_t nextBlockStart (int32_t position, int32_t n)
{
	return position + n > kSignalFrames ? 0 : position;
}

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
		position = nextBlockStart (position, n);
		Sample* in[2] = {const_cast<Sample*> (signal.left.data ()) + position,
		                 const_cast<Sample*> (signal.right.data ()) + position};
		Sample* out[2] = {outL.data (), outR.data ()};
		process (in, out, n);
		position += n;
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

/** The floor of the engine's serial chain: the envelope alone, with the same comparisons
    and the same multiply-adds (kv::Envelope::step), on the detected levels that the
    engine sees for this signal and block size, and nothing else per sample. */
class Recursion
{
public:
	template <typename Sample>
	Recursion (Sample, bool lookAhead, int32_t blockSize)
	{
		kv::LimiterEngine engine;
		engine.initialize ();
		engine.applyParameters (parameters (Knee::hard, lookAhead), kRate);
		release = engine.getReleasePair ();
		recordLevels<Sample> (lookAhead, blockSize);
	}

	template <typename Sample>
	void process (Sample**, Sample**, int32_t n)
	{
		position = nextBlockStart (position, n);
		run (envelope, detected.data () + position, windowMaximum.data () + position, n, release);
		position += n;
		benchmark::DoNotOptimize (envelope.value);
	}

private:
	/** One block of the recursion; a call per block, as the engine's. */
	__attribute__ ((noinline)) static void run (kv::Envelope& state, const double* q, const double* m,
	                                            int32_t n, kv::CoefPair release)
	{
		const kv::CoefPair attack {1.0, 0.0};
		kv::Envelope e = state;
		for (int32_t i = 0; i < n; ++i)
			e.step (q[i], m[i], attack, release);
		state = e;
	}

	/** The detected level of every frame and the window maximum before it, read from the
	    literal reference run one frame at a time along the same walk through the signal
	    as the measured blocks; the second time round, once the window is full. */
	template <typename Sample>
	void recordLevels (bool lookAhead, int32_t blockSize)
	{
		detected.assign (kSignalFrames, 0.0);
		windowMaximum.assign (kSignalFrames, 0.0);
		Reference reference (Knee::hard, lookAhead);
		const Signal<Sample> signal (Input::limiting);
		Sample out[2];
		int32_t start = 0;
		for (int32_t pass = 0; pass < 2; ++pass)
			for (int32_t k = 0; k < kSignalFrames / blockSize; ++k, start += blockSize)
			{
				start = nextBlockStart (start, blockSize);
				for (int32_t i = start; i < start + blockSize; ++i)
				{
					Sample in[2] = {signal.left[static_cast<size_t> (i)], signal.right[static_cast<size_t> (i)]};
					Sample* inputs[2] = {&in[0], &in[1]};
					Sample* outputs[2] = {&out[0], &out[1]};
					const double m = reference.limiter.windowMaximum;
					reference.limiter.processBlock (inputs, outputs, 1);
					windowMaximum[static_cast<size_t> (i)] = m;
					detected[static_cast<size_t> (i)] = reference.limiter.windowMaximum;
				}
			}
	}

	std::vector<double> detected, windowMaximum;
	kv::CoefPair release;
	kv::Envelope envelope;
	int32_t position {0};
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

inline const Knee kKnees[] = {Knee::hard, Knee::soft};
inline const int32_t kBlockSizes[] = {32, 64, 512, 4096};

inline std::string caseName (const char* what, int bits, Knee knee, bool lookAhead)
{
	return std::string (what) + "/" + std::to_string (bits) + "bit/" + (knee == Knee::hard ? "hard" : "soft") +
	       (lookAhead ? "/lookahead" : "/direct");
}

/** The recursion does not depend on the knee. */
inline std::string recursionName (int bits, bool lookAhead)
{
	return "recursion/" + std::to_string (bits) + "bit" + (lookAhead ? "/lookahead" : "/direct");
}

/** The literal reference, the floor loop and the recursion for every case, and the
    reference on silence. */
template <typename Sample>
void registerBaselines ()
{
	const int bits = sizeof (Sample) * 8;
	for (Knee knee : kKnees)
		for (bool lookAhead : {false, true})
		{
			auto* b = benchmark::RegisterBenchmark (caseName ("reference", bits, knee, lookAhead).c_str (),
			                                        [=] (benchmark::State& s) {
				                                        auto r = std::make_unique<Reference> (knee, lookAhead);
				                                        measure<Sample> (s, *r, Input::limiting);
			                                        });
			for (int32_t block : kBlockSizes)
				b->Arg (block);
		}
	auto* floor = benchmark::RegisterBenchmark (("floor/" + std::to_string (bits) + "bit").c_str (),
	                                            [] (benchmark::State& s) {
		                                            Floor f;
		                                            measure<Sample> (s, f, Input::limiting);
	                                            });
	for (int32_t block : kBlockSizes)
		floor->Arg (block);
	for (bool lookAhead : {false, true})
	{
		auto* r = benchmark::RegisterBenchmark (recursionName (bits, lookAhead).c_str (), [=] (benchmark::State& s) {
			Recursion recursion (Sample (), lookAhead, static_cast<int32_t> (s.range (0)));
			measure<Sample> (s, recursion, Input::limiting);
		});
		for (int32_t block : kBlockSizes)
			r->Arg (block);
	}
	benchmark::RegisterBenchmark (("silence/reference/" + std::to_string (bits) + "bit").c_str (),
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

	/** The fastest ns per frame of a case; NaN when it was not measured. */
	double fastest (const std::string& name) const
	{
		auto it = best.find (name);
		return it == best.end () ? NAN : it->second;
	}

	/** The table for one subject ("engine", "bundle") against the baselines, and the
	    silence cases named silence/<name>/<bits>bit/512 for the names given. Cases that
	    this run did not measure (--benchmark_filter) are left out, baselines shown as "-". */
	void printSummary (const std::string& subject, const std::vector<std::string>& silenceNames) const
	{
		auto get = [&] (const std::string& name) { return fastest (name); };
		const std::string s = subject;
		std::printf ("\nns per stereo frame (fastest repetition, CPU time); ratios reference/%s, %s/floor and "
		             "%s/recursion\n", s.c_str (), s.c_str (), s.c_str ());
		std::printf ("%-24s %6s %9s %10s %7s %10s %11s %11s %11s\n", "case", "block", s.c_str (), "reference",
		             "floor", "recursion", ("ref/" + s).c_str (), (s + "/floor").c_str (),
		             (s + "/recur").c_str ());
		for (int bits : {64, 32})
			for (Knee knee : kKnees)
				for (bool lookAhead : {true, false})
					for (int32_t block : kBlockSizes)
					{
						const std::string suffix = "/" + std::to_string (block);
						const double e = get (caseName (subject.c_str (), bits, knee, lookAhead) + suffix);
						if (std::isnan (e))
							continue; // not measured in this run
						const double r = get (caseName ("reference", bits, knee, lookAhead) + suffix);
						const double f = get ("floor/" + std::to_string (bits) + "bit" + suffix);
						const double c = get (recursionName (bits, lookAhead) + suffix);
						const std::string label = std::to_string (bits) + "bit " + (knee == Knee::hard ? "hard" : "soft") +
						                          (lookAhead ? " lookahead" : " direct");
						std::printf ("%-24s %6d %9.2f %10s %7s %10s %11s %11s %11s\n", label.c_str (), block, e,
						             cell ("%.2f", r).c_str (), cell ("%.3f", f).c_str (), cell ("%.2f", c).c_str (),
						             cell ("%.2f", r / e).c_str (), cell ("%.1f", e / f).c_str (),
						             cell ("%.2f", e / c).c_str ());
					}
		std::string silence;
		for (int bits : {64, 32})
		{
			std::string row;
			for (const std::string& name : silenceNames)
			{
				const double ns = get ("silence/" + name + "/" + std::to_string (bits) + "bit/512");
				if (!std::isnan (ns))
					row += "  " + name + " " + cell ("%.2f", ns);
			}
			if (!row.empty ())
				silence += (bits == 64 ? "64 bit:" : "32 bit:") + row + "\n";
		}
		if (!silence.empty ())
			std::printf ("\nunflagged digital silence, block 512, hard knee, look-ahead (ns per stereo frame)\n%s",
			             silence.c_str ());
	}

private:
	/** A figure, or "-" for one that is not measured (NaN: a case left out of the run). */
	static std::string cell (const char* format, double value)
	{
		if (std::isnan (value))
			return "-";
		char text[32];
		std::snprintf (text, sizeof text, format, value);
		return text;
	}

	std::map<std::string, double> best;
};

} // namespace kvbench
