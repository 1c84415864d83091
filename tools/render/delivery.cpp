#include "delivery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kvrender {

namespace {

std::string fmt (const char* format, double v)
{
	char text[64];
	std::snprintf (text, sizeof (text), format, v);
	return text;
}

std::string lufs (double v) { return std::isfinite (v) ? fmt ("%.1f LUFS", v) : "no loudness (silence)"; }

constexpr double kSame = 1e-9;

} // namespace

DeliverySearch::DeliverySearch (const DeliveryGoal& g, const SearchSetting& gainSetting,
                                const SearchSetting& ceilingSetting, std::optional<double> inputLoudness)
: goal (g), gain (gainSetting), ceiling (ceilingSetting)
{
	// The ceiling starts at the true-peak goal (sample peaks cannot be above a true peak)
	// and is only ever lowered from there.
	if (goal.truePeak && !ceiling.fixed)
		ceiling.value = std::clamp (*goal.truePeak, ceiling.lowest, ceiling.highest);
	if (goal.loudness && !gain.fixed)
	{
		if (!inputLoudness || !std::isfinite (*inputLoudness))
		{
			why = "cannot reach " + lufs (*goal.loudness) +
			      ": the input has no loudness to raise (it is silent or shorter than 0.4 s)";
			return;
		}
		// Without limiting the output would be as loud as the input plus the gain.
		gain.value = std::clamp (*goal.loudness - *inputLoudness, gain.lowest, gain.highest);
	}
}

DeliverySearch::Verdict DeliverySearch::cannot (std::string text)
{
	why = std::move (text);
	return Verdict::kCannot;
}

double DeliverySearch::nextGain () const
{
	// The limiter scales: gain and ceiling raised together raise the output as much. So a
	// pass's loudness above its ceiling depends only on the drive, gain minus ceiling, and
	// every pass counts, whatever ceiling it had. That loudness grows with the drive, by
	// 1 LU per dB at most (less where the limiter works).
	const double wanted = *goal.loudness - ceiling.value; // above the next pass's ceiling
	const auto drive = [] (const Point& p) { return p.gain - p.ceiling; };
	const auto above = [] (const Point& p) { return p.loudness - p.ceiling; };

	// The slopes between the latest passes of different drives, newest first.
	std::vector<double> slopes;
	const Point* newer = &history.back ();
	for (size_t i = history.size () - 1; i-- > 0 && slopes.size () < 2;)
	{
		const Point& older = history[i];
		if (std::fabs (drive (*newer) - drive (older)) > 1e-6 && std::isfinite (newer->loudness) &&
		    std::isfinite (older.loudness))
		{
			slopes.push_back (std::clamp ((above (*newer) - above (older)) / (drive (*newer) - drive (older)), 0.01, 1.0));
			newer = &older;
		}
	}
	double slope = slopes.empty () ? 1.0 : slopes[0];
	// What the passes so far bracket.
	double low = -INFINITY, high = INFINITY;
	for (const Point& p : history)
	{
		if (above (p) < wanted)
			low = std::max (low, drive (p));
		else if (above (p) > wanted)
			high = std::min (high, drive (p));
	}
	// Harder driven, the limiter takes more of every further dB: while the passes all lie on
	// one side of the goal, a slope that fell from one step to the next is taken to fall as
	// much again over the next, instead of creeping up on the goal pass after pass.
	if (slopes.size () == 2 && slopes[0] < slopes[1] && (std::isfinite (low) != std::isfinite (high)))
		slope = std::max (0.01, slopes[0] * slopes[0] / slopes[1]);
	const Point& last = history.back ();
	double next = drive (last) + (wanted - above (last)) / slope;
	// Halfway when the step leaves the bracket.
	if (std::isfinite (low) && std::isfinite (high) && !(next > low && next < high))
		next = 0.5 * (low + high);
	return std::clamp (ceiling.value + next, gain.lowest, gain.highest);
}

DeliverySearch::Verdict DeliverySearch::judge (const PassFigures& pass)
{
	history.push_back ({gain.value, ceiling.value, pass.integrated});
	const bool loudnessMet = !goal.loudness || std::fabs (pass.integrated - *goal.loudness) <= kTolerance;
	const bool peakMet = !goal.truePeak || pass.truePeakDb <= *goal.truePeak;
	if (loudnessMet && peakMet)
		return Verdict::kMet;

	const std::string measured = "the output measures " + lufs (pass.integrated) + " and " +
	                             fmt ("%+.2f dBTP", pass.truePeakDb);
	bool ceilingMoved = false;
	if (!peakMet)
	{
		const std::string over = "cannot keep the true peak at or below " + fmt ("%+.1f dBTP", *goal.truePeak) + ": ";
		if (ceiling.fixed)
			return cannot (over + measured + " with the ceiling fixed at " + fmt ("%.1f dB", ceiling.value) +
			               " by --ceiling-db");
		if (ceiling.value <= ceiling.lowest + kSame)
			return cannot (over + "at the lowest ceiling (" + fmt ("%.1f dB", ceiling.lowest) + ") " + measured);
		ceiling.value =
			std::max (ceiling.lowest, ceiling.value - (pass.truePeakDb - *goal.truePeak) - kPeakMargin);
		ceilingMoved = true;
	}
	if (!loudnessMet)
	{
		const std::string miss = "cannot reach " + lufs (*goal.loudness) + ": ";
		if (gain.fixed)
			return cannot (miss + measured + " with the gain fixed at " + fmt ("%+.1f dB", gain.value) +
			               " by --gain-db");
		const double next = nextGain ();
		const bool tooQuiet = pass.integrated < *goal.loudness;
		if (tooQuiet && gain.value >= gain.highest - kSame)
			return cannot (miss + "at the largest gain (" + fmt ("%+.1f dB", gain.highest) + ") " + measured +
			               fmt (" with the ceiling at %.1f dB", history.back ().ceiling));
		if (!tooQuiet && gain.value <= gain.lowest + kSame)
			return cannot (miss + "at the smallest gain (" + fmt ("%+.1f dB", gain.lowest) + ") " + measured);
		if (std::fabs (next - gain.value) < 1e-6 && !ceilingMoved)
			return cannot (miss + measured + fmt (" at a gain of %+.2f dB, and no other gain comes closer", gain.value));
		gain.value = next;
	}
	if (passes () >= kMaxPasses)
		return cannot ("the settings did not settle within " + std::to_string (kMaxPasses) + " passes; " + measured +
		               fmt (" at a gain of %+.2f dB", history.back ().gain) +
		               fmt (" and a ceiling of %.2f dB", history.back ().ceiling));
	return Verdict::kAgain;
}

} // namespace kvrender
