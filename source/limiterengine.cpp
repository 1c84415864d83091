#include "limiterengine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace kv {

namespace {
// Highest rate accepted: far above any audio interface, and the buffers stay small.
constexpr double kMaxSampleRate = 10000000.0;

inline bool isFinite (double v) { return std::fabs (v) <= DBL_MAX; }
} // namespace

bool LimiterEngine::isSupportedSampleRate (double sampleRate)
{
	if (!(sampleRate > 0.0 && sampleRate <= kMaxSampleRate))
		return false;
	return timeToSamples (kDelayTimeMs, sampleRate) >= 1 &&
	       timeToSamples (kWindowTimeMs, sampleRate) >= 1 &&
	       timeToSamples (LevelMeters::kHoldTimeMs, sampleRate) >= 1;
}

void LimiterEngine::initialize ()
{
	deactivate ();
	currentGain = 0.0;
	currentCeiling = 0.0;
	inverseCeiling = 0.0;
	windowMax = 0.0;
	envelope = 0.0;
	currentPair = {};
	writeIndex = 0;
	windowIndex = 0;
	countdown = 0;
	limiting = false;
}

bool LimiterEngine::activate (double sampleRate) noexcept
{
	const int32_t newWindowLength = timeToSamples (kWindowTimeMs, sampleRate);
	countdown = newWindowLength;
	limiting = false;
	windowMax = 0.0;
	writeIndex = 0;
	windowIndex = 0;
	currentPair = {};
	envelope = 0.0;

	delayLength = timeToSamples (kDelayTimeMs, sampleRate);
	delay = delayLength - 1;
	windowLength = newWindowLength;

	deactivate ();
	if (delayLength < 1 || windowLength < 1)
		return false;
	left.reset (new (std::nothrow) double[static_cast<size_t> (delayLength)] ());
	right.reset (new (std::nothrow) double[static_cast<size_t> (delayLength)] ());
	window.reset (new (std::nothrow) double[static_cast<size_t> (windowLength)] ());
	if (!left || !right || !window)
	{
		deactivate ();
		return false;
	}
	return true;
}

void LimiterEngine::deactivate () noexcept
{
	left.reset ();
	right.reset ();
	window.reset ();
}

void LimiterEngine::applyParameters (const LimiterParameters& stored, double sampleRate) noexcept
{
	const double releaseMs = 50.0 * std::exp (stored.release * 4.605170185988092);
	const double gainDb = stored.gain * 40.0 - 20.0;
	const double ceilingDb = stored.peakCeiling * 12.0 - 12.0;

	kneeMode = stored.softKnee;
	lookAhead = stored.lookAhead;
	attackPair = {1.0, 0.0};

	// A non-finite setting would stay in the glides and the envelope for good.
	const double z = std::exp ((-2.2 / sampleRate) * (1000.0 / releaseMs));
	if (isFinite (z))
		releasePair = {1.0 - z, z};
	const double newGain = std::pow (10.0, gainDb * 0.05);
	if (isFinite (newGain))
		gainTarget = newGain;
	const double newCeiling = std::pow (10.0, ceilingDb * 0.05);
	if (isFinite (newCeiling))
		ceilingTarget = newCeiling;
}

void LimiterEngine::processBlock (float** inputs, float** outputs, int32_t numSamples,
                                  LevelMeters& meters) noexcept
{
	run (inputs, outputs, numSamples, meters);
}

void LimiterEngine::processBlock (double** inputs, double** outputs, int32_t numSamples,
                                  LevelMeters& meters) noexcept
{
	run (inputs, outputs, numSamples, meters);
}

template <typename Sample>
void LimiterEngine::run (Sample** inputs, Sample** outputs, int32_t numSamples,
                         LevelMeters& meters) noexcept
{
	const double k0 = kGlidePair.c0;
	const double k1 = kGlidePair.c1;
	const int32_t N = delayLength;
	const int32_t W = windowLength;
	const int32_t D = delay;

	meters.beginBlock ();
	for (int32_t i = 0; i < numSamples; ++i)
	{
		// 1. Glide
		currentGain = k0 * gainTarget + k1 * currentGain;
		currentCeiling = k0 * ceilingTarget + k1 * currentCeiling;
		inverseCeiling = 1.0 / currentCeiling;

		// 2. Input
		const double xL = static_cast<double> (inputs[0][i]);
		const double xR = static_cast<double> (inputs[1][i]);

		// 3. Delay lines. A non-finite value (non-finite input, or an overflow) would
		// hold the envelope at infinity for good: it enters as silence.
		const int32_t w = writeIndex;
		double vL = (currentGain * xL) * inverseCeiling + kFloor;
		double vR = (currentGain * xR) * inverseCeiling + kFloor;
		if (!isFinite (vL))
			vL = 0.0;
		if (!isFinite (vR))
			vR = 0.0;
		left[w] = vL;
		right[w] = vR;

		// 4. Delayed pair
		int32_t r = w - D;
		if (r < 0)
			r += N;
		const double dL = left[r];
		const double dR = right[r];

		// 5. Detector input
		const double p = lookAhead ? std::max (std::fabs (left[w]), std::fabs (right[w]))
		                           : std::max (std::fabs (dL), std::fabs (dR));

		// 6. Peak window
		const double m = windowMax;
		window[windowIndex] = p;
		if (p > m || countdown == 0)
		{
			windowMax = p;
			if (countdown == 0)
			{
				double largest = 0.0;
				for (int32_t k = 0; k < W; ++k)
					if (window[k] > largest)
						largest = window[k];
				windowMax = largest;
			}
			countdown = W;
		}
		else
			--countdown;
		const double q = windowMax;

		// 7. Advance
		if (++writeIndex == N)
			writeIndex = 0;
		if (++windowIndex == W)
			windowIndex = 0;

		// 8. Pair
		const double e = envelope;
		if (q > m && q > e)
			currentPair = attackPair;
		else if (q <= m && q <= e)
			currentPair = releasePair;

		// 9. Envelope
		envelope = currentPair.c0 * q + currentPair.c1 * envelope;

		// 10. Gain curve
		const double lambda = 20.0 * std::log10 (envelope);
		double gainFactor = 1.0;
		if (kneeMode != 1)
		{
			limiting = lambda > 0.0;
			gainFactor = limiting ? 1.0 / envelope : 1.0;
		}
		else if (lambda <= -3.0)
		{
			limiting = false;
		}
		else if (lambda <= 0.0)
		{
			limiting = false;
			gainFactor = std::pow (envelope, (-0.16666666666666666 - lambda * 0.05555555555555555) * (lambda + 3.0));
		}
		else if (lambda <= 3.0)
		{
			limiting = true;
			gainFactor = std::pow (envelope, (lambda * 0.05555555555555555 - 0.3333333333333333) * lambda - 0.5);
		}
		else
		{
			limiting = true;
			gainFactor = 1.0 / envelope;
		}

		// 11. Output
		const double yL = (dL * gainFactor) * currentCeiling;
		const double yR = (dR * gainFactor) * currentCeiling;

		// 12. Meters
		meters.step (xL, xR, yL, yR, limiting);

		// 13. Write
		outputs[0][i] = static_cast<Sample> (yL);
		outputs[1][i] = static_cast<Sample> (yR);
	}
}

} // namespace kv
