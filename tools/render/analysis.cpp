#include "analysis.h"

#include <algorithm>
#include <cmath>

namespace kvrender {

Analysis::Analysis (double gain, std::int64_t expectedFrames, int columns)
: gainFactor (gain), expected (expectedFrames)
{
	if (columns > 0 && expectedFrames > 0)
		plotColumns.resize (static_cast<size_t> (std::min<std::int64_t> (columns, expectedFrames)));
}

void Analysis::addAligned (const double* input, const double* output, std::int64_t frames, int channels)
{
	const auto numColumns = static_cast<std::int64_t> (plotColumns.size ());
	for (std::int64_t f = 0; f < frames; ++f, ++frameCount)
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
			outLevel = std::max (outLevel, std::fabs (y[c]));
		}
		inPeak = std::max (inPeak, inLevel);
		outPeak = std::max (outPeak, outLevel);

		// One gain serves both channels: the louder input channel gives the best ratio.
		const double driven = inLevel * gainFactor;
		double reduction = 0.0;
		const double leaving = std::fabs (y[loudest]);
		if (driven > kGainReductionFloor && leaving > 0.0)
		{
			reduction = std::max (0.0, 20.0 * std::log10 (driven / leaving));
			if (reduction > maxReduction)
			{
				maxReduction = reduction;
				maxReductionFrame = frameCount;
			}
		}

		if (numColumns > 0 && frameCount < expected)
		{
			PlotColumn& col = plotColumns[static_cast<size_t> (frameCount * numColumns / expected)];
			col.inputPeak = std::max (col.inputPeak, driven);
			col.outputPeak = std::max (col.outputPeak, outLevel);
			col.gainReductionDb = std::max (col.gainReductionDb, reduction);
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
