#include "limiterengine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace kv {

namespace {
// Highest rate accepted: far above any audio interface, and the buffers stay small.
constexpr double kMaxSampleRate = 10000000.0;

// The soft knee's constants, as multipliers.
constexpr double kSixth = 1.0 / 6.0;
constexpr double kEighteenth = 1.0 / 18.0;
constexpr double kThird = 1.0 / 3.0;
constexpr double kKneeBottom = LimiterEngine::kKneeBottom;
constexpr double kKneeTop = LimiterEngine::kKneeTop;

inline bool isFinite (double v) { return std::fabs (v) <= DBL_MAX; }
inline double finiteOrZero (double v) { return std::fabs (v) <= DBL_MAX ? v : 0.0; }
/** |v|, or 0 where v is not finite. */
inline double magnitudeOrZero (double v)
{
	const double m = std::fabs (v);
	return m <= DBL_MAX ? m : 0.0;
}
/** The larger of a and b, as std::max: a unless b is greater. */
inline double larger (double a, double b) { return (a < b) ? b : a; }

/** Two doubles stepped together: the fast and the slow follower of one meter. */
#if defined(__SSE2__) || defined(_M_X64)
class FollowerPair
{
public:
	FollowerPair (double first, double second) : v (_mm_set_pd (second, first)) {}
	explicit FollowerPair (double both) : v (_mm_set1_pd (both)) {}
	double first () const { return _mm_cvtsd_f64 (v); }
	double second () const { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
	friend FollowerPair operator* (FollowerPair a, FollowerPair b) { return FollowerPair (_mm_mul_pd (a.v, b.v)); }
	friend FollowerPair operator+ (FollowerPair a, FollowerPair b) { return FollowerPair (_mm_add_pd (a.v, b.v)); }
	/** Lane by lane; the values are never NaN, so any maximum will do. */
	FollowerPair larger (FollowerPair o) const { return FollowerPair (_mm_max_pd (v, o.v)); }

private:
	explicit FollowerPair (__m128d v) : v (v) {}
	__m128d v;
};
#else
class FollowerPair
{
public:
	FollowerPair (double first, double second) : a (first), b (second) {}
	explicit FollowerPair (double both) : a (both), b (both) {}
	double first () const { return a; }
	double second () const { return b; }
	friend FollowerPair operator* (FollowerPair x, FollowerPair y) { return {x.a * y.a, x.b * y.b}; }
	friend FollowerPair operator+ (FollowerPair x, FollowerPair y) { return {x.a + y.a, x.b + y.b}; }
	FollowerPair larger (FollowerPair o) const { return {a < o.a ? o.a : a, b < o.b ? o.b : b}; }

private:
	double a, b;
};
#endif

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

/** One sample of the scaling pass: input * gain / ceiling plus the floor, into the delay
    line's format; the larger input magnitude for the meters; with look-ahead, the
    detector input. */
template <typename Sample, bool kLookAhead, typename Glide>
inline void scaleInput (const Sample* inL, const Sample* inR, const Glide& glide, double* scaledL,
                        double* scaledR, double* inputLevel, double* detector, int32_t i) noexcept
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
	// A channel that is not finite counts as silence for the meters: an infinite peak
	// would hold the followers at infinity for good.
	inputLevel[i] = larger (magnitudeOrZero (xL), magnitudeOrZero (xR));
	if (kLookAhead)
		detector[i] = larger (std::fabs (vL), std::fabs (vR));
}

#if defined(__SSE2__) || defined(_M_X64)
/** Two samples of a channel as doubles. */
inline __m128d load2 (const double* p) { return _mm_loadu_pd (p); }
inline __m128d load2 (const float* p)
{
	return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))));
}

template <typename Glide>
struct GlideLanes;
template <>
struct GlideLanes<GlideView<true>>
{
	static __m128d gain (const GlideView<true>& g, int32_t i) { return _mm_loadu_pd (g.gain + i); }
	static __m128d inverse (const GlideView<true>& g, int32_t i) { return _mm_loadu_pd (g.inverse + i); }
};
template <>
struct GlideLanes<GlideView<false>>
{
	static __m128d gain (const GlideView<false>& g, int32_t) { return _mm_set1_pd (g.gain); }
	static __m128d inverse (const GlideView<false>& g, int32_t) { return _mm_set1_pd (g.inverse); }
};

/** Lanes whose magnitude is finite keep their value, the others become 0. */
inline __m128d finiteOrZero2 (__m128d v, __m128d magnitude)
{
	return _mm_and_pd (v, _mm_cmple_pd (magnitude, _mm_set1_pd (DBL_MAX)));
}
#endif

/** The scaling pass over a run. Two samples at a time where SSE2 is there: every value
    that meets a maximum there is a magnitude and never NaN, so the vector maximum is
    the same as the scalar "larger". */
template <typename Sample, bool kLookAhead, typename Glide>
void scaleInputs (const Sample* inL, const Sample* inR, const Glide& glide,
                  double* __restrict scaledL, double* __restrict scaledR,
                  double* __restrict inputLevel, double* __restrict detector, int32_t n) noexcept
{
	int32_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
	const __m128d signBits = _mm_set1_pd (-0.0);
	const __m128d floor = _mm_set1_pd (LimiterEngine::kFloor);
	for (; i + 2 <= n; i += 2)
	{
		const __m128d xL = load2 (inL + i);
		const __m128d xR = load2 (inR + i);
		const __m128d g = GlideLanes<Glide>::gain (glide, i);
		const __m128d inv = GlideLanes<Glide>::inverse (glide, i);
		__m128d vL = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (g, xL), inv), floor);
		__m128d vR = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (g, xR), inv), floor);
		const __m128d magVL = _mm_andnot_pd (signBits, vL);
		const __m128d magVR = _mm_andnot_pd (signBits, vR);
		vL = finiteOrZero2 (vL, magVL);
		vR = finiteOrZero2 (vR, magVR);
		_mm_storeu_pd (scaledL + i, vL);
		_mm_storeu_pd (scaledR + i, vR);
		const __m128d magXL = _mm_andnot_pd (signBits, xL);
		const __m128d magXR = _mm_andnot_pd (signBits, xR);
		_mm_storeu_pd (inputLevel + i, _mm_max_pd (finiteOrZero2 (magXL, magXL), finiteOrZero2 (magXR, magXR)));
		if (kLookAhead)
			_mm_storeu_pd (detector + i, _mm_max_pd (finiteOrZero2 (magVL, magVL), finiteOrZero2 (magVR, magVR)));
	}
#endif
	for (; i < n; ++i)
		scaleInput<Sample, kLookAhead> (inL, inR, glide, scaledL, scaledR, inputLevel, detector, i);
}

/** Without look-ahead the detector reads the delayed samples (finite, never NaN). */
void delayedDetector (const double* __restrict dL, const double* __restrict dR,
                      double* __restrict detector, int32_t n) noexcept
{
	int32_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
	const __m128d signBits = _mm_set1_pd (-0.0);
	for (; i + 2 <= n; i += 2)
		_mm_storeu_pd (detector + i, _mm_max_pd (_mm_andnot_pd (signBits, _mm_loadu_pd (dL + i)),
		                                         _mm_andnot_pd (signBits, _mm_loadu_pd (dR + i))));
#endif
	for (; i < n; ++i)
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
    with flush-to-zero on (as during process), the plain conversion gives 0 there. Beyond the
    float range it saturates: only a stored ceiling far outside its range gets there, and a
    host must not receive an infinity for finite input. */
inline float exactFloat (double y) noexcept
{
	if (y > static_cast<double> (FLT_MAX))
		y = static_cast<double> (FLT_MAX);
	else if (y < -static_cast<double> (FLT_MAX))
		y = -static_cast<double> (FLT_MAX);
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

/** The run's 64-bit outputs in the host's 32-bit format, rounded to nearest, also where
    the result is subnormal (which flush-to-zero would turn into zero), saturated beyond the
    float range. */
void toFloats (const double* __restrict y, float* out, int32_t n) noexcept
{
	int32_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
	const __m128d signBits = _mm_set1_pd (-0.0);
	const __m128d smallestNormal = _mm_set1_pd (static_cast<double> (FLT_MIN));
	const __m128d zero = _mm_setzero_pd ();
	const __m128d largest = _mm_set1_pd (static_cast<double> (FLT_MAX));
	const __m128d lowest = _mm_set1_pd (-static_cast<double> (FLT_MAX));
	for (; i + 2 <= n; i += 2)
	{
		// Operands in this order let a NaN through unchanged (max and min return the second).
		const __m128d v = _mm_min_pd (largest, _mm_max_pd (lowest, _mm_loadu_pd (y + i)));
		_mm_storel_pi (reinterpret_cast<__m64*> (out + i), _mm_cvtpd_ps (v));
		const __m128d tiny = _mm_and_pd (_mm_cmplt_pd (_mm_andnot_pd (signBits, v), smallestNormal),
		                                 _mm_cmpneq_pd (v, zero));
		if (_mm_movemask_pd (tiny) != 0)
		{
			out[i] = exactFloat (y[i]);
			out[i + 1] = exactFloat (y[i + 1]);
		}
	}
#endif
	for (; i < n; ++i)
		out[i] = exactFloat (y[i]);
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
	derivedValid = false;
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
	// Zero-filled: the delay's worth of history before the write position is silence.
	lineCapacity = delay + kLineSpan;
	writeIndex = delay;
	left.reset (new (std::nothrow) double[static_cast<size_t> (lineCapacity)] ());
	right.reset (new (std::nothrow) double[static_cast<size_t> (lineCapacity)] ());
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
	kneeMode = stored.softKnee;
	lookAhead = stored.lookAhead;
	attackPair = {1.0, 0.0};

	// Hosts pass a changes object with most blocks, mostly without new values: the
	// derived settings depend on these four numbers only.
	const double derivedFrom[4] = {stored.release, stored.gain, stored.peakCeiling, sampleRate};
	if (derivedValid && std::memcmp (derivedFrom, lastDerivedFrom, sizeof derivedFrom) == 0)
		return;
	std::memcpy (lastDerivedFrom, derivedFrom, sizeof derivedFrom);
	derivedValid = true;

	const double releaseMs = 50.0 * std::exp (stored.release * kLnReleaseRatio);
	const double gainDb = stored.gain * 40.0 - 20.0;
	const double ceilingDb = stored.peakCeiling * 12.0 - 12.0;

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
	if (numSamples <= 0)
		return;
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

	makeRoom (n);
	scaleInputs<Sample, kLookAhead> (inL, inR, glideView, left.get () + writeIndex, right.get () + writeIndex,
	                                 work.inputLevel, work.detector, n);
	if (!kLookAhead)
		delayedDetector (left.get () + writeIndex - delay, right.get () + writeIndex - delay, work.detector, n);
	limitRun<Sample, kSoftKnee> (glideView, outL, outR, n, meters);
	writeIndex += n;
}

template <typename Sample, bool kSoftKnee, typename Glide>
void LimiterEngine::limitRun (const Glide& glideArgument, Sample* outL, Sample* outR, int32_t n,
                              LevelMeters& meters) noexcept
{
	const int32_t W = windowLength;
	double maximum = windowMax;
	int32_t count = countdown;
	int32_t stored = 0; // detector inputs of this run already written to the window
	double e = envelope;
	// The current pair: the release pair, or another (the attack pair, or what an
	// earlier release pair or the activation left).
	bool releasing = false;
	double other0 = currentPair.c0, other1 = currentPair.c1;
	const double attack0 = attackPair.c0, attack1 = attackPair.c1;
	const double release0 = releasePair.c0, release1 = releasePair.c1;

	const int32_t holdLength = meters.holdLength;
	int32_t hold = meters.holdCounter;
	double inPeak = meters.inputPeak, outPeak = meters.outputPeak;
	// {fast, slow} of each side, stepped together
	const FollowerPair feedback {LevelMeters::kFastPair.c1, LevelMeters::kSlowPair.c1};
	const FollowerPair input {LevelMeters::kFastPair.c0, LevelMeters::kSlowPair.c0};
	FollowerPair inFollowers {meters.inputFollowers[0], meters.inputFollowers[1]};
	FollowerPair outFollowers {meters.outputFollowers[0], meters.outputFollowers[1]};
	// The over lamps light when a follower passes 1.0: log10 is 0 at 1.0 exactly,
	// negative below and positive above, so the comparison decides as 20 log10 > 0.
	FollowerPair inHighest {0.0, 0.0}, outHighest {0.0, 0.0};

	const double* detector = work.detector;
	const double* delayedL = left.get () + writeIndex - delay;
	const double* delayedR = right.get () + writeIndex - delay;
	const double* inputLevel = work.inputLevel;
	const Glide glide = glideArgument; // a copy: the output stores cannot alias it
	// 64-bit outputs go straight to the host's buffers, 32-bit ones through the run's
	// scratch and a conversion pass.
	double* yOutL;
	double* yOutR;
	if constexpr (sizeof (Sample) == sizeof (double))
	{
		yOutL = outL;
		yOutR = outR;
	}
	else
	{
		yOutL = work.outputL;
		yOutR = work.outputR;
	}

	// Everything of a sample after the peak window, given its detected level q and the
	// window maximum m before it.
	auto step = [&] (int32_t i, double q, double m) {
		// Pair and envelope. Each branch computes the envelope itself, so that the
		// comparisons with e do not sit in front of its multiply-add.
		if (q <= m && q <= e)
		{
			releasing = true;
			e = release0 * q + release1 * e;
		}
		else if (q > m && q > e)
		{
			releasing = false;
			other0 = attack0;
			other1 = attack1;
			e = attack0 * q + attack1 * e;
		}
		else if (releasing)
			e = release0 * q + release1 * e;
		else
			e = other0 * q + other1 * e;

		// Gain curve and output
		double G;
		if (kSoftKnee)
		{
			bool flag;
			G = softKneeGain (e, flag);
		}
		else
		{
			// log10 (e) > 0 exactly when e > 1: the comparison decides as 20 log10 (e) > 0.
			G = 1.0;
			if (e > 1.0)
				G = 1.0 / e;
		}
		const double c = glide.ceilingAt (i);
		const double yL = (delayedL[i] * G) * c;
		const double yR = (delayedR[i] * G) * c;
		yOutL[i] = yL;
		yOutR[i] = yR;

		// Meters
		inPeak = larger (inPeak, inputLevel[i]);
		outPeak = larger (outPeak, larger (magnitudeOrZero (yL), magnitudeOrZero (yR)));
		inFollowers = feedback * inFollowers + input * FollowerPair (inPeak);
		outFollowers = feedback * outFollowers + input * FollowerPair (outPeak);
		inHighest = inHighest.larger (inFollowers);
		outHighest = outHighest.larger (outFollowers);
	};
	// The peaks are cleared after the sample that takes the hold counter past the hold
	// length has fed the followers.
	auto countHeld = [&] (int32_t samples) {
		hold += samples;
		if (hold > holdLength)
		{
			hold = 0;
			inPeak = 0.0;
			outPeak = 0.0;
		}
	};

	int32_t i = 0;
	while (i < n)
	{
		if (count == 0)
		{
			// The held maximum has run out: scan the window, this sample's input included.
			storeDetector (stored, i + 1);
			stored = i + 1;
			const double m = maximum;
			maximum = scanWindow ();
			count = W;
			step (i, maximum, m);
			countHeld (1);
			++i;
			continue;
		}
		// Up to 'end' the countdown cannot reach 0, so no scan interrupts the loop (the
		// window's slots are written in bulk, before a scan and at the end of the run),
		// and the peaks are not cleared before its last sample.
		const int32_t start = i;
		const int32_t end = std::min ({n, i + count, i + std::max (1, holdLength - hold + 1)});
		for (; i < end; ++i)
		{
			const double p = detector[i];
			const double m = maximum;
			if (p > m)
			{
				maximum = p;
				count = W;
			}
			else
				--count;
			step (i, maximum, m);
		}
		countHeld (end - start);
	}
	storeDetector (stored, n);
	if constexpr (sizeof (Sample) == sizeof (float))
	{
		toFloats (work.outputL, outL, n);
		toFloats (work.outputR, outR, n);
	}

	windowMax = maximum;
	countdown = count;
	envelope = e;
	currentPair = releasing ? releasePair : CoefPair {other0, other1};

	meters.holdCounter = hold;
	meters.inputPeak = inPeak;
	meters.outputPeak = outPeak;
	meters.inputFollowers[0] = inFollowers.first ();
	meters.inputFollowers[1] = inFollowers.second ();
	meters.outputFollowers[0] = outFollowers.first ();
	meters.outputFollowers[1] = outFollowers.second ();
	meters.values.overIn = meters.values.overIn || inHighest.first () > 1.0 || inHighest.second () > 1.0;
	meters.values.overOut = meters.values.overOut || outHighest.first () > 1.0 || outHighest.second () > 1.0;
}

void LimiterEngine::storeDetector (int32_t from, int32_t to) noexcept
{
	double* slots = window.get ();
	const int32_t W = windowLength;
	int32_t v = windowIndex;
	while (from < to)
	{
		const int32_t count = std::min (to - from, W - v);
		std::memcpy (slots + v, work.detector + from, static_cast<size_t> (count) * sizeof (double));
		from += count;
		v += count;
		if (v == W)
			v = 0;
	}
	windowIndex = v;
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

void LimiterEngine::makeRoom (int32_t n) noexcept
{
	if (writeIndex + n <= lineCapacity)
		return;
	const size_t bytes = static_cast<size_t> (delay) * sizeof (double);
	std::memmove (left.get (), left.get () + writeIndex - delay, bytes);
	std::memmove (right.get (), right.get () + writeIndex - delay, bytes);
	writeIndex = delay;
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

} // namespace kv
