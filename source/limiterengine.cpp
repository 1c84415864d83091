#include "limiterengine.h"

#include "truepeak.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if KV_ENGINE_AVX
#include <immintrin.h>
#define KV_AVX_HELPER __attribute__ ((target ("avx")))
// The true-peak pass is one template for SSE2 and AVX, always inlined into the function built
// for its set: no AVX vector crosses a call, so the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace kv {

namespace {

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

/** Two doubles worked lane by lane: the left and right output of a sample, or the input
    and output side of the meters (their peaks, fast followers, slow followers). */
#if defined(__SSE2__) || defined(_M_X64)
class Lanes
{
public:
	Lanes (double first, double second) : v (_mm_set_pd (second, first)) {}
	static Lanes both (double x) { return Lanes (_mm_set1_pd (x)); }
	static Lanes load (const double* first, const double* second)
	{
		return Lanes (_mm_loadh_pd (_mm_load_sd (first), second));
	}
	double first () const { return _mm_cvtsd_f64 (v); }
	double second () const { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
	friend Lanes operator* (Lanes a, Lanes b) { return Lanes (_mm_mul_pd (a.v, b.v)); }
	friend Lanes operator+ (Lanes a, Lanes b) { return Lanes (_mm_add_pd (a.v, b.v)); }
	/** Lane by lane, for values that are never NaN (which one a NaN gives is not said). */
	Lanes larger (Lanes o) const { return Lanes (_mm_max_pd (v, o.v)); }
	Lanes magnitude () const { return Lanes (_mm_andnot_pd (_mm_set1_pd (-0.0), v)); }
	/** For magnitudes: the larger of the two in both lanes. */
	Lanes largerOfBoth () const { return Lanes (_mm_max_pd (v, _mm_shuffle_pd (v, v, 1))); }
	/** The first lane replaced. */
	Lanes withFirst (double x) const { return Lanes (_mm_move_sd (v, _mm_set_sd (x))); }
	Lanes smaller (Lanes o) const { return Lanes (_mm_min_pd (v, o.v)); }
	void store (double* first, double* second) const
	{
		_mm_storel_pd (first, v);
		_mm_storeh_pd (second, v);
	}
	/** Both lanes rounded to float (flush-to-zero applies). */
	void store (float* first, float* second) const
	{
		const __m128 f = _mm_cvtpd_ps (v);
		_mm_store_ss (first, f);
		_mm_store_ss (second, _mm_shuffle_ps (f, f, 1));
	}
	__m128d vector () const { return v; }

private:
	explicit Lanes (__m128d v) : v (v) {}
	__m128d v;
};
#else
class Lanes
{
public:
	Lanes (double first, double second) : a (first), b (second) {}
	static Lanes both (double x) { return {x, x}; }
	static Lanes load (const double* first, const double* second) { return {*first, *second}; }
	double first () const { return a; }
	double second () const { return b; }
	friend Lanes operator* (Lanes x, Lanes y) { return {x.a * y.a, x.b * y.b}; }
	friend Lanes operator+ (Lanes x, Lanes y) { return {x.a + y.a, x.b + y.b}; }
	Lanes larger (Lanes o) const { return {a < o.a ? o.a : a, b < o.b ? o.b : b}; }
	Lanes magnitude () const { return {std::fabs (a), std::fabs (b)}; }
	Lanes largerOfBoth () const { return both (a < b ? b : a); }
	Lanes withFirst (double x) const { return {x, b}; }
	Lanes smaller (Lanes o) const { return {o.a < a ? o.a : a, o.b < b ? o.b : b}; }
	void store (double* first, double* second) const
	{
		*first = a;
		*second = b;
	}
	void store (float* first, float* second) const
	{
		*first = static_cast<float> (a);
		*second = static_cast<float> (b);
	}

private:
	double a, b;
};
#endif

/** The meters' followers, the fast and the slow one of each side, stepped together with
    the side's peak, and the highest value that any of them reached in the run. */
class Followers
{
public:
	Followers (double inputFast, double outputFast, double inputSlow, double outputSlow)
	: fast {inputFast, outputFast}, slow {inputSlow, outputSlow}, highest {0.0, 0.0} {}
	void step (Lanes peaks)
	{
		fast = Lanes::both (LevelMeters::kFastPair.c1) * fast + Lanes::both (LevelMeters::kFastPair.c0) * peaks;
		slow = Lanes::both (LevelMeters::kSlowPair.c1) * slow + Lanes::both (LevelMeters::kSlowPair.c0) * peaks;
		highest = highest.larger (fast.larger (slow));
	}
	void store (double* input, double* output) const
	{
		input[0] = fast.first ();
		input[1] = slow.first ();
		output[0] = fast.second ();
		output[1] = slow.second ();
	}
	double inputHighest () const { return highest.first (); }
	double outputHighest () const { return highest.second (); }

private:
	Lanes fast, slow, highest;
};

#if KV_ENGINE_AVX
/** The same in one AVX register: {input fast, output fast, input slow, output slow}. */
class FollowersAvx
{
public:
	KV_AVX_HELPER FollowersAvx (double inputFast, double outputFast, double inputSlow, double outputSlow)
	: v (_mm256_set_pd (outputSlow, inputSlow, outputFast, inputFast)), highest (_mm256_setzero_pd ()) {}
	KV_AVX_HELPER void step (Lanes peaks)
	{
		const __m256d feedback = _mm256_set_pd (LevelMeters::kSlowPair.c1, LevelMeters::kSlowPair.c1,
		                                        LevelMeters::kFastPair.c1, LevelMeters::kFastPair.c1);
		const __m256d input = _mm256_set_pd (LevelMeters::kSlowPair.c0, LevelMeters::kSlowPair.c0,
		                                     LevelMeters::kFastPair.c0, LevelMeters::kFastPair.c0);
		const __m256d p = _mm256_insertf128_pd (_mm256_castpd128_pd256 (peaks.vector ()), peaks.vector (), 1);
		v = _mm256_add_pd (_mm256_mul_pd (feedback, v), _mm256_mul_pd (input, p));
		highest = _mm256_max_pd (highest, v);
	}
	KV_AVX_HELPER void store (double* input, double* output) const
	{
		alignas (32) double lanes[4];
		_mm256_store_pd (lanes, v);
		input[0] = lanes[0];
		output[0] = lanes[1];
		input[1] = lanes[2];
		output[1] = lanes[3];
	}
	KV_AVX_HELPER double inputHighest () const { return std::max (lane (highest, 0), lane (highest, 2)); }
	KV_AVX_HELPER double outputHighest () const { return std::max (lane (highest, 1), lane (highest, 3)); }

private:
	KV_AVX_HELPER static double lane (__m256d x, int k)
	{
		alignas (32) double lanes[4];
		_mm256_store_pd (lanes, x);
		return lanes[k];
	}
	__m256d v;
	__m256d highest;
};
#endif

template <bool kAvx>
struct FollowersFor
{
	using Type = Followers;
};
#if KV_ENGINE_AVX
template <>
struct FollowersFor<true>
{
	using Type = FollowersAvx;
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
	/** The ceiling of sample i in both lanes. */
	Lanes ceilingLanes (int32_t i) const { return Lanes::both (ceiling[i]); }
	/** Every ceiling of the first n samples is at most 1. */
	bool ceilingAtMostOne (int32_t n) const { return *std::max_element (ceiling, ceiling + n) <= 1.0; }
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
	Lanes ceilingLanes (int32_t) const { return Lanes::both (ceiling); }
	bool ceilingAtMostOne (int32_t) const { return ceiling <= 1.0; }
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

#endif

/** The scaling pass over a run. Two samples at a time where SSE2 is there; a pair in which
    any value is not finite (or so large that the check cannot tell) is done again one
    sample at a time, with the guards. */
template <typename Sample, bool kLookAhead, typename Glide>
void scaleInputs (const Sample* inL, const Sample* inR, const Glide& glide,
                  double* __restrict scaledL, double* __restrict scaledR,
                  double* __restrict inputLevel, double* __restrict detector, int32_t n) noexcept
{
	int32_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
	const __m128d signBits = _mm_set1_pd (-0.0);
	const __m128d floor = _mm_set1_pd (LimiterEngine::kFloor);
	const __m128d largest = _mm_set1_pd (DBL_MAX);
	for (; i + 2 <= n; i += 2)
	{
		const __m128d xL = load2 (inL + i);
		const __m128d xR = load2 (inR + i);
		const __m128d g = GlideLanes<Glide>::gain (glide, i);
		const __m128d inv = GlideLanes<Glide>::inverse (glide, i);
		const __m128d vL = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (g, xL), inv), floor);
		const __m128d vR = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (g, xR), inv), floor);
		const __m128d magVL = _mm_andnot_pd (signBits, vL);
		const __m128d magVR = _mm_andnot_pd (signBits, vR);
		// max gives its second operand where either is NaN: a NaN on the left gives the
		// right magnitude, as "larger" does with the left counted as silence; anything
		// else that is not finite leaves a lane that is not finite. The sum of the scaled
		// magnitudes is not finite where either of them is not.
		const __m128d level = _mm_max_pd (_mm_andnot_pd (signBits, xL), _mm_andnot_pd (signBits, xR));
		const __m128d unusual = _mm_or_pd (_mm_cmpnle_pd (level, largest),
		                                   _mm_cmpnle_pd (_mm_add_pd (magVL, magVR), largest));
		_mm_storeu_pd (scaledL + i, vL);
		_mm_storeu_pd (scaledR + i, vR);
		_mm_storeu_pd (inputLevel + i, level);
		if (kLookAhead)
			_mm_storeu_pd (detector + i, _mm_max_pd (magVL, magVR));
		if (_mm_movemask_pd (unusual) != 0) [[unlikely]]
		{
			scaleInput<Sample, kLookAhead> (inL, inR, glide, scaledL, scaledR, inputLevel, detector, i);
			scaleInput<Sample, kLookAhead> (inL, inR, glide, scaledL, scaledR, inputLevel, detector, i + 1);
		}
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

#if KV_ENGINE_AVX
// The same two passes four samples at a time, for the AVX build of the per-sample code.

KV_AVX_HELPER inline __m256d load4 (const double* p) { return _mm256_loadu_pd (p); }
KV_AVX_HELPER inline __m256d load4 (const float* p) { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }

template <typename Glide>
struct GlideLanes4;
template <>
struct GlideLanes4<GlideView<true>>
{
	KV_AVX_HELPER static __m256d gain (const GlideView<true>& g, int32_t i) { return _mm256_loadu_pd (g.gain + i); }
	KV_AVX_HELPER static __m256d inverse (const GlideView<true>& g, int32_t i)
	{
		return _mm256_loadu_pd (g.inverse + i);
	}
};
template <>
struct GlideLanes4<GlideView<false>>
{
	KV_AVX_HELPER static __m256d gain (const GlideView<false>& g, int32_t) { return _mm256_set1_pd (g.gain); }
	KV_AVX_HELPER static __m256d inverse (const GlideView<false>& g, int32_t) { return _mm256_set1_pd (g.inverse); }
};

/** scaleInputs four samples at a time; the checks as there. */
template <typename Sample, bool kLookAhead, typename Glide>
KV_AVX_HELPER void scaleInputsAvx (const Sample* inL, const Sample* inR, const Glide& glide,
                                   double* __restrict scaledL, double* __restrict scaledR,
                                   double* __restrict inputLevel, double* __restrict detector, int32_t n) noexcept
{
	int32_t i = 0;
	const __m256d signBits = _mm256_set1_pd (-0.0);
	const __m256d floor = _mm256_set1_pd (LimiterEngine::kFloor);
	const __m256d largest = _mm256_set1_pd (DBL_MAX);
	for (; i + 4 <= n; i += 4)
	{
		const __m256d xL = load4 (inL + i);
		const __m256d xR = load4 (inR + i);
		const __m256d g = GlideLanes4<Glide>::gain (glide, i);
		const __m256d inv = GlideLanes4<Glide>::inverse (glide, i);
		const __m256d vL = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (g, xL), inv), floor);
		const __m256d vR = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (g, xR), inv), floor);
		const __m256d magVL = _mm256_andnot_pd (signBits, vL);
		const __m256d magVR = _mm256_andnot_pd (signBits, vR);
		const __m256d level = _mm256_max_pd (_mm256_andnot_pd (signBits, xL), _mm256_andnot_pd (signBits, xR));
		const __m256d unusual = _mm256_or_pd (_mm256_cmp_pd (level, largest, _CMP_NLE_UQ),
		                                      _mm256_cmp_pd (_mm256_add_pd (magVL, magVR), largest, _CMP_NLE_UQ));
		_mm256_storeu_pd (scaledL + i, vL);
		_mm256_storeu_pd (scaledR + i, vR);
		_mm256_storeu_pd (inputLevel + i, level);
		if (kLookAhead)
			_mm256_storeu_pd (detector + i, _mm256_max_pd (magVL, magVR));
		if (_mm256_movemask_pd (unusual) != 0) [[unlikely]]
			for (int32_t k = i; k < i + 4; ++k)
				scaleInput<Sample, kLookAhead> (inL, inR, glide, scaledL, scaledR, inputLevel, detector, k);
	}
	for (; i < n; ++i)
		scaleInput<Sample, kLookAhead> (inL, inR, glide, scaledL, scaledR, inputLevel, detector, i);
}

KV_AVX_HELPER void delayedDetectorAvx (const double* __restrict dL, const double* __restrict dR,
                                       double* __restrict detector, int32_t n) noexcept
{
	int32_t i = 0;
	const __m256d signBits = _mm256_set1_pd (-0.0);
	for (; i + 4 <= n; i += 4)
		_mm256_storeu_pd (detector + i, _mm256_max_pd (_mm256_andnot_pd (signBits, _mm256_loadu_pd (dL + i)),
		                                               _mm256_andnot_pd (signBits, _mm256_loadu_pd (dR + i))));
	for (; i < n; ++i)
		detector[i] = larger (std::fabs (dL[i]), std::fabs (dR[i]));
}
#endif

// The true-peak detector's pass: for each sample of the run, the larger over both channels
// of truePeakAt (the sample and the three interpolated values after it), vectorised across
// consecutive samples. The sums are those of truePeakAt, in its order.

/** The interpolator's values stay finite: where its sums overflow (samples near the largest
    double), truePeakAt gives a bound instead. */
constexpr double kTruePeakLargest = DBL_MAX;
/** The true-peak mode's average gain factor under which the ramp's sum is made afresh. */
constexpr double kRampExactBelow = 1e-6;

#if defined(__SSE2__) || defined(_M_X64)
struct TruePeakSse2
{
	using V = __m128d;
	static constexpr int32_t kWidth = 2;
	static V zero () { return _mm_setzero_pd (); }
	static V both (double x) { return _mm_set1_pd (x); }
	static V load (const double* p) { return _mm_loadu_pd (p); }
	static void store (double* p, V v) { _mm_storeu_pd (p, v); }
	static V add (V a, V b) { return _mm_add_pd (a, b); }
	static V sub (V a, V b) { return _mm_sub_pd (a, b); }
	static V mul (V a, V b) { return _mm_mul_pd (a, b); }
	static V max (V a, V b) { return _mm_max_pd (a, b); }
	static V min (V a, V b) { return _mm_min_pd (a, b); }
	static V abs (V a) { return _mm_andnot_pd (_mm_set1_pd (-0.0), a); }
	static bool allFinite (V a)
	{
		return _mm_movemask_pd (_mm_cmple_pd (abs (a), _mm_set1_pd (DBL_MAX))) == 3;
	}
};

template <bool kHalfway>
inline double truePeakGuarded (const double* x, const TruePeakTaps& t)
{
	const double v = kHalfway ? truePeakWithHalfwayAt (x, t) : truePeakAt (x, t);
	return v <= kTruePeakLargest ? v : kTruePeakLargest;
}

/** With kHalfway, also the value halfway that libebur128's 2x interpolator gives. */
template <typename Ops, bool kHalfway>
inline __attribute__ ((always_inline)) void truePeakPass (const double* xL, const double* xR, double* detector,
                                                          int32_t n)
{
	const TruePeakTaps& t = TruePeakTaps::standard ();
	int32_t i = 0;
	using V = typename Ops::V;
	// The sum of every interpolated value: not finite when any of them is not (an overflow
	// on absurdly large samples), and then the run is done again one value at a time, with
	// the guard.
	V check = Ops::zero ();
	for (; i + Ops::kWidth <= n; i += Ops::kWidth)
	{
		V channelPeak[2];
		for (int32_t c = 0; c < 2; ++c)
		{
			const double* x = (c == 0 ? xL : xR) + i;
			V middle = Ops::zero (), outerSum = Ops::zero (), outerDifference = Ops::zero ();
			for (int32_t p = 0; p < TruePeakTaps::kPairs; ++p)
			{
				const int32_t k = p - TruePeakTaps::kHistory;
				const V a = Ops::load (x + k);
				const V b = Ops::load (x + 1 - k);
				const V s = Ops::add (a, b);
				const V d = Ops::sub (a, b);
				middle = Ops::add (middle, Ops::mul (Ops::both (t.middle[p]), s));
				outerSum = Ops::add (outerSum, Ops::mul (Ops::both (t.outerSum[p]), s));
				outerDifference = Ops::add (outerDifference, Ops::mul (Ops::both (t.outerDifference[p]), d));
			}
			if (kHalfway)
			{
				V halfway = Ops::zero ();
				for (int32_t p = 0; p < TruePeakTaps::kHalfwayPairs; ++p)
				{
					const int32_t k = p - TruePeakTaps::kHalfwayHistory;
					halfway = Ops::add (halfway, Ops::mul (Ops::both (t.halfway[p]), Ops::add (Ops::load (x + k),
					                                                                            Ops::load (x + 1 - k))));
				}
				// Into the middle phase's place: the larger magnitude of the two.
				check = Ops::add (check, halfway);
				middle = Ops::max (Ops::abs (middle), Ops::abs (halfway));
			}
			const V outer = Ops::add (Ops::abs (outerSum), Ops::abs (outerDifference));
			channelPeak[c] = Ops::max (Ops::max (Ops::abs (Ops::load (x)), Ops::abs (middle)), outer);
			check = Ops::add (check, Ops::add (middle, outer));
		}
		Ops::store (detector + i, Ops::min (Ops::max (channelPeak[0], channelPeak[1]), Ops::both (kTruePeakLargest)));
	}
	const int32_t vectorEnd = Ops::allFinite (check) ? i : 0;
	for (i = vectorEnd; i < n; ++i)
		detector[i] = larger (truePeakGuarded<kHalfway> (xL + i, t), truePeakGuarded<kHalfway> (xR + i, t));
}

void truePeakDetector (const double* xL, const double* xR, double* detector, int32_t n, bool halfway) noexcept
{
	halfway ? truePeakPass<TruePeakSse2, true> (xL, xR, detector, n)
	        : truePeakPass<TruePeakSse2, false> (xL, xR, detector, n);
}
#else
void truePeakDetector (const double* xL, const double* xR, double* detector, int32_t n, bool halfway) noexcept
{
	const TruePeakTaps& t = TruePeakTaps::standard ();
	for (int32_t i = 0; i < n; ++i)
	{
		const double v = halfway ? larger (truePeakWithHalfwayAt (xL + i, t), truePeakWithHalfwayAt (xR + i, t))
		                         : larger (truePeakAt (xL + i, t), truePeakAt (xR + i, t));
		detector[i] = v <= kTruePeakLargest ? v : kTruePeakLargest;
	}
}
#endif

#if KV_ENGINE_AVX
#if !defined(__clang__) // see truePeakDetectorAvx
struct TruePeakAvx
{
	using V = __m256d;
	static constexpr int32_t kWidth = 4;
	KV_AVX_HELPER static V zero () { return _mm256_setzero_pd (); }
	KV_AVX_HELPER static V both (double x) { return _mm256_set1_pd (x); }
	KV_AVX_HELPER static V load (const double* p) { return _mm256_loadu_pd (p); }
	KV_AVX_HELPER static void store (double* p, V v) { _mm256_storeu_pd (p, v); }
	KV_AVX_HELPER static V add (V a, V b) { return _mm256_add_pd (a, b); }
	KV_AVX_HELPER static V sub (V a, V b) { return _mm256_sub_pd (a, b); }
	KV_AVX_HELPER static V mul (V a, V b) { return _mm256_mul_pd (a, b); }
	KV_AVX_HELPER static V max (V a, V b) { return _mm256_max_pd (a, b); }
	KV_AVX_HELPER static V min (V a, V b) { return _mm256_min_pd (a, b); }
	KV_AVX_HELPER static V abs (V a) { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), a); }
	KV_AVX_HELPER static bool allFinite (V a)
	{
		return _mm256_movemask_pd (_mm256_cmp_pd (abs (a), _mm256_set1_pd (DBL_MAX), _CMP_LE_OQ)) == 15;
	}
};
#endif

KV_AVX_FUNCTION void truePeakDetectorAvx (const double* xL, const double* xR, double* detector, int32_t n,
                                          bool halfway) noexcept
{
#if defined(__clang__)
	// clang checks the vector types of the shared pass's calls before it inlines the pass
	// into this function, and refuses them; it takes the SSE2 pass, which gives the same values.
	truePeakDetector (xL, xR, detector, n, halfway);
#else
	halfway ? truePeakPass<TruePeakAvx, true> (xL, xR, detector, n)
	        : truePeakPass<TruePeakAvx, false> (xL, xR, detector, n);
#endif
}
#endif

/** The sum of n values, in four lanes (so that the additions overlap). */
inline double sumOf (const double* v, int32_t n) noexcept
{
	double lane[4] = {0.0, 0.0, 0.0, 0.0};
	int32_t k = 0;
	for (; k + 4 <= n; k += 4)
		for (int32_t j = 0; j < 4; ++j)
			lane[j] += v[k + j];
	for (; k < n; ++k)
		lane[0] += v[k];
	return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

/** The soft knee's gain factor for an envelope. */
inline double softKneeGain (double e) noexcept
{
	if (e <= kKneeBottom)
		return 1.0;
	if (e > kKneeTop)
		return 1.0 / e;
	const double lambda = 20.0 * std::log10 (e);
	if (lambda <= -3.0)
		return 1.0;
	if (lambda <= 0.0)
		return std::pow (e, (-kSixth - lambda * kEighteenth) * (lambda + 3.0));
	if (lambda <= 3.0)
		return std::pow (e, (lambda * kEighteenth - kThird) * lambda - 0.5);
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


} // namespace

bool LimiterEngine::isSupportedSampleRate (double sampleRate)
{
	if (!(sampleRate > 0.0 && sampleRate <= kMaxSampleRate))
		return false;
	return timeToSamples (kDelayTimeMs, sampleRate) >= 1 &&
	       timeToSamples (kWindowTimeMs, sampleRate) >= 1 &&
	       timeToSamples (LevelMeters::kHoldTimeMs, sampleRate) >= 1;
}

bool LimiterEngine::supportsTruePeak (double sampleRate)
{
	return isSupportedSampleRate (sampleRate) && timeToSamples (kDelayTimeMs, sampleRate) - 1 >= kTruePeakMinimumDelay;
}

namespace {
// What setInstructionSet asked for; engines take the narrower of it and the widest.
std::atomic<LimiterEngine::InstructionSet> requestedSet {LimiterEngine::InstructionSet::avx};
} // namespace

LimiterEngine::InstructionSet LimiterEngine::widestInstructionSet () noexcept
{
#if KV_ENGINE_AVX
	__builtin_cpu_init ();
	if (__builtin_cpu_supports ("avx"))
		return InstructionSet::avx;
#endif
	return InstructionSet::sse2;
}

void LimiterEngine::setInstructionSet (InstructionSet set) noexcept { requestedSet = set; }

void LimiterEngine::initialize ()
{
	static const InstructionSet widest = widestInstructionSet ();
	instructionSet = std::min (requestedSet.load (), widest);
	deactivate ();
	derivedValid = false;
	currentGain = 0.0;
	currentCeiling = 0.0;
	inverseCeiling = 0.0;
	glideSettled = false;
	windowMax = 0.0;
	envelope = {};
	writeIndex = 0;
	windowEnd = 0;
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
	windowEnd = 0;
	envelope = {};

	delayLength = timeToSamples (kDelayTimeMs, sampleRate);
	delay = delayLength - 1;
	windowLength = newWindowLength;

	deactivate ();
	if (delayLength < 1 || windowLength < 1)
		return false;
	// Zero-filled: the history before the write positions is silence.
	lineCapacity = delay + kLineSpan;
	writeIndex = delay;
	windowCapacity = windowLength + std::max (kLineSpan, 4 * windowLength);
	windowEnd = windowLength;
	left.reset (new (std::nothrow) double[static_cast<size_t> (lineCapacity)] ());
	right.reset (new (std::nothrow) double[static_cast<size_t> (lineCapacity)] ());
	window.reset (new (std::nothrow) double[static_cast<size_t> (windowCapacity)] ());
	// The true-peak mode's sizes, and its ramp's buffer, so that switching the mode on
	// allocates nothing.
	rampLength = 0;
	// From 96 kHz to 192 kHz, the detector also sees the value that a 2x interpolator
	// (libebur128's at those rates) gives halfway: it reads twice as far.
	truePeakHalfway = TruePeakTaps::measuresHalfway (sampleRate);
	const int32_t history = truePeakHalfway ? TruePeakTaps::kHalfwayHistory : TruePeakTaps::kHistory;
	lagOn = truePeakHalfway ? TruePeakTaps::kHalfwayAhead : TruePeakTaps::kAhead;
	rampOn = std::max (delay - lagOn - history, 1);
	rampOff = std::min (std::max (timeToSamples (kTruePeakShortRampMs, sampleRate), 1), rampOn);
	lagOff = std::max (delay - rampOff - history, lagOn);
	ramp.reset (new (std::nothrow) double[static_cast<size_t> (std::max (rampOn, 1))] ());
	if (!left || !right || !window || !ramp)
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
	ramp.reset ();
	rampLength = 0;
}

void LimiterEngine::applyParameters (const LimiterParameters& stored, double sampleRate) noexcept
{
	kneeMode = stored.softKnee;
	lookAhead = stored.lookAhead;
	truePeak = stored.truePeak;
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
#if KV_ENGINE_AVX
	if (instructionSet == InstructionSet::avx)
	{
		dispatchModes<Sample, true> (inputs, outputs, numSamples, meters);
		return;
	}
#endif
	dispatchModes<Sample, false> (inputs, outputs, numSamples, meters);
}

template <typename Sample, bool kAvx>
void LimiterEngine::dispatchModes (Sample** inputs, Sample** outputs, int32_t numSamples,
                                   LevelMeters& meters) noexcept
{
	const bool soft = kneeMode == 1;
	if (isTruePeakActive ())
	{
		// One build for both look-ahead settings: they differ only in the detector's lag
		// and the ramp's length.
		prepareTruePeak ();
#if KV_ENGINE_AVX
		if constexpr (kAvx)
		{
			soft ? runAvx<Sample, false, true, true> (inputs, outputs, numSamples, meters)
			     : runAvx<Sample, false, false, true> (inputs, outputs, numSamples, meters);
			return;
		}
#endif
		soft ? run<Sample, false, true, false, true> (inputs, outputs, numSamples, meters)
		     : run<Sample, false, false, false, true> (inputs, outputs, numSamples, meters);
		return;
	}
	rampLength = 0;
#if KV_ENGINE_AVX
	if constexpr (kAvx)
	{
		if (lookAhead)
			soft ? runAvx<Sample, true, true, false> (inputs, outputs, numSamples, meters)
			     : runAvx<Sample, true, false, false> (inputs, outputs, numSamples, meters);
		else
			soft ? runAvx<Sample, false, true, false> (inputs, outputs, numSamples, meters)
			     : runAvx<Sample, false, false, false> (inputs, outputs, numSamples, meters);
		return;
	}
#endif
	if (lookAhead)
		soft ? run<Sample, true, true, false, false> (inputs, outputs, numSamples, meters)
		     : run<Sample, true, false, false, false> (inputs, outputs, numSamples, meters);
	else
		soft ? run<Sample, false, true, false, false> (inputs, outputs, numSamples, meters)
		     : run<Sample, false, false, false, false> (inputs, outputs, numSamples, meters);
}

void LimiterEngine::prepareTruePeak () noexcept
{
	const int32_t length = lookAhead ? rampOn : rampOff;
	if (rampLength == length)
		return;
	// Fresh, or the look-ahead setting changed. The samples in the delay line that the
	// detector will not reach at its new lag (or saw only as samples, in the sample-peak
	// mode) are taken in now, as an instant attack of the envelope; those too close to
	// the line's start for the interpolator count as samples, as they already have.
	const int32_t lag = lookAhead ? lagOn : lagOff;
	const int32_t history = truePeakHalfway ? TruePeakTaps::kHalfwayHistory : TruePeakTaps::kHistory;
	const TruePeakTaps& taps = TruePeakTaps::standard ();
	double peak = 0.0;
	for (int32_t j = writeIndex - delay + history; j < writeIndex - lag; ++j)
	{
		const double* l = left.get () + j;
		const double* r = right.get () + j;
		const double v = truePeakHalfway ? larger (truePeakWithHalfwayAt (l, taps), truePeakWithHalfwayAt (r, taps))
		                                 : larger (truePeakAt (l, taps), truePeakAt (r, taps));
		peak = larger (peak, v <= kTruePeakLargest ? v : kTruePeakLargest);
	}
	if (peak > windowMax)
	{
		windowMax = peak;
		countdown = windowLength;
		double& newest = window[static_cast<size_t> (windowEnd - 1)];
		newest = larger (newest, peak);
	}
	if (peak > envelope.value)
	{
		envelope.value = peak;
		envelope.releasing = false;
		envelope.held = attackPair;
	}
	// The new ramp starts level: at the gain that the envelope asks for now, or lower
	// where the ramp that ran before had come lower.
	const double e = envelope.value;
	double g = kneeMode == 1 ? softKneeGain (e) : (e > 1.0 ? 1.0 / e : 1.0);
	if (rampLength > 0)
		g = std::min (g, rampSum * rampScale);
	for (int32_t k = 0; k < length; ++k)
		ramp[k] = g;
	rampLength = length;
	rampIndex = 0;
	rampRounds = 0;
	rampSum = sumOf (ramp.get (), length);
	rampScale = 1.0 / length;
}

#if KV_ENGINE_AVX
template <typename Sample, bool kLookAhead, bool kSoftKnee, bool kTruePeak>
void LimiterEngine::runAvx (Sample** inputs, Sample** outputs, int32_t numSamples, LevelMeters& meters) noexcept
{
	run<Sample, kLookAhead, kSoftKnee, true, kTruePeak> (inputs, outputs, numSamples, meters);
}
#endif

template <typename Sample, bool kLookAhead, bool kSoftKnee, bool kAvx, bool kTruePeak>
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
			runStages<Sample, kLookAhead, kSoftKnee, false, kAvx, kTruePeak> (inL, inR, outL, outR, n, meters);
		else
		{
			glide (n);
			runStages<Sample, kLookAhead, kSoftKnee, true, kAvx, kTruePeak> (inL, inR, outL, outR, n, meters);
		}
		done += n;
	}
	// Both knees limit above 0 dB, where log10 is positive: above 1.0.
	limiting = envelope.value > 1.0;
	meters.endBlock (limiting);
}

template <typename Sample, bool kLookAhead, bool kSoftKnee, bool kGliding, bool kAvx, bool kTruePeak>
void LimiterEngine::runStages (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                               int32_t n, LevelMeters& meters) noexcept
{
	GlideView<kGliding> glideView;
	if constexpr (kGliding)
		glideView = {work.gain, work.ceiling, work.inverseCeiling};
	else
		glideView = {currentGain, currentCeiling, inverseCeiling};

	makeRoom (n);
	double* scaledL = left.get () + writeIndex;
	double* scaledR = right.get () + writeIndex;
	double* detector = window.get () + windowEnd;
#if KV_ENGINE_AVX
	if constexpr (kAvx)
	{
		scaleInputsAvx<Sample, kLookAhead> (inL, inR, glideView, scaledL, scaledR, work.inputLevel, detector, n);
		if (kTruePeak)
		{
			const int32_t lag = lookAhead ? lagOn : lagOff;
			truePeakDetectorAvx (scaledL - lag, scaledR - lag, detector, n, truePeakHalfway);
		}
		else if (!kLookAhead)
			delayedDetectorAvx (scaledL - delay, scaledR - delay, detector, n);
	}
	else
#endif
	{
		scaleInputs<Sample, kLookAhead> (inL, inR, glideView, scaledL, scaledR, work.inputLevel, detector, n);
		if (kTruePeak)
		{
			const int32_t lag = lookAhead ? lagOn : lagOff;
			truePeakDetector (scaledL - lag, scaledR - lag, detector, n, truePeakHalfway);
		}
		else if (!kLookAhead)
			delayedDetector (scaledL - delay, scaledR - delay, detector, n);
	}
	limitRun<Sample, kSoftKnee, kAvx, kTruePeak> (glideView, outL, outR, n, meters);
	writeIndex += n;
	windowEnd += n;
}

namespace {

/** The gain factor for an envelope. */
template <bool kSoftKnee>
inline double gainFor (double e) noexcept
{
	if (kSoftKnee)
		return softKneeGain (e);
	// log10 (e) > 0 exactly when e > 1: the comparison decides as 20 log10 (e) > 0.
	return e > 1.0 ? 1.0 / e : 1.0;
}

/** Where the plain store of an output is exact. 64-bit outputs need only be finite; 32-bit
    ones must lie in the normal float range, as the plain conversion flushes a subnormal
    result to zero under flush-to-zero and does not saturate. Outputs of the hard knee
    under a ceiling of at most 1 are finite without a check (the delay lines hold finite
    values and the gain factor is at most 1). */
template <typename Sample>
struct OutputRange;
template <>
struct OutputRange<double>
{
	static constexpr double low = 0.0;
	static constexpr double high = DBL_MAX;
};
template <>
struct OutputRange<float>
{
	static constexpr double low = static_cast<double> (FLT_MIN);
	static constexpr double high = static_cast<double> (FLT_MAX);
};

/** One output sample the long way: any value, with the guards. Gives the output level. */
inline double storeChecked (double* outL, double* outR, double yL, double yR) noexcept
{
	*outL = yL;
	*outR = yR;
	return larger (magnitudeOrZero (yL), magnitudeOrZero (yR));
}
inline double storeChecked (float* outL, float* outR, double yL, double yR) noexcept
{
	*outL = exactFloat (yL);
	*outR = exactFloat (yR);
	return larger (magnitudeOrZero (yL), magnitudeOrZero (yR));
}

} // namespace

template <typename Sample, bool kSoftKnee, bool kAvx, bool kTruePeak, typename Glide>
void LimiterEngine::limitRun (const Glide& glideArgument, Sample* outL, Sample* outR, int32_t n,
                              LevelMeters& meters) noexcept
{
	const int32_t W = windowLength;
	const double* detector = window.get () + windowEnd;
	double maximum = windowMax;
	int32_t count = countdown;
	// The envelope's value and whether it releases in registers; the pair otherwise
	// chosen (rarely needed) stays in memory.
	double e = envelope.value;
	bool releasing = envelope.releasing;
	CoefPair& held = envelope.held;
	const CoefPair attack = attackPair;
	const CoefPair release = releasePair;
	double drive = release.c0 * maximum; // the release's input term while the maximum is held
	double* gains = work.gainFactor;
	// The true-peak mode's moving average of the gain factors.
	double* const rampValues = ramp.get ();
	const int32_t rampEnd = rampLength;
	int32_t rampAt = rampIndex;
	int32_t rampRound = rampRounds;
	double rampTotal = rampSum;
	const double rampFactor = rampScale;

	// Samples to go before the peaks are cleared: they are cleared after the sample that
	// takes the hold counter past the hold length has fed the followers.
	const int32_t holdLength = meters.holdLength;
	int32_t untilClear = holdLength - meters.holdCounter;
	// Input side in the first lane, output side in the second.
	Lanes peaks {meters.inputPeak, meters.outputPeak};
	using Followers = typename FollowersFor<kAvx>::Type;
	Followers followers {meters.inputFollowers[0], meters.outputFollowers[0], meters.inputFollowers[1],
	                     meters.outputFollowers[1]};
	// Kept in case the run's outputs must be done again the long way.
	const Lanes peaksBefore = peaks;
	const Followers followersBefore = followers;
	const int32_t untilClearBefore = untilClear;

	const double* delayedL = left.get () + writeIndex - delay;
	const double* delayedR = right.get () + writeIndex - delay;
	const double* inputLevel = work.inputLevel;
	const Glide glide = glideArgument; // a copy: the output stores cannot alias it
	// The smallest and the sum of the output magnitudes (by channel), checked after the run.
	const bool checkOutputs = sizeof (Sample) == sizeof (float) || kSoftKnee || !glide.ceilingAtMostOne (n);
	Lanes smallest = Lanes::both (DBL_MAX), sum {0.0, 0.0};

	// Peak window, envelope and gain factor of sample i.
	auto detect = [&] (int32_t i) {
		// The maximum is at least every detector input in the window, so a new one is
		// also what a scan due at the same sample would find.
		const double p = detector[i];
		if (p > maximum)
		{
			maximum = p;
			count = W;
			Envelope::stepRising (e, releasing, held, p, attack, release);
			drive = release.c0 * maximum;
		}
		else if (count-- == 0) [[unlikely]]
		{
			// The held maximum has run out: scan the window, this sample's input included.
			const double m = maximum;
			maximum = scanWindow (detector + i + 1);
			count = W;
			Envelope::step (e, releasing, held, maximum, m, attack, release);
			drive = release.c0 * maximum;
		}
		else
			Envelope::stepHeld (e, releasing, held, maximum, drive, release);
		if constexpr (kTruePeak)
		{
			const double g = gainFor<kSoftKnee> (e);
			rampTotal += g - rampValues[rampAt];
			rampValues[rampAt] = g;
			if (++rampAt == rampEnd) [[unlikely]]
			{
				rampAt = 0;
				// Summed afresh now and then, so that the running sum cannot drift.
				if (++rampRound == 4)
				{
					rampRound = 0;
					rampTotal = sumOf (rampValues, rampEnd);
				}
			}
			// The running sum is exact to about 1e-16 of the largest sums it has held: where
			// the gain lies 120 dB down (only samples far beyond full scale take it there), it
			// is summed afresh for every sample.
			if (rampTotal < kRampExactBelow * rampEnd) [[unlikely]]
				rampTotal = sumOf (rampValues, rampEnd);
			gains[i] = rampTotal * rampFactor;
		}
		else
			gains[i] = gainFor<kSoftKnee> (e);
	};
	auto output = [&] (int32_t i) {
		return (Lanes::load (delayedL + i, delayedR + i) * Lanes::both (gains[i])) * glide.ceilingLanes (i);
	};
	auto meter = [&] (Lanes levels) {
		peaks = peaks.larger (levels);
		followers.step (peaks);
		if (--untilClear < 0) [[unlikely]]
		{
			untilClear = holdLength;
			peaks = Lanes (0.0, 0.0);
		}
	};
	// Output and meters of sample i, for outputs that pass the check after the run.
	auto finish = [&] (int32_t i) {
		const Lanes y = output (i);
		y.store (outL + i, outR + i);
		const Lanes magnitude = y.magnitude ();
		if (checkOutputs)
		{
			if (OutputRange<Sample>::low > 0.0)
				smallest = smallest.smaller (magnitude);
			sum = sum + magnitude;
		}
		meter (magnitude.largerOfBoth ().withFirst (inputLevel[i]));
	};

	// The output stage runs kLag samples behind the envelope: the division and the work
	// after it then wait for their operands in fewer places, and the envelope's and the
	// followers' dependency chains overlap better.
	const int32_t lead = std::min (n, kLag);
	int32_t i = 0;
	for (; i < lead; ++i)
		detect (i);
	for (; i < n; ++i)
	{
		detect (i);
		finish (i - kLag);
	}
	for (int32_t j = n - lead; j < n; ++j)
		finish (j);

	// Every output magnitude (no NaN) in the range where the plain store is exact; the sum
	// is not finite where any magnitude is not, and can only be too large where they are.
	constexpr double low = OutputRange<Sample>::low, high = OutputRange<Sample>::high;
	if (checkOutputs && !(smallest.first () >= low && smallest.second () >= low && sum.first () <= high &&
	                      sum.second () <= high)) [[unlikely]]
	{
		peaks = peaksBefore;
		followers = followersBefore;
		untilClear = untilClearBefore;
		for (int32_t j = 0; j < n; ++j)
		{
			const Lanes y = output (j);
			meter (Lanes (inputLevel[j], storeChecked (outL + j, outR + j, y.first (), y.second ())));
		}
	}

	windowMax = maximum;
	countdown = count;
	if constexpr (kTruePeak)
	{
		rampIndex = rampAt;
		rampRounds = rampRound;
		rampSum = rampTotal;
	}
	envelope.value = e;
	envelope.releasing = releasing;
	envelope.keepPairOf (release);

	meters.holdCounter = holdLength - untilClear;
	meters.inputPeak = peaks.first ();
	meters.outputPeak = peaks.second ();
	followers.store (meters.inputFollowers, meters.outputFollowers);
	// The over lamps light when a follower passes 1.0: log10 is 0 at 1.0 exactly,
	// negative below and positive above, so the comparison decides as 20 log10 > 0.
	meters.values.overIn = meters.values.overIn || followers.inputHighest () > 1.0;
	meters.values.overOut = meters.values.overOut || followers.outputHighest () > 1.0;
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
	if (writeIndex + n > lineCapacity)
	{
		const size_t bytes = static_cast<size_t> (delay) * sizeof (double);
		std::memmove (left.get (), left.get () + writeIndex - delay, bytes);
		std::memmove (right.get (), right.get () + writeIndex - delay, bytes);
		writeIndex = delay;
	}
	if (windowEnd + n > windowCapacity)
	{
		const size_t bytes = static_cast<size_t> (windowLength) * sizeof (double);
		std::memmove (window.get (), window.get () + windowEnd - windowLength, bytes);
		windowEnd = windowLength;
	}
}

double LimiterEngine::scanWindow (const double* last) const noexcept
{
	// Every held value is a magnitude (no NaN, no -0), so the largest is the same
	// whichever way the slots are visited; four lanes let the loop vectorise.
	const int32_t W = windowLength;
	const double* slots = last - W;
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
