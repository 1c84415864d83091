#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvrender {

namespace {
double ratioDb (double ratio) { return ratio > 1.0 ? 20.0 * std::log10 (ratio) : 0.0; }

/** 'a' when 'first', else 'b', through a mask: compilers make a branch of the plain choice, and
    the branch would guess wrong half the time. */
inline double pick (bool first, double a, double b)
{
	std::uint64_t x, y;
	std::memcpy (&x, &a, sizeof x);
	std::memcpy (&y, &b, sizeof y);
	const std::uint64_t mask = 0 - static_cast<std::uint64_t> (first);
	const std::uint64_t chosen = (x & mask) | (y & ~mask);
	double result;
	std::memcpy (&result, &chosen, sizeof result);
	return result;
}
} // namespace

double Analysis::maxGainReductionDb () const { return ratioDb (maxRatio); }

Analysis::Analysis (double gain, std::int64_t expectedFrames, int columns)
: gainFactor (gain), expected (expectedFrames)
{
	if (columns > 0 && expectedFrames > 0)
		plotColumns.resize (static_cast<size_t> (std::min<std::int64_t> (columns, expectedFrames)));
}

void Analysis::setCeiling (double level)
{
	// Samples held there come out of the gain curve within a rounding of the ceiling.
	heldLevel = level > 0.0 ? level * (1.0 - 1e-9) : INFINITY;
}

void Analysis::addAligned (const double* input, const double* output, std::int64_t frames, int channels)
{
	const auto numColumns = static_cast<std::int64_t> (plotColumns.size ());
	// Everything that changes frame by frame in locals: stores to members, which the compiler
	// must assume the samples may alias, would make it load them again every frame.
	double inHighest = inPeak, outHighest = outPeak, largestRatio = maxRatio;
	std::int64_t largestAt = maxReductionFrame, at = frameCount;
	const double held = heldLevel, gain = gainFactor;
	double last[2] = {lastOutput[0], lastOutput[1]};
	std::int64_t length[2] = {runLength[0], runLength[1]};
	std::int64_t runCount = runs, longest = longestRun;
	// A run goes on while a sample stays at the ceiling on the same side as the last one of its
	// channel (the same value but for the rounding of the gain that put it there); it counts
	// from its second sample.
	const auto track = [&] (int c, double value, double magnitude) {
		if (magnitude >= held && std::fabs (last[c]) >= held && (value > 0.0) == (last[c] > 0.0))
		{
			if (++length[c] == 2)
				++runCount;
			longest = std::max (longest, length[c]);
		}
		else
			length[c] = 1;
		last[c] = value;
	};

	std::int64_t f = 0;
	while (f < frames)
	{
		// Frame by frame up to the end of the plot column, or of the block.
		std::int64_t end = frames;
		PlotColumn* column = nullptr;
		if (numColumns > 0 && at < expected)
		{
			const std::int64_t index = at * numColumns / expected;
			const std::int64_t nextColumnAt = ((index + 1) * expected + numColumns - 1) / numColumns;
			end = std::min (frames, f + (nextColumnAt - at));
			column = &plotColumns[static_cast<size_t> (index)];
		}
		double columnIn = 0.0, columnOut = 0.0, columnRatio = 1.0;
		for (; f < end; ++f, ++at)
		{
			const double* x = input + f * channels;
			const double* y = output + f * channels;
			// One gain serves both channels: the louder input channel gives the best ratio.
			double inLevel = std::fabs (x[0]);
			double outLevel = std::fabs (y[0]);
			double leaving = outLevel;
			track (0, y[0], outLevel);
			if (channels > 1)
			{
				const double a = std::fabs (x[1]);
				const double out = std::fabs (y[1]);
				leaving = pick (a > inLevel, out, leaving);
				inLevel = std::max (inLevel, a);
				outLevel = std::max (outLevel, out);
				track (1, y[1], out);
			}
			inHighest = std::max (inHighest, inLevel);
			outHighest = std::max (outHighest, outLevel);

			// Ratios are compared by multiplying (a division only for a new largest one), and
			// decibels are taken once, of the largest.
			const double driven = inLevel * gain;
			if (driven > kGainReductionFloor && leaving > 0.0 && driven > columnRatio * leaving)
			{
				columnRatio = driven / leaving;
				if (columnRatio > largestRatio)
				{
					largestRatio = columnRatio;
					largestAt = at;
				}
			}
			columnIn = std::max (columnIn, driven);
			columnOut = std::max (columnOut, outLevel);
		}
		if (column)
		{
			column->inputPeak = std::max (column->inputPeak, columnIn);
			column->outputPeak = std::max (column->outputPeak, columnOut);
			column->gainReductionDb = std::max (column->gainReductionDb, ratioDb (columnRatio));
		}
	}
	inPeak = inHighest;
	outPeak = outHighest;
	maxRatio = largestRatio;
	maxReductionFrame = largestAt;
	frameCount = at;
	lastOutput[0] = last[0];
	lastOutput[1] = last[1];
	runLength[0] = length[0];
	runLength[1] = length[1];
	runs = runCount;
	longestRun = longest;
}

void Analysis::addBlock (const ReceivedValue* received, int count, int frames)
{
	for (int i = 0; i < count; ++i)
	{
		const ParamId id = received[i].id;
		if (id < kFirstReported || id >= kFirstReported + kReportedCount)
			continue;
		ReportedValue& v = values[id - kFirstReported];
		v.last = received[i].value;
		v.max = std::max (v.max, v.last);
		++v.changes;
	}
	for (ReportedValue& v : values)
	{
		if (v.last > 0.5)
		{
			++v.litBlocks;
			v.litFrames += frames;
		}
	}
	blockFrames += frames;
	++blockCount;
}

} // namespace kvrender
