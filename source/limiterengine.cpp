#include "limiterengine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace kv {

namespace {
// Highest rate accepted: far above any audio interface, and the buffers stay small.
constexpr double kMaxSampleRate = 10000000.0;

// The soft knee's constants, as multipliers.
constexpr double kSixth = 1.0 / 6.0;
constexpr double kEighteenth = 1.0 / 18.0;
constexpr double kThird = 1.0 / 3.0;
// Envelopes at or below this lie more than 3 dB under the ceiling (20 log10 gives
// -3.00006 dB), above kKneeTop more than 3 dB over it (+3.00003 dB). Only between
// the two is the logarithm needed to tell the knee's regions apart; the margins are
// ten orders of magnitude wider than log10's rounding.
constexpr double kKneeBottom = 0.7079;
constexpr double kKneeTop = 1.4126;

inline bool isFinite (double v) { return std::fabs (v) <= DBL_MAX; }
inline double finiteOrZero (double v) { return std::fabs (v) <= DBL_MAX ? v : 0.0; }
/** The larger of a and b, as std::max: a unless b is greater. */
inline double larger (double a, double b) { return (a < b) ? b : a; }

/** The glide as the run sees it: settled (one value for all samples) or gliding. */
template <bool kGliding>
struct GlideView
{
	const double* gain;
	const double* ceiling;
	const double* inverse;
	double gainAt (int32_t i) const { return gain[i]; }
	double ceilingAt (int32_t i) const { return ceiling[i]; }
	double inverseAt (int32_t i) const { return inverse[i]; }
};

template <>
struct GlideView<false>
{
	double gain;
	double ceiling;
	double inverse;
	double gainAt (int32_t) const { return gain; }
	double ceilingAt (int32_t) const { return ceiling; }
	double inverseAt (int32_t) const { return inverse; }
};

/** Input * gain / ceiling plus the floor, into the delay line's format; the larger input
    magnitude for the meters; with look-ahead, the detector input. */
template <typename Sample, bool kLookAhead, typename Glide>
void scaleInputs (const Sample* inL, const Sample* inR, const Glide& glide,
                  double* __restrict scaledL, double* __restrict scaledR,
                  double* __restrict inputLevel, double* __restrict detector, int32_t n) noexcept
{
	for (int32_t i = 0; i < n; ++i)
	{
		const double xL = static_cast<double> (inL[i]);
		const double xR = static_cast<double> (inR[i]);
		const double g = glide.gainAt (i);
		const double inv = glide.inverseAt (i);
		// A value that is not finite (non-finite input, or an overflow) would hold the
		// envelope at infinity for good: it enters as silence.
		const double vL = finiteOrZero ((g * xL) * inv + LimiterEngine::kFloor);
		const double vR = finiteOrZero ((g * xR) * inv + LimiterEngine::kFloor);
		scaledL[i] = vL;
		scaledR[i] = vR;
		inputLevel[i] = finiteOrZero (larger (std::fabs (xL), std::fabs (xR)));
		if (kLookAhead)
			detector[i] = larger (std::fabs (vL), std::fabs (vR));
	}
}

void delayedDetector (const double* __restrict dL, const double* __restrict dR,
                      double* __restrict detector, int32_t n) noexcept
{
	for (int32_t i = 0; i < n; ++i)
		detector[i] = larger (std::fabs (dL[i]), std::fabs (dR[i]));
}

/** The soft knee's gain factor and limiting flag for an envelope. */
inline double softKneeGain (double e, bool& limitingFlag) noexcept
{
	if (e <= kKneeBottom)
	{
		limitingFlag = false;
		return 1.0;
	}
	if (e > kKneeTop)
	{
		limitingFlag = true;
		return 1.0 / e;
	}
	const double lambda = 20.0 * std::log10 (e);
	if (lambda <= -3.0)
	{
		limitingFlag = false;
		return 1.0;
	}
	if (lambda <= 0.0)
	{
		limitingFlag = false;
		return std::pow (e, (-kSixth - lambda * kEighteenth) * (lambda + 3.0));
	}
	if (lambda <= 3.0)
	{
		limitingFlag = true;
		return std::pow (e, (lambda * kEighteenth - kThird) * lambda - 0.5);
	}
	limitingFlag = true;
	return 1.0 / e;
}

/** A 64-bit value rounded to the nearest 32-bit one, also where the result is subnormal:
    with flush-to-zero on (as during process), the plain conversion gives 0 there. */
inline float exactFloat (double y) noexcept
{
	const float f = static_cast<float> (y);
	if (f != 0.0f || y == 0.0 || !(std::fabs (y) < static_cast<double> (FLT_MIN)))
		return f;
	// |y| * 2^149 is exact; rounding it to an integer (to nearest, ties to even) gives the
	// subnormal's significand, 2^23 standing for the smallest normal number.
	const auto significand = static_cast<uint32_t> (std::nearbyint (std::fabs (y) * 0x1p149));
	const uint32_t bits = (std::signbit (y) ? 0x80000000u : 0u) | significand;
	float result;
	std::memcpy (&result, &bits, sizeof result);
	return result;
}

/** Output samples in the host's format; for 32 bits, with the rare subnormals fixed. */
inline void store (double* out, int32_t i, double y) noexcept { out[i] = y; }
inline void store (float* out, int32_t i, double y) noexcept { out[i] = static_cast<float> (y); }

inline bool isTinyForFloat (double y) noexcept
{
	return std::fabs (y) < static_cast<double> (FLT_MIN) && y != 0.0;
}

/** Gain curve and output for the run; the larger output magnitude for the meters.
    Returns whether an output sample fell into 32-bit subnormal range. */
template <typename Sample, bool kSoftKnee, typename Glide>
bool applyGain (const double* __restrict dL, const double* __restrict dR,
                const double* __restrict env, const Glide& glide, Sample* outL, Sample* outR,
                double* __restrict outputLevel, int32_t n) noexcept
{
	int32_t tiny = 0;
	for (int32_t i = 0; i < n; ++i)
	{
		const double e = env[i];
		double G;
		if (kSoftKnee)
		{
			bool flag;
			G = softKneeGain (e, flag);
		}
		else
		{
			// log10 (e) > 0 exactly when e > 1: the comparison decides as 20 log10 (e) > 0.
			const double inverse = 1.0 / e;
			G = e > 1.0 ? inverse : 1.0;
		}
		const double c = glide.ceilingAt (i);
		const double yL = (dL[i] * G) * c;
		const double yR = (dR[i] * G) * c;
		store (outL, i, yL);
		store (outR, i, yR);
		outputLevel[i] = finiteOrZero (larger (std::fabs (yL), std::fabs (yR)));
		if (sizeof (Sample) == sizeof (float))
			tiny |= static_cast<int32_t> (isTinyForFloat (yL)) | static_cast<int32_t> (isTinyForFloat (yR));
	}
	return tiny != 0;
}

template <bool kSoftKnee>
inline bool limitingAt (double e) noexcept
{
	if (kSoftKnee)
	{
		bool flag;
		softKneeGain (e, flag);
		return flag;
	}
	return e > 1.0;
}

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
	glideSettled = false;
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
	const double releaseMs = 50.0 * std::exp (stored.release * kLnReleaseRatio);
	const double gainDb = stored.gain * 40.0 - 20.0;
	const double ceilingDb = stored.peakCeiling * 12.0 - 12.0;

	kneeMode = stored.softKnee;
	lookAhead = stored.lookAhead;
	attackPair = {1.0, 0.0};

	// A non-finite setting would stay in the glides and the envelope for good.
	const double z = std::exp ((-2.2 / sampleRate) * (1000.0 / releaseMs));
	if (isFinite (stored.release) && isFinite (z))
		releasePair = {1.0 - z, z};
	const double newGain = std::pow (10.0, gainDb * 0.05);
	if (isFinite (stored.gain) && isFinite (newGain) && newGain != gainTarget)
	{
		gainTarget = newGain;
		glideSettled = false;
	}
	const double newCeiling = std::pow (10.0, ceilingDb * 0.05);
	if (isFinite (stored.peakCeiling) && isFinite (newCeiling) && newCeiling != ceilingTarget)
	{
		ceilingTarget = newCeiling;
		glideSettled = false;
	}
}

void LimiterEngine::processBlock (float** inputs, float** outputs, int32_t numSamples,
                                  LevelMeters& meters) noexcept
{
	dispatch (inputs, outputs, numSamples, meters);
}

void LimiterEngine::processBlock (double** inputs, double** outputs, int32_t numSamples,
                                  LevelMeters& meters) noexcept
{
	dispatch (inputs, outputs, numSamples, meters);
}

template <typename Sample>
void LimiterEngine::dispatch (Sample** inputs, Sample** outputs, int32_t numSamples,
                              LevelMeters& meters) noexcept
{
	const bool soft = kneeMode == 1;
	if (lookAhead)
		soft ? run<Sample, true, true> (inputs, outputs, numSamples, meters)
		     : run<Sample, true, false> (inputs, outputs, numSamples, meters);
	else
		soft ? run<Sample, false, true> (inputs, outputs, numSamples, meters)
		     : run<Sample, false, false> (inputs, outputs, numSamples, meters);
}

template <typename Sample, bool kLookAhead, bool kSoftKnee>
void LimiterEngine::run (Sample** inputs, Sample** outputs, int32_t numSamples,
                         LevelMeters& meters) noexcept
{
	meters.beginBlock ();
	for (int32_t done = 0; done < numSamples;)
	{
		const int32_t n = std::min (numSamples - done, kRunLength);
		const Sample* inL = inputs[0] + done;
		const Sample* inR = inputs[1] + done;
		Sample* outL = outputs[0] + done;
		Sample* outR = outputs[1] + done;
		if (glideSettled)
			runStages<Sample, kLookAhead, kSoftKnee, false> (inL, inR, outL, outR, n, meters);
		else
		{
			glide (n);
			runStages<Sample, kLookAhead, kSoftKnee, true> (inL, inR, outL, outR, n, meters);
		}
		done += n;
	}
	limiting = limitingAt<kSoftKnee> (envelope);
	meters.endBlock (limiting);
}

template <typename Sample, bool kLookAhead, bool kSoftKnee, bool kGliding>
void LimiterEngine::runStages (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                               int32_t n, LevelMeters& meters) noexcept
{
	GlideView<kGliding> glideView;
	if constexpr (kGliding)
		glideView = {work.gain, work.ceiling, work.inverseCeiling};
	else
		glideView = {currentGain, currentCeiling, inverseCeiling};

	scaleInputs<Sample, kLookAhead> (inL, inR, glideView, work.scaledL, work.scaledR,
	                                 work.inputLevel, work.detector, n);
	delayRun (n);
	if (!kLookAhead)
		delayedDetector (work.delayedL, work.delayedR, work.detector, n);
	detectRun (n);
	const bool tiny = applyGain<Sample, kSoftKnee> (work.delayedL, work.delayedR, work.envelope,
	                                                glideView, outL, outR, work.outputLevel, n);
	if constexpr (sizeof (Sample) == sizeof (float))
	{
		if (tiny)
		{
			// Flush-to-zero would have turned these into zeros: round them properly.
			for (int32_t i = 0; i < n; ++i)
			{
				const double e = work.envelope[i];
				double G;
				if (kSoftKnee)
				{
					bool flag;
					G = softKneeGain (e, flag);
				}
				else
					G = e > 1.0 ? 1.0 / e : 1.0;
				const double c = glideView.ceilingAt (i);
				outL[i] = exactFloat ((work.delayedL[i] * G) * c);
				outR[i] = exactFloat ((work.delayedR[i] * G) * c);
			}
		}
	}
	else
		(void)tiny;
	meters.feed (work.inputLevel, work.outputLevel, n);
}

void LimiterEngine::glide (int32_t n) noexcept
{
	const double k0 = kGlidePair.c0;
	const double k1 = kGlidePair.c1;
	double g = currentGain;
	double c = currentCeiling;
	double inv = inverseCeiling;
	bool settled = false;
	for (int32_t i = 0; i < n; ++i)
	{
		const double nextGain = k0 * gainTarget + k1 * g;
		const double nextCeiling = k0 * ceilingTarget + k1 * c;
		// A glide that maps its value onto itself stays there until its target changes.
		settled = settled || (nextGain == g && nextCeiling == c);
		g = nextGain;
		c = nextCeiling;
		inv = 1.0 / c;
		work.gain[i] = g;
		work.ceiling[i] = c;
		work.inverseCeiling[i] = inv;
	}
	currentGain = g;
	currentCeiling = c;
	inverseCeiling = inv;
	glideSettled = settled;
}

void LimiterEngine::delayRun (int32_t n) noexcept
{
	// The sample leaving at step i entered D samples earlier: from the delay lines while
	// i < D, else from this run.
	const int32_t N = delayLength;
	const int32_t D = delay;
	const int32_t fromLines = std::min (n, D);
	if (fromLines > 0)
	{
		int32_t r = writeIndex + 1;
		if (r == N)
			r = 0;
		const int32_t first = std::min (fromLines, N - r);
		const size_t firstBytes = static_cast<size_t> (first) * sizeof (double);
		const size_t restBytes = static_cast<size_t> (fromLines - first) * sizeof (double);
		std::memcpy (work.delayedL, left.get () + r, firstBytes);
		std::memcpy (work.delayedR, right.get () + r, firstBytes);
		std::memcpy (work.delayedL + first, left.get (), restBytes);
		std::memcpy (work.delayedR + first, right.get (), restBytes);
	}
	const size_t fromRunBytes = static_cast<size_t> (n - fromLines) * sizeof (double);
	std::memcpy (work.delayedL + fromLines, work.scaledL, fromRunBytes);
	std::memcpy (work.delayedR + fromLines, work.scaledR, fromRunBytes);

	// The lines keep the last N samples of the run.
	const int32_t skip = std::max (0, n - N);
	int32_t w = (writeIndex + skip) % N;
	int32_t i = skip;
	while (i < n)
	{
		const int32_t count = std::min (n - i, N - w);
		const size_t bytes = static_cast<size_t> (count) * sizeof (double);
		std::memcpy (left.get () + w, work.scaledL + i, bytes);
		std::memcpy (right.get () + w, work.scaledR + i, bytes);
		i += count;
		w += count;
		if (w == N)
			w = 0;
	}
	writeIndex = (writeIndex + n) % N;
}

double LimiterEngine::scanWindow () const noexcept
{
	// Every held value is a magnitude (no NaN, no -0), so the largest is the same
	// whichever way the slots are visited; four lanes let the loop vectorise.
	const double* slots = window.get ();
	const int32_t W = windowLength;
	double lane[4] = {0.0, 0.0, 0.0, 0.0};
	int32_t k = 0;
	for (; k + 4 <= W; k += 4)
		for (int32_t j = 0; j < 4; ++j)
			lane[j] = slots[k + j] > lane[j] ? slots[k + j] : lane[j];
	for (; k < W; ++k)
		lane[0] = slots[k] > lane[0] ? slots[k] : lane[0];
	return std::max (std::max (lane[0], lane[1]), std::max (lane[2], lane[3]));
}

void LimiterEngine::detectRun (int32_t n) noexcept
{
	const int32_t W = windowLength;
	double* slots = window.get ();
	double maximum = windowMax;
	int32_t count = countdown;
	int32_t v = windowIndex;
	double e = envelope;
	CoefPair pair = currentPair;
	const CoefPair attack = attackPair;
	const CoefPair release = releasePair;
	const double* detector = work.detector;
	double* envelopes = work.envelope;

	for (int32_t i = 0; i < n; ++i)
	{
		const double p = detector[i];
		const double m = maximum;
		slots[v] = p;
		if (p > m || count == 0)
		{
			maximum = count == 0 ? scanWindow () : p;
			count = W;
		}
		else
			--count;
		const double q = maximum;
		if (++v == W)
			v = 0;
		if (q > m && q > e)
			pair = attack;
		else if (q <= m && q <= e)
			pair = release;
		e = pair.c0 * q + pair.c1 * e;
		envelopes[i] = e;
	}

	windowMax = maximum;
	countdown = count;
	windowIndex = v;
	envelope = e;
	currentPair = pair;
}

} // namespace kv
