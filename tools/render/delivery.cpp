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

double DeliverySearch::nextGain (const PassFigures& pass) const
{
	const double target = *goal.loudness;
	// The loudness grows with the gain, by 1 LU per dB at most (less where the limiter
	// works): the slope between the latest two passes at one ceiling, else 1.
	double slope = 1.0;
	bool sloped = false;
	for (size_t i = history.size (); i-- > 1 && !sloped;)
		for (size_t j = i; j-- > 0 && !sloped;)
		{
			const Point& a = history[i];
			const Point& b = history[j];
			if (std::fabs (a.ceiling - b.ceiling) > kSame || std::fabs (a.gain - b.gain) < 1e-6 ||
			    !std::isfinite (a.loudness) || !std::isfinite (b.loudness))
				continue;
			slope = std::clamp ((a.loudness - b.loudness) / (a.gain - b.gain), 0.01, 1.0);
			sloped = true;
		}
	// What the passes at the ceiling of the next pass have bracketed.
	double below = gain.lowest, above = gain.highest;
	bool haveBelow = false, haveAbove = false;
	for (const Point& p : history)
	{
		if (std::fabs (p.ceiling - ceiling.value) > kSame)
			continue;
		if (p.loudness < target && (!haveBelow || p.gain > below))
		{
			below = p.gain;
			haveBelow = true;
		}
		if (p.loudness > target && (!haveAbove || p.gain < above))
		{
			above = p.gain;
			haveAbove = true;
		}
	}
	double next = gain.value + (target - pass.integrated) / slope;
	// Halfway when the step leaves the bracket.
	if (haveBelow && haveAbove && !(next > below && next < above))
		next = 0.5 * (below + above);
	return std::clamp (next, gain.lowest, gain.highest);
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
		const double next = nextGain (pass);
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
