// The report printed after a render: as text for people, as JSON for tools.
#pragma once

#include "analysis.h"

#include <cstdint>
#include <string>

namespace kvrender {

struct Settings
{
	double gainDb {0.0};
	double ceilingDb {-6.0};
	double releaseMs {500.0};
	bool softKnee {false};
	bool lookAhead {false};
	bool bypass {false};
};

struct Summary
{
	std::string input;        // a path, or empty for the demo signal
	std::string output;
	std::string plot;         // empty: none drawn
	std::string plugin;       // the bundle's path
	std::string pluginName;
	std::string inputFormat;
	std::string outputFormat;
	double sampleRate {0.0};
	int channels {0};
	std::int64_t frames {0};

	bool used64 {false};
	int blockSize {0};
	int latency {0};          // reported by the plug-in
	int compensated {0};      // skipped at the start and flushed at the end

	Settings settings;

	double inputPeak {0.0};   // linear
	double outputPeak {0.0};
	double maxGainReductionDb {0.0};
	std::int64_t maxGainReductionFrame {-1};
	std::int64_t processedFrames {0};
	std::int64_t blocks {0};
	ReportedValue reported[Analysis::kReportedCount]; // ids 5 to 9
};

Summary makeSummary (const Analysis& analysis);

/** Linear level to dBFS; -infinity for 0. */
double toDb (double level);

std::string formatText (const Summary& summary);
std::string formatJson (const Summary& summary);

} // namespace kvrender
