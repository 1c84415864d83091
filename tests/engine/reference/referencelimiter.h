// The limiter and its meters written out literally, sample by sample, in the
// order and with the arithmetic that define them: three log10 per sample, a
// division for the inverse ceiling at every sample, the window scanned slot by
// slot. It is slow on purpose; the shipped engine must match it bit for bit
// (tests) and beat it (benchmarks).
//
// Three guards against non-finite numbers are added. Each one acts only where
// the literal arithmetic would produce a non-finite value, so runs in which
// every value stays finite are untouched:
//  - a delay-line value that is not finite (non-finite input, or input * gain /
//    ceiling overflowing) is stored as 0.0; otherwise an infinity would hold
//    the envelope at infinity for good;
//  - applyParameters keeps the previous gain target, ceiling target or release
//    pair when its stored value is not finite or the value derived from it
//    would not be;
//  - for the meters, a channel whose magnitude is not finite counts as 0 (an
//    infinite peak would hold the followers at infinity for good; NaN would
//    hide the other channel or not, depending on its side);
//  - a 32-bit output beyond the float range is the largest float of its sign,
//    not an infinity (only a ceiling far outside its range gets there).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kvref {

/** An output sample in the host's format; 32-bit saturates at the float range. */
template <typename Sample>
Sample toSample (double y)
{
	if (sizeof (Sample) == sizeof (float))
	{
		if (y > double (FLT_MAX))
			y = double (FLT_MAX);
		else if (y < -double (FLT_MAX))
			y = -double (FLT_MAX);
	}
	return static_cast<Sample> (y);
}

struct Pair
{
	double c0 {0.0};
	double c1 {0.0};
};

/** The stored settings: release, ceiling and gain normalized, the knee integer, the flag. */
struct Stored
{
	double release {0.5};
	double peakCeiling {0.5};
	double gain {0.5};
	int32_t softKnee {0};
	bool lookAhead {false};
};

/** The five reported values, in sending order (ids 5 to 9). */
struct Reported
{
	double vuIn {0.0};
	double vuOut {0.0};
	bool overIn {false};
	bool overOut {false};
	bool above {false};
};

inline bool isFinite (double v) { return std::fabs (v) <= DBL_MAX; }
/** "The larger of a and b", as std::max: a unless b is greater. */
inline double larger (double a, double b) { return (a < b) ? b : a; }
inline double finiteOrZero (double v) { return isFinite (v) ? v : 0.0; }

class ReferenceLimiter
{
public:
	// Fixed configuration.
	static constexpr double kDelayTime = 5.0;
	static constexpr double kWindowTime = 25.0;
	static constexpr Pair kGlide {0.048662720244058155, 0.9513372797559418};
	static constexpr double kHoldTime = 30.0;
	static constexpr Pair kFast {0.0009972348568008105, 0.9990027651431992};
	static constexpr Pair kSlow {9.97682654459986e-05, 0.999900231734554};

	Stored stored;
	double sampleRate {44100.0};

	// Settings
	double gainTarget {0.0};
	double ceilingTarget {0.0};
	Pair releasePair {};
	Pair attackPair {1.0, 0.0};
	int32_t kneeMode {0};
	bool lookAhead {false};

	// Sizes and buffers
	int32_t delayLength {0};
	int32_t delay {0};
	int32_t windowLength {0};
	std::vector<double> left, right, window;
	bool hasBuffers {false};
	int32_t writeIndex {0};
	int32_t windowIndex {0};

	// Running state
	double currentGain {0.0};
	double currentCeiling {0.0};
	double inverseCeiling {0.0};
	double windowMaximum {0.0};
	int32_t countdown {0};
	double envelope {0.0};
	Pair currentPair {};
	bool limiting {false};

	// Meters
	int32_t holdLength {0};
	int32_t holdCounter {0};
	double inputPeak {0.0}, outputPeak {0.0};
	double inputFast {0.0}, inputSlow {0.0}, outputFast {0.0}, outputSlow {0.0};
	Reported values;
	Reported lastSent;

	static int32_t toSamples (double timeMs, double rate)
	{
		return static_cast<int32_t> ((timeMs * 0.001) * rate + 0.5);
	}

	void initialize ()
	{
		sampleRate = 44100.0;
		currentGain = 0.0;
		currentCeiling = 0.0;
		windowMaximum = 0.0;
		envelope = 0.0;
		currentPair = {};
		writeIndex = 0;
		windowIndex = 0;
		releaseBuffers ();
		holdCounter = 0;
		inputPeak = outputPeak = 0.0;
		inputFast = inputSlow = outputFast = outputSlow = 0.0;
		values = {};
		lastSent = {};
	}

	void setupProcessing (double rate) { sampleRate = rate; }

	void setActive (bool state)
	{
		if (state)
		{
			const int32_t newWindowLength = toSamples (kWindowTime, sampleRate);
			countdown = newWindowLength;                                     // 1
			limiting = false;                                                // 2
			windowMaximum = 0.0;
			writeIndex = 0;
			windowIndex = 0;
			currentPair = {};
			envelope = 0.0;
			delayLength = toSamples (kDelayTime, sampleRate);                // 3
			delay = delayLength - 1;
			releaseBuffers ();
			left.assign (static_cast<size_t> (delayLength), 0.0);
			right.assign (static_cast<size_t> (delayLength), 0.0);
			windowLength = newWindowLength;                                  // 4
			window.assign (static_cast<size_t> (windowLength), 0.0);
			hasBuffers = true;
			holdLength = toSamples (kHoldTime, sampleRate);                  // 5
			applyParameters ();                                              // 6
		}
		else
		{
			releaseBuffers ();
		}
		values = {};                                                         // 7
		lastSent = {};
	}

	void applyParameters ()
	{
		const double T = 50.0 * std::exp (stored.release * 4.605170185988092);
		const double gainDb = stored.gain * 40.0 - 20.0;
		const double ceilingDb = stored.peakCeiling * 12.0 - 12.0;
		kneeMode = stored.softKnee;
		lookAhead = stored.lookAhead;
		attackPair = {1.0, 0.0};
		const double z = std::exp ((-2.2 / sampleRate) * (1000.0 / T));
		if (isFinite (stored.release) && isFinite (z))
			releasePair = {1.0 - z, z};
		const double g = std::pow (10.0, gainDb * 0.05);
		if (isFinite (stored.gain) && isFinite (g))
			gainTarget = g;
		const double c = std::pow (10.0, ceilingDb * 0.05);
		if (isFinite (stored.peakCeiling) && isFinite (c))
			ceilingTarget = c;
	}

	template <typename Sample>
	void processBlock (Sample* const* inputs, Sample* const* outputs, int32_t numSamples)
	{
		const double k0 = kGlide.c0;
		const double k1 = kGlide.c1;
		const int32_t N = delayLength;
		const int32_t D = delay;
		const int32_t W = windowLength;

		values = {}; // block-start reset of the reported values
		for (int32_t i = 0; i < numSamples; ++i)
		{
			// 1. Glide
			currentGain = k0 * gainTarget + k1 * currentGain;
			currentCeiling = k0 * ceilingTarget + k1 * currentCeiling;
			inverseCeiling = 1.0 / currentCeiling;
			// 2. Input
			const double xL = static_cast<double> (inputs[0][i]);
			const double xR = static_cast<double> (inputs[1][i]);
			// 3. Delay lines
			const int32_t w = writeIndex;
			left[w] = (currentGain * xL) * inverseCeiling + 1e-18;
			right[w] = (currentGain * xR) * inverseCeiling + 1e-18;
			if (!isFinite (left[w]))
				left[w] = 0.0;
			if (!isFinite (right[w]))
				right[w] = 0.0;
			// 4. Delayed pair
			int32_t r = w - D;
			if (r < 0)
				r = r + N;
			const double dL = left[r];
			const double dR = right[r];
			// 5. Detector input
			double p;
			if (lookAhead)
				p = larger (std::fabs (left[w]), std::fabs (right[w]));
			else
				p = larger (std::fabs (dL), std::fabs (dR));
			// 6. Peak window
			const double m = windowMaximum;
			window[windowIndex] = p;
			if (p > m || countdown == 0)
			{
				windowMaximum = p;
				if (countdown == 0)
				{
					double largest = 0.0;
					for (int32_t k = 0; k < W; ++k)
						if (window[k] > largest)
							largest = window[k];
					windowMaximum = largest;
				}
				countdown = W;
			}
			else
			{
				countdown = countdown - 1;
			}
			const double q = windowMaximum;
			// 7. Advance
			writeIndex = writeIndex + 1;
			if (writeIndex == N)
				writeIndex = 0;
			windowIndex = windowIndex + 1;
			if (windowIndex == W)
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
			double G;
			if (kneeMode != 1)
			{
				if (lambda > 0.0)
				{
					G = 1.0 / envelope;
					limiting = true;
				}
				else
				{
					G = 1.0;
					limiting = false;
				}
			}
			else
			{
				const double sixth = 1.0 / 6.0;
				const double eighteenth = 1.0 / 18.0;
				const double third = 1.0 / 3.0;
				if (lambda <= -3.0)
				{
					G = 1.0;
					limiting = false;
				}
				else if (lambda <= 0.0)
				{
					G = std::pow (envelope, (-sixth - lambda * eighteenth) * (lambda + 3.0));
					limiting = false;
				}
				else if (lambda <= 3.0)
				{
					G = std::pow (envelope, (lambda * eighteenth - third) * lambda - 0.5);
					limiting = true;
				}
				else
				{
					G = 1.0 / envelope;
					limiting = true;
				}
			}
			// 11. Output
			const double yL = (dL * G) * currentCeiling;
			const double yR = (dR * G) * currentCeiling;
			// 12. Meters
			meterStep (xL, xR, yL, yR, limiting);
			// 13. Write
			outputs[0][i] = toSample<Sample> (yL);
			outputs[1][i] = toSample<Sample> (yR);
		}
	}

	void meterStep (double xL, double xR, double yL, double yR, bool limitingFlag)
	{
		const Pair a = kFast;
		const Pair b = kSlow;
		const double u = larger (finiteOrZero (std::fabs (xL)), finiteOrZero (std::fabs (xR))); // 1
		if (u > inputPeak)                                                        // 2
			inputPeak = u;
		inputFast = a.c1 * inputFast + a.c0 * inputPeak;                          // 3
		inputSlow = b.c1 * inputSlow + b.c0 * inputPeak;
		double l = 20.0 * std::log10 (larger (inputFast, inputSlow));             // 4
		if (!(l >= -60.0))                                                        // 5
			l = -60.0;
		if (l > 0.0)
		{
			values.overIn = true;
			l = 0.0;
		}
		values.above = limitingFlag;                                              // 6
		values.vuIn = l * 0.016666666666666666 + 1.0;                             // 7
		const double u2 = larger (finiteOrZero (std::fabs (yL)), finiteOrZero (std::fabs (yR))); // 8
		if (u2 > outputPeak)                                                      // 9
			outputPeak = u2;
		outputFast = a.c1 * outputFast + a.c0 * outputPeak;                       // 10
		outputSlow = b.c1 * outputSlow + b.c0 * outputPeak;
		double l2 = 20.0 * std::log10 (larger (outputFast, outputSlow));          // 11
		if (!(l2 >= -60.0))
			l2 = -60.0;
		if (l2 > 0.0)
		{
			values.overOut = true;
			l2 = 0.0;
		}
		holdCounter = holdCounter + 1;                                            // 12
		values.vuOut = l2 * 0.016666666666666666 + 1.0;                           // 13
		if (holdCounter > holdLength)                                             // 14
		{
			holdCounter = 0;
			inputPeak = 0.0;
			outputPeak = 0.0;
		}
	}

	void clearMeterValues () { values = {}; }

	/** send (id, value) for each value that differs from its last-sent copy; 'present'
	    tells whether the host passed an output parameter-changes object. */
	template <typename Send>
	void sendOutputParameters (bool present, Send&& send)
	{
		const double now[5] = {values.vuIn, values.vuOut, values.overIn ? 1.0 : 0.0,
		                       values.overOut ? 1.0 : 0.0, values.above ? 1.0 : 0.0};
		const double before[5] = {lastSent.vuIn, lastSent.vuOut, lastSent.overIn ? 1.0 : 0.0,
		                          lastSent.overOut ? 1.0 : 0.0, lastSent.above ? 1.0 : 0.0};
		for (int32_t k = 0; k < 5; ++k)
			if (present && now[k] != before[k])
				send (5 + k, now[k]);
		lastSent = values;
	}

private:
	void releaseBuffers ()
	{
		left.clear ();
		right.clear ();
		window.clear ();
		hasBuffers = false;
	}
};

} // namespace kvref
