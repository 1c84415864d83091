#include "analysis.h"

#include <algorithm>
#include <cmath>

namespace kvrender {

namespace {
double ratioDb (double ratio) { return ratio > 1.0 ? 20.0 * std::log10 (ratio) : 0.0; }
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
	std::int64_t f = 0;
	while (f < frames)
	{
		// Frame by frame up to the end of the plot column, or of the block.
		std::int64_t end = frames;
		PlotColumn* column = nullptr;
		if (numColumns > 0 && frameCount < expected)
		{
			const std::int64_t index = frameCount * numColumns / expected;
			const std::int64_t nextColumnAt = ((index + 1) * expected + numColumns - 1) / numColumns;
			end = std::min (frames, f + (nextColumnAt - frameCount));
			column = &plotColumns[static_cast<size_t> (index)];
		}
		double columnIn = 0.0, columnOut = 0.0, columnRatio = 1.0;
		for (; f < end; ++f, ++frameCount)
		{
			const double* x = input + f * channels;
			const double* y = output + f * channels;
			double inLevel = 0.0;
			double outLevel = 0.0;
			int loudest = 0;
			for (int c = 0; c < channels; ++c)
			{
				const double a = std::fabs (x[c]);
				if (a > inLevel)
				{
					inLevel = a;
					loudest = c;
				}
				const double out = std::fabs (y[c]);
				outLevel = std::max (outLevel, out);
				// A run goes on while the sample repeats the last one at the ceiling; it counts
				// from its second sample.
				if (out >= heldLevel && y[c] == lastOutput[c])
				{
					if (++runLength[c] == 2)
						++runs;
					longestRun = std::max (longestRun, runLength[c]);
				}
				else
					runLength[c] = 1;
				lastOutput[c] = y[c];
			}
			inPeak = std::max (inPeak, inLevel);
			outPeak = std::max (outPeak, outLevel);

			// One gain serves both channels: the louder input channel gives the best ratio.
			// Ratios are compared by multiplying (a division only for a new largest one), and
			// decibels are taken once, of the largest.
			const double driven = inLevel * gainFactor;
			const double leaving = std::fabs (y[loudest]);
			if (driven > kGainReductionFloor && leaving > 0.0 && driven > columnRatio * leaving)
			{
				columnRatio = driven / leaving;
				if (columnRatio > maxRatio)
				{
					maxRatio = columnRatio;
					maxReductionFrame = frameCount;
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
