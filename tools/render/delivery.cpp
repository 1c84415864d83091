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
                                const SearchSetting& ceilingSetting, std::optional<double> inLoudness,
                                std::optional<double> inTruePeak, bool held)
: goal (g), inputLoudness (inLoudness), inputTruePeak (inTruePeak), peakHeld (held), gain (gainSetting),
  ceiling (ceilingSetting)
{
	// The ceiling starts at the true-peak goal (sample peaks cannot be above a true peak)
	// and is only ever lowered from there; where the limiter holds the true peak, it stays.
	if (goal.truePeak && !ceiling.fixed)
		ceiling.value =
			std::clamp (*goal.truePeak - (peakHeld ? kHeldCeilingMargin : 0.0), ceiling.lowest, ceiling.highest);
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

bool DeliverySearch::reachesCeiling () const
{
	constexpr double kNear = 0.01; // dB
	return !inputTruePeak || !std::isfinite (*inputTruePeak) || *inputTruePeak + gain.value > ceiling.value - kNear;
}

DeliverySearch::Verdict DeliverySearch::cannot (std::string text)
{
	why = std::move (text);
	return Verdict::kCannot;
}

std::optional<double> DeliverySearch::modelledDrive (double wanted) const
{
	// Below the drive at which the input's true peak reaches the ceiling, the limiter does
	// nothing and the output is as loud as the input plus the drive. Above it, the loudness
	// that the limiter takes away grows from nothing, first slowly (only the highest peaks
	// are touched) and then faster: as a power of the drive past that point, Δ = a·x^p. For
	// music p is close to 2 over the whole range that delivery uses, so one measured pass
	// gives a; two of different drives give p as well.
	if (!inputLoudness || !inputTruePeak || !std::isfinite (*inputLoudness) || !std::isfinite (*inputTruePeak))
		return std::nullopt;
	const double onset = -*inputTruePeak; // drive at which the true peak reaches the ceiling
	struct Loss
	{
		double x, loss;
	};
	std::vector<Loss> losses; // newest first, of different drives
	for (size_t i = history.size (); i-- > 0 && losses.size () < 2;)
	{
		const Point& p = history[i];
		const double drive = p.gain - p.ceiling;
		const double loss = *inputLoudness + drive - (p.loudness - p.ceiling);
		if (!std::isfinite (p.loudness) || drive - onset < 0.1 || loss < 0.01)
			continue;
		if (losses.empty () || std::fabs (losses[0].x - (drive - onset)) > 1e-6)
			losses.push_back ({drive - onset, loss});
	}
	if (losses.empty ())
		return std::nullopt;
	double power = 2.0;
	if (losses.size () == 2 && std::fabs (std::log (losses[0].x / losses[1].x)) > 0.01)
		power = std::clamp (std::log (losses[0].loss / losses[1].loss) / std::log (losses[0].x / losses[1].x), 1.0, 4.0);
	const double a = losses[0].loss / std::pow (losses[0].x, power);
	// The loudness above the ceiling at x past the onset; it rises until its slope,
	// 1 - p·a·x^(p-1), falls to nothing.
	const auto above = [&] (double x) { return *inputLoudness + onset + x - a * std::pow (x, power); };
	const double top = power > 1.0 ? std::pow (1.0 / (power * a), 1.0 / (power - 1.0)) : INFINITY;
	if (!std::isfinite (top))
		return std::nullopt;
	// Beyond what the model reaches: where its loudness levels off, the limiter's own keeps
	// rising a little, and the pass there measures how much (the next fit gives p from it).
	if (above (top) < wanted)
	{
		double furthest = -INFINITY;
		for (const Point& p : history)
			furthest = std::max (furthest, p.gain - p.ceiling);
		if (losses.size () == 1 && onset + top > furthest + 0.1)
			return onset + top;
		return std::nullopt; // been there, or fitted to two passes: the measured slopes decide
	}
	if (above (0.0) >= wanted)
		return onset + wanted - above (0.0);
	double low = 0.0, high = top;
	for (int i = 0; i < 60; ++i)
	{
		const double mid = 0.5 * (low + high);
		(above (mid) < wanted ? low : high) = mid;
	}
	return onset + 0.5 * (low + high);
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
	// The model assumes that only the gain moves; where the ceiling is lowered for the true peak
	// as well, the measured slopes alone decide, as they always have.
	if (peakHeld || ceiling.fixed || !goal.truePeak)
		if (const auto modelled = modelledDrive (wanted))
			next = *modelled;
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
		ceiling.value = std::max (ceiling.lowest, ceiling.value - (pass.truePeakDb - *goal.truePeak) -
		                                              (peakHeld ? kHeldPeakMargin : kPeakMargin));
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
