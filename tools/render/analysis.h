// What the renderer measures while it runs: sample peaks of input and output,
// the gain reduction sample by sample, the meter and lamp values that the
// plug-in reports, and a per-column envelope for the plot.
#pragma once

#include "effect.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kvrender {

/** Gain reduction is measured only where input · gain is above this level (-60 dBFS):
    below it the ratio of two tiny numbers says nothing. */
constexpr double kGainReductionFloor = 0.001;

/** One of the five values the plug-in reports (levels 5 and 6, lamps 7, 8 and 9). */
struct ReportedValue
{
	double last {0.0};       // as it stood after the last block
	double max {0.0};        // largest value received
	std::int64_t changes {0}; // points received
	std::int64_t litBlocks {0};
	std::int64_t litFrames {0}; // frames of the blocks after which the value was above 0.5
};

/** The envelope of one pixel column of the plot. */
struct PlotColumn
{
	double inputPeak {0.0};  // largest |input · gain| in the column, linear
	double outputPeak {0.0}; // largest |output|, linear
	double gainReductionDb {0.0};
};

class Analysis
{
public:
	/** 'gain' is the linear gain that the plug-in applies before limiting (1 when bypassed);
	    'expectedFrames' and 'columns' size the plot's envelope (no columns: no envelope). */
	Analysis (double gain, std::int64_t expectedFrames, int columns);

	/** The ceiling (linear; 0: none) at which runs of held samples are counted. */
	void setCeiling (double level);

	/** Frames of input and output that belong together (the output already aligned),
	    interleaved with 'channels' channels each. */
	void addAligned (const double* input, const double* output, std::int64_t frames, int channels);
	/** The values the plug-in reported after a block of 'frames' frames. */
	void addBlock (const ReceivedValue* values, int count, int frames);

	double inputPeak () const { return inPeak; }
	double outputPeak () const { return outPeak; }
	double maxGainReductionDb () const;
	/** The aligned frame at which the largest reduction happened (-1: none measured). */
	std::int64_t maxGainReductionFrame () const { return maxReductionFrame; }
	std::int64_t alignedFrames () const { return frameCount; }
	std::int64_t processedFrames () const { return blockFrames; }
	std::int64_t blocks () const { return blockCount; }
	/** Runs of two or more samples in a row of one channel that the limiter held at the
	    ceiling (within a billionth of it, on one side): how many, and the longest. */
	std::int64_t ceilingRuns () const { return runs; }
	std::int64_t longestCeilingRun () const { return longestRun; }

	/** Ids 5 to 9 at indices 0 to 4. */
	static constexpr ParamId kFirstReported = 5;
	static constexpr int kReportedCount = 5;
	const ReportedValue& reported (ParamId id) const { return values[id - kFirstReported]; }

	const std::vector<PlotColumn>& columns () const { return plotColumns; }

private:
	double gainFactor;
	std::int64_t expected;
	double inPeak {0.0};
	double outPeak {0.0};
	double maxRatio {1.0}; // input · gain over output at the largest reduction
	std::int64_t maxReductionFrame {-1};
	std::int64_t frameCount {0};
	std::int64_t blockFrames {0};
	std::int64_t blockCount {0};
	double heldLevel {INFINITY}; // at or above it, a sample is at the ceiling
	double lastOutput[2] {};
	std::int64_t runLength[2] {};
	std::int64_t runs {0};
	std::int64_t longestRun {0};
	ReportedValue values[kReportedCount];
	std::vector<PlotColumn> plotColumns;
};

} // namespace kvrender
