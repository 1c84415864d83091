// The renderer's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvrender {

enum class SampleSize
{
	kAuto,  // 64-bit when the plug-in offers it
	k32,
	k64
};

enum class DitherMode
{
	kTpdf, // for 16- and 24-bit integer outputs
	kNone
};

struct Options
{
	std::string input;   // empty with --demo
	std::string output;
	bool demo {false};

	/** A batch: every input, rendered into 'outputDir' under the same name (with 'suffix'
	    before the extension). */
	std::vector<std::string> inputs;
	std::string outputDir;
	std::string suffix;
	std::optional<int> jobs; // renders at a time; unset: the number of cores
	std::string plugin;  // empty: the bundle beside the program, then the usual folders

	std::optional<double> gainDb;
	std::optional<double> ceilingDb;
	std::optional<double> releaseMs;
	std::optional<bool> softKnee;
	std::optional<bool> lookAhead;
	std::optional<bool> truePeak;
	std::optional<bool> bypass;

	std::optional<double> targetLufs;   // gain found for this integrated loudness
	std::optional<double> maxTruePeak;  // true peak held at this ceiling, else the ceiling lowered until it is
	DitherMode dither {DitherMode::kTpdf};
	std::string preset;      // a .vstpreset file, or a name looked for in the preset folders
	std::string savePreset;  // write the settings in force here

	int blockSize {512};
	SampleSize sampleSize {SampleSize::kAuto};
	std::string container; // "", "wav", "flac", "aiff"
	std::string encoding;  // "", "16", "24", "32", "float", "double"

	bool json {false};
	std::string plot;
	bool quiet {false};

	bool help {false};
	bool version {false};
	bool listPresets {false}; // list the presets that --preset NAME finds, nothing rendered
};

constexpr int kMinBlockSize = 1;
constexpr int kMaxBlockSize = 16384;
constexpr int kMaxJobs = 64;
constexpr double kLowestTarget = -70.0; // LUFS: libebur128's absolute gate
constexpr double kLowestTruePeak = -30.0;

/** With --output-dir: the inputs. */
inline bool isBatch (const Options& o) { return !o.outputDir.empty (); }
/** Only --save-preset: the settings written, nothing rendered. */
inline bool isPresetOnly (const Options& o) { return !isBatch (o) && !o.demo && o.input.empty () && !o.savePreset.empty (); }

/** Fills 'options' from the arguments (argv[0] excluded). Empty on success, else the message. */
std::string parseOptions (const std::vector<std::string>& args, Options& options);

std::string usageText ();

} // namespace kvrender
