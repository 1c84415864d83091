// The report printed after a render: as text for people, as JSON for tools.
#pragma once

#include "analysis.h"
#include "loudness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvrender {

struct Settings
{
	double gainDb {0.0};
	double ceilingDb {-6.0};
	double releaseMs {500.0};
	bool softKnee {false};
	bool lookAhead {false};
	std::optional<bool> truePeak; // the True Peak switch; none: the plug-in has none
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
	std::int64_t ceilingRuns {0};       // runs of samples held at the ceiling (Analysis)
	std::int64_t longestCeilingRun {0};
	ReportedValue reported[Analysis::kReportedCount]; // ids 5 to 9

	LoudnessFigures inputLoudness;  // the input with the gain the plug-in applies
	LoudnessFigures outputLoudness; // the output as written
	double inputGainDb {0.0};       // that gain (0 when bypassed)

	std::string dither;             // "tpdf" or "none"
	int ditherBits {0};             // the word length dithered to
	std::string ditherNote;         // why none, or how

	std::string preset;             // the preset read, or empty
	std::string savedPreset;        // the preset written, or empty

	std::optional<double> targetLufs;
	std::optional<double> maxTruePeak;
	int renderPasses {1};
	int measuringPasses {0};        // reads of the input before the first render pass
	int trialPasses {0};            // render passes whose output was not kept (only measured, or missed the goal)
	bool lookAheadForDelivery {false}; // look-ahead turned on because the render is for delivery
	bool truePeakForDelivery {false};  // True Peak turned on because of --max-true-peak
	bool ceilingSearched {false};      // the ceiling was lowered for --max-true-peak (True Peak off)
};

/** One file of a batch: its summary, or why it failed. */
struct BatchItem
{
	std::string input;
	std::string output;
	bool ok {false};
	std::string error;
	Summary summary;
};

/** How far the output's true peak lies above the ceiling (dB); none when it does not, or
    when bypassed. */
std::optional<double> truePeakOver (const Summary& summary);

Summary makeSummary (const Analysis& analysis);

/** Linear level to dBFS; -infinity for 0. */
double toDb (double level);

std::string formatText (const Summary& summary);
std::string formatJson (const Summary& summary);

/** What --save-preset alone reports. */
std::string formatPresetSaved (const std::string& path, const Settings& settings, bool json);

/** A preset file that --list-presets found. */
struct ListedPreset
{
	std::string name;        // what --preset NAME takes
	std::string path;
	std::string folder;
	std::string description; // from the file's meta information; empty: none
	std::string problem;     // why it cannot be used; empty: it can
	std::string shadowedBy;  // the folder whose preset of this name --preset NAME takes instead
};

/** What --list-presets prints: every folder searched, in order, with what it holds. */
std::string formatPresetList (const std::vector<std::string>& folders, const std::vector<ListedPreset>& presets,
                              bool json);

/** The batch's table, and its JSON array (failed files with their "error"). */
std::string formatBatchText (const std::vector<BatchItem>& items, const std::string& folder, int jobs);
std::string formatBatchJson (const std::vector<BatchItem>& items);

} // namespace kvrender
