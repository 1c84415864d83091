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

struct Options
{
	std::string input;   // empty with --demo
	std::string output;
	bool demo {false};
	std::string plugin;  // empty: the bundle beside the program, then the usual folders

	std::optional<double> gainDb;
	std::optional<double> ceilingDb;
	std::optional<double> releaseMs;
	std::optional<bool> softKnee;
	std::optional<bool> lookAhead;
	std::optional<bool> bypass;

	int blockSize {512};
	SampleSize sampleSize {SampleSize::kAuto};
	std::string container; // "", "wav", "flac", "aiff"
	std::string encoding;  // "", "16", "24", "32", "float", "double"

	bool json {false};
	std::string plot;
	bool quiet {false};

	bool help {false};
	bool version {false};
};

constexpr int kMinBlockSize = 1;
constexpr int kMaxBlockSize = 16384;

/** Fills 'options' from the arguments (argv[0] excluded). Empty on success, else the message. */
std::string parseOptions (const std::vector<std::string>& args, Options& options);

std::string usageText ();

} // namespace kvrender
