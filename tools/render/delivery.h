// Finding the gain and the ceiling that make a render deliverable: a target
// integrated loudness (within kTolerance), a largest true peak, or both. Each
// pass renders the whole file through the limiter and reports what the output
// measured; the search then says whether the goal is met, which settings to
// try next, or why the goal cannot be met. Settings given on the command line
// stay where they are.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvrender {

struct DeliveryGoal
{
	std::optional<double> loudness; // LUFS, integrated
	std::optional<double> truePeak; // dBTP, at most

	bool any () const { return loudness || truePeak; }
};

/** A setting in plain units with the plug-in's range, and whether the search may move it. */
struct SearchSetting
{
	double value {0.0};
	double lowest {0.0};
	double highest {0.0};
	bool fixed {false};
};

struct PassFigures
{
	double integrated {0.0}; // LUFS of the output
	double truePeakDb {0.0}; // dBTP of the output
};

class DeliverySearch
{
public:
	static constexpr double kTolerance = 0.1;   // LU around the loudness target
	static constexpr double kPeakMargin = 0.05; // dB below the goal that a lowered ceiling aims for
	/** With the true peak held at the ceiling (True Peak on): how far under the goal the ceiling
	    is set, for the last bits of the written word (16-bit dither reaches 0.0008 dB at -1 dBFS)
	    and of the interpolation; and the margin of a ceiling lowered after all. */
	static constexpr double kHeldCeilingMargin = 0.002;
	static constexpr double kHeldPeakMargin = 0.01;
	static constexpr int kMaxPasses = 8;

	enum class Verdict
	{
		kMet,
		kAgain,  // gainDb () and ceilingDb () hold the next pass's settings
		kCannot, // reason () says why
	};

	/** 'inputLoudness': the input's integrated loudness without the gain, needed when the
	    gain is to be found; 'inputTruePeak' (dBTP, without the gain): where limiting begins,
	    which lets the first measured pass say how fast the limiter takes loudness away.
	    'peakHeld': the limiter holds the true peak at the ceiling (True Peak on), which then
	    starts at the goal and stays there. The first pass's settings are ready after
	    construction, unless refused () already says why the goal cannot be met. */
	DeliverySearch (const DeliveryGoal& goal, const SearchSetting& gain, const SearchSetting& ceiling,
	                std::optional<double> inputLoudness, std::optional<double> inputTruePeak = std::nullopt,
	                bool peakHeld = false);

	bool refused () const { return !why.empty (); }
	/** Whether the next pass's gain takes the input's true peak up to the ceiling (unknown:
	    yes). Below it a limiter that holds the true peak does nothing, and a pass meets a
	    loudness target that the input's loudness plus the gain meets. */
	bool reachesCeiling () const;
	double gainDb () const { return gain.value; }
	double ceilingDb () const { return ceiling.value; }

	/** The output of a pass at gainDb () and ceilingDb (). */
	Verdict judge (const PassFigures& pass);
	const std::string& reason () const { return why; }
	int passes () const { return static_cast<int> (history.size ()); }

private:
	struct Point
	{
		double gain;
		double ceiling;
		double loudness;
	};
	Verdict cannot (std::string text);
	double nextGain () const;
	std::optional<double> modelledDrive (double wanted) const;

	DeliveryGoal goal;
	std::optional<double> inputLoudness;
	std::optional<double> inputTruePeak;
	bool peakHeld;
	SearchSetting gain;
	SearchSetting ceiling;
	std::vector<Point> history;
	std::string why;
};

} // namespace kvrender
