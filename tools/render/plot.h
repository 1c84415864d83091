// A picture of what the limiter did: input and output level envelopes over
// time with the ceiling, the short-term loudness of both, and the gain
// reduction below them (cairo, PNG).
#pragma once

#include "analysis.h"

#include <optional>
#include <string>
#include <vector>

namespace kvrender {

struct PlotData
{
	std::vector<PlotColumn> columns;
	double seconds {0.0};
	double ceilingDb {-6.0};
	double gainDb {0.0};
	bool bypass {false};
	/** Short-term loudness (LUFS) of the input with the gain and of the output, one value
	    every 'loudnessStep' seconds; the target, if one was set. */
	std::vector<float> inputShortTerm;
	std::vector<float> outputShortTerm;
	double loudnessStep {0.1};
	std::optional<double> targetLufs;
	std::string title;
	std::string subtitle;
};

/** The plot area's width in pixels: one envelope column each. */
constexpr int kPlotColumns = 1000;

class PendingFile;

/** Draws the PNG into the pending file (which the caller commits). False with 'error'. */
bool writePlot (PendingFile& file, const PlotData& data, std::string& error);

} // namespace kvrender
