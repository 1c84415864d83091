#include "loudness.h"

#include <algorithm>

namespace kvrender {

namespace {

// BS.1770: loudness = -0.691 + 10 log10 (the channel-weighted mean square of the K-filtered signal).
constexpr double kLoudnessOffset = 0.691;
double loudnessOf (double energy) { return energy > 0.0 ? 10.0 * std::log10 (energy) - kLoudnessOffset : -INFINITY; }
double energyOf (double lufs) { return std::pow (10.0, (lufs + kLoudnessOffset) / 10.0); }

// Windows in steps of 100 ms: momentary 400 ms, short-term 3 s; the loudness range takes a
// short-term window every second.
constexpr int kMomentarySteps = 4;
constexpr int kShortTermSteps = 30;
constexpr int kRangeHop = 10;

// Gates: blocks under -70 LUFS are left out, then those more than 10 LU (integrated) or
// 20 LU (range) under the mean of the rest.
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGate = 0.1;       // -10 LU as a ratio of energies
constexpr double kRangeRelativeGate = 0.01; // -20 LU
constexpr double kRangeLow = 0.1;           // the percentiles whose distance is the range
constexpr double kRangeHigh = 0.95;

/** The mean square of the window of 'length' steps that ends with step 'last', with silence
    before the first. */
double windowEnding (const std::vector<double>& steps, size_t last, size_t length)
{
	double sum = 0.0;
	for (size_t k = last + 1 - std::min (last + 1, length); k <= last; ++k)
		sum += steps[k];
	return sum / static_cast<double> (length);
}

/** Integrated loudness of the 400 ms blocks every 100 ms, gated. */
double integratedLoudness (const std::vector<double>& steps)
{
	const double absoluteGate = energyOf (kAbsoluteGateLufs);
	std::vector<double> blocks;
	for (size_t last = kMomentarySteps - 1; last < steps.size (); ++last)
		if (const double block = windowEnding (steps, last, kMomentarySteps); block >= absoluteGate)
			blocks.push_back (block);
	if (blocks.empty ())
		return -INFINITY;
	double mean = 0.0;
	for (double b : blocks)
		mean += b;
	const double gate = mean / static_cast<double> (blocks.size ()) * kRelativeGate;
	double sum = 0.0;
	size_t counted = 0;
	for (double b : blocks)
		if (b >= gate)
		{
			sum += b;
			++counted;
		}
	return counted ? loudnessOf (sum / static_cast<double> (counted)) : -INFINITY;
}

/** Loudness range (EBU Tech 3342): the distance between the 10th and the 95th percentile of the
    short-term loudness, every second, gated. */
double loudnessRange (const std::vector<double>& steps)
{
	const double absoluteGate = energyOf (kAbsoluteGateLufs);
	std::vector<double> windows;
	for (size_t last = kShortTermSteps - 1; last < steps.size (); last += kRangeHop)
		if (const double window = windowEnding (steps, last, kShortTermSteps); window >= absoluteGate)
			windows.push_back (window);
	if (windows.empty ())
		return 0.0;
	std::sort (windows.begin (), windows.end ());
	double mean = 0.0;
	for (double w : windows)
		mean += w;
	const double gate = mean / static_cast<double> (windows.size ()) * kRangeRelativeGate;
	const auto first = std::lower_bound (windows.begin (), windows.end (), gate);
	const auto kept = static_cast<size_t> (windows.end () - first);
	if (kept == 0)
		return 0.0;
	const auto at = [&] (double percentile) {
		return *(first + static_cast<std::ptrdiff_t> (static_cast<double> (kept - 1) * percentile + 0.5));
	};
	return loudnessOf (at (kRangeHigh)) - loudnessOf (at (kRangeLow));
}

} // namespace

double levelDb (double level) { return level > 0.0 ? 20.0 * std::log10 (level) : -INFINITY; }

LoudnessFigures withGain (const LoudnessFigures& f, double gainDb)
{
	LoudnessFigures g = f;
	g.integrated += gainDb;
	g.maxShortTerm += gainDb;
	g.maxMomentary += gainDb;
	g.truePeak *= std::pow (10.0, gainDb / 20.0);
	return g;
}

LoudnessMeter::LoudnessMeter (int channels, double sampleRate, std::int64_t expectedFrames)
: weighting (channels, sampleRate), peakMeter (channels, sampleRate), numChannels (channels), rate (sampleRate),
  // 100 ms rounded as libebur128 rounds it, so that the blocks fall where its blocks fall.
  stepFrames ((std::lround (sampleRate) + 5) / 10)
{
	stepFrames = std::max<std::int64_t> (1, stepFrames);
	steps.reserve (static_cast<size_t> (std::max<std::int64_t> (0, expectedFrames) / stepFrames + 2));
}

double LoudnessMeter::step () const { return static_cast<double> (stepFrames) / rate; }

void LoudnessMeter::add (const double* interleaved, std::int64_t frames)
{
	peakMeter.add (interleaved, frames);
	while (frames > 0)
	{
		const std::int64_t n = std::min (frames, stepFrames - inStep);
		weighting.addSquares (interleaved, n, squares);
		interleaved += n * numChannels;
		frames -= n;
		inStep += n;
		if (inStep == stepFrames)
		{
			inStep = 0;
			steps.push_back ((squares[0] + squares[1]) / static_cast<double> (stepFrames));
			squares[0] = squares[1] = 0.0;
		}
	}
}

LoudnessFigures LoudnessMeter::figures () const
{
	LoudnessFigures f;
	f.integrated = integratedLoudness (steps);
	f.range = loudnessRange (steps);
	for (size_t i = 0; i < steps.size (); ++i)
	{
		f.maxMomentary = std::max (f.maxMomentary, loudnessOf (windowEnding (steps, i, kMomentarySteps)));
		f.maxShortTerm = std::max (f.maxShortTerm, loudnessOf (windowEnding (steps, i, kShortTermSteps)));
	}
	f.truePeak = peakMeter.peak ();
	return f;
}

std::vector<float> LoudnessMeter::shortTerm () const
{
	std::vector<float> series;
	series.reserve (steps.size ());
	for (size_t i = 0; i < steps.size (); ++i)
		series.push_back (static_cast<float> (loudnessOf (windowEnding (steps, i, kShortTermSteps))));
	return series;
}

} // namespace kvrender
