// One file's render from start to end: the source opened, the output format
// and dither chosen, the passes of a delivery search (or the one pass), the
// measurements, the plot and the preset, and every output committed only
// when all of it succeeded.
#pragma once

#include "delivery.h"
#include "effect.h"
#include "options.h"
#include "progress.h"
#include "summary.h"

#include <string>
#include <utility>
#include <vector>

namespace kvrender {

/** What is rendered where. */
struct JobSpec
{
	std::string input; // empty with the demo
	std::string output;
	std::string plot;        // empty: none
	std::string savePreset;  // empty: none
};

/** What every job of a run shares. */
struct JobPlan
{
	/** The settings as normalized values, in the order sent (True Peak only to a plug-in that has it). */
	std::vector<std::pair<ParamId, double>> parameters;
	Settings settings; // their plain values
	/** Gain and ceiling with the plug-in's ranges; fixed when given on the command line. */
	SearchSetting gain;
	SearchSetting ceiling;
	DeliveryGoal goal;
	bool lookAheadForDelivery {false}; // look-ahead on for the goal, not by the options or a preset
	bool truePeakForDelivery {false};  // True Peak on for the goal, likewise

	int blockSize {512};
	SampleSize sampleSize {SampleSize::kAuto};
	std::string container;
	std::string encoding;
	DitherMode dither {DitherMode::kTpdf};
	std::string bundle;
	std::string presetRead;
	/** The loudness meters run on threads of their own (when there are more cores than renders
	    at a time), else in the render's own loop. */
	bool measureAside {true};
};

struct JobOutcome
{
	int status {0}; // kExitOk, kExitFailed or kExitUsage
	std::string error;
	Summary summary;
};

/** Renders one job with a loaded, checked effect (which it starts and stops). Never throws. */
JobOutcome renderJob (const JobSpec& spec, const JobPlan& plan, Effect& effect, Progress& progress);

/** The plan's settings applied to a started effect with one silent sample, and the state that
    the component then gives (what --save-preset writes). */
bool settingsState (Effect& effect, const JobPlan& plan, std::vector<std::uint8_t>& state, std::string& error);

/** A preset file of 'classId' holding 'state', written through a temporary and renamed. */
bool writePreset (const std::string& path, const std::string& classId, const std::vector<std::uint8_t>& state,
                  std::string& error);

} // namespace kvrender
