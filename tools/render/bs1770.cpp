#include "bs1770.h"

#include "denormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KV_METER_AVX 1
#define KV_AVX_HELPER __attribute__ ((target ("avx")))
#define KV_AVX_FUNCTION __attribute__ ((target ("avx"), flatten))
#else
#define KV_METER_AVX 0
#endif

// The kernels are written once for both instruction sets: inlined into the function built for
// each, they are never built on their own, so the note that AVX values passed between functions
// built without AVX change the calling convention does not apply.
#define KV_ALWAYS_INLINE inline __attribute__ ((always_inline))
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kvrender::bs1770 {

InstructionSet widestInstructionSet ()
{
#if KV_METER_AVX
	__builtin_cpu_init ();
	if (__builtin_cpu_supports ("avx"))
		return InstructionSet::avx;
#endif
	return InstructionSet::sse2;
}

// --- K-weighting ---------------------------------------------------------------------

Biquad highShelf (double sampleRate)
{
	// The shelf that models the head: +4 dB above about 1.7 kHz.
	const double f0 = 1681.974450955533;
	const double gainDb = 3.999843853973347;
	const double q = 0.7071752369554196;
	const double k = std::tan (M_PI * f0 / sampleRate);
	const double vh = std::pow (10.0, gainDb / 20.0);
	const double vb = std::pow (vh, 0.4996667741545416);
	const double a0 = 1.0 + k / q + k * k;
	return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
	        2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad highPass (double sampleRate)
{
	// The revised low-frequency B-weighting: a second-order high-pass at 38 Hz.
	const double f0 = 38.13547087602444;
	const double q = 0.5003270373238773;
	const double k = std::tan (M_PI * f0 / sampleRate);
	const double a0 = 1.0 + k / q + k * k;
	return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

KWeighting::KWeighting (int channels, double sampleRate)
: shelf (highShelf (sampleRate)), pass (highPass (sampleRate)), numChannels (channels)
{
}

namespace {

/** Both stages, transposed direct form II, the two channels in the two lanes of one register
    (a mono signal runs in the first, silence in the second). */
template <bool kStereo>
void kWeight (const double* x, std::int64_t frames, const Biquad& sh, const Biquad& hp, KWeighting::State& st,
              double* sums)
{
	const __m128d sb0 = _mm_set1_pd (sh.b0), sb1 = _mm_set1_pd (sh.b1), sb2 = _mm_set1_pd (sh.b2);
	const __m128d sa1 = _mm_set1_pd (sh.a1), sa2 = _mm_set1_pd (sh.a2);
	const __m128d hb1 = _mm_set1_pd (hp.b1), ha1 = _mm_set1_pd (hp.a1), ha2 = _mm_set1_pd (hp.a2);
	__m128d s1 = _mm_loadu_pd (st.s[0]), s2 = _mm_loadu_pd (st.s[1]);
	__m128d t1 = _mm_loadu_pd (st.s[2]), t2 = _mm_loadu_pd (st.s[3]);
	__m128d squares = _mm_setzero_pd ();
	for (std::int64_t f = 0; f < frames; ++f)
	{
		// The recursion's chain from one output to the next is kept to a multiply, a subtraction
		// and an addition: what does not depend on the output is added before it.
		const __m128d in = kStereo ? _mm_loadu_pd (x + 2 * f) : _mm_load_sd (x + f);
		const __m128d y = _mm_add_pd (_mm_mul_pd (sb0, in), s1);
		s1 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (sb1, in), s2), _mm_mul_pd (sa1, y));
		s2 = _mm_sub_pd (_mm_mul_pd (sb2, in), _mm_mul_pd (sa2, y));
		// The high-pass's b0 and b2 are 1.
		const __m128d z = _mm_add_pd (y, t1);
		t1 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (hb1, y), t2), _mm_mul_pd (ha1, z));
		t2 = _mm_sub_pd (y, _mm_mul_pd (ha2, z));
		squares = _mm_add_pd (squares, _mm_mul_pd (z, z));
	}
	_mm_storeu_pd (st.s[0], s1);
	_mm_storeu_pd (st.s[1], s2);
	_mm_storeu_pd (st.s[2], t1);
	_mm_storeu_pd (st.s[3], t2);
	double lanes[2];
	_mm_storeu_pd (lanes, squares);
	sums[0] += lanes[0];
	if (kStereo)
		sums[1] += lanes[1];
}

} // namespace

void KWeighting::addSquares (const double* interleaved, std::int64_t frames, double* sums)
{
	// A filter that rings out into digital silence would otherwise crawl through subnormal
	// numbers; what they add to the sums is below anything a double shows.
	kv::ScopedDenormalsOff denormalsOff;
	if (numChannels == 2)
		kWeight<true> (interleaved, frames, shelf, pass, state, sums);
	else
		kWeight<false> (interleaved, frames, shelf, pass, state, sums);
}

// --- True peak ------------------------------------------------------------------------

namespace {

constexpr int kTaps = 49;
// The chunk of frames worked through at once, channel by channel.
constexpr std::int64_t kChunk = 4096;

struct Sse2Lanes
{
	using Type = __m128d;
	static constexpr int kWidth = 2;
	static Type zero () { return _mm_setzero_pd (); }
	static Type broadcast (double v) { return _mm_set1_pd (v); }
	static Type load (const double* p) { return _mm_loadu_pd (p); }
	static Type mul (Type a, Type b) { return _mm_mul_pd (a, b); }
	static Type add (Type a, Type b) { return _mm_add_pd (a, b); }
	static Type larger (Type a, Type b) { return _mm_max_pd (a, b); }
	/** |v| after rounding to a float, as a float's value. */
	static Type floatMagnitude (Type v)
	{
		return _mm_andnot_pd (_mm_set1_pd (-0.0), _mm_cvtps_pd (_mm_cvtpd_ps (v)));
	}
	static double highest (Type v)
	{
		double lanes[2];
		_mm_storeu_pd (lanes, v);
		return std::max (lanes[0], lanes[1]);
	}
};

#if KV_METER_AVX
struct AvxLanes
{
	using Type = __m256d;
	static constexpr int kWidth = 4;
	KV_AVX_HELPER static Type zero () { return _mm256_setzero_pd (); }
	KV_AVX_HELPER static Type broadcast (double v) { return _mm256_set1_pd (v); }
	KV_AVX_HELPER static Type load (const double* p) { return _mm256_loadu_pd (p); }
	KV_AVX_HELPER static Type mul (Type a, Type b) { return _mm256_mul_pd (a, b); }
	KV_AVX_HELPER static Type add (Type a, Type b) { return _mm256_add_pd (a, b); }
	KV_AVX_HELPER static Type larger (Type a, Type b) { return _mm256_max_pd (a, b); }
	KV_AVX_HELPER static Type floatMagnitude (Type v)
	{
		return _mm256_andnot_pd (_mm256_set1_pd (-0.0), _mm256_cvtps_pd (_mm256_cvtpd_ps (v)));
	}
	KV_AVX_HELPER static double highest (Type v)
	{
		double lanes[4];
		_mm256_storeu_pd (lanes, v);
		return std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
	}
};
#endif

/** The largest magnitude that the group's branches give for the frames x[0] to x[n - 1]
    (which reach back into the history before x[0]). Every output is summed as libebur128 sums
    it: in 64 bits, tap by tap, from 0, then rounded to a float. Frames run side by side in the
    lanes, 'kVectors' registers of them for each of the 'kBranches' branches at once, so that
    the additions of a dozen sums overlap and each sample loaded serves every branch; each
    lane's sum is made in the scalar order, so the figures are the same. */
template <typename Lanes, int kBranches, int kVectors>
KV_ALWAYS_INLINE double largestOutput (const double* x, std::int64_t n, const TruePeakMeter::Group& group)
{
	constexpr int w = Lanes::kWidth;
	constexpr std::int64_t kStep = w * kVectors;
	const size_t taps = group.delays.size ();
	const double* coefficients = group.coefficients.data ();
	typename Lanes::Type best = Lanes::zero ();
	std::int64_t i = 0;
	for (; i + kStep <= n; i += kStep)
	{
		// Loops over the registers unrolled, so that the sums stay in registers.
		typename Lanes::Type acc[kBranches][kVectors];
#pragma GCC unroll 4
		for (int b = 0; b < kBranches; ++b)
#pragma GCC unroll 4
			for (int v = 0; v < kVectors; ++v)
				acc[b][v] = Lanes::zero ();
		for (size_t t = 0; t < taps; ++t)
		{
			const double* at = x + i - group.delays[t];
#pragma GCC unroll 4
			for (int v = 0; v < kVectors; ++v)
			{
				const auto sample = Lanes::load (at + v * w);
#pragma GCC unroll 4
				for (int b = 0; b < kBranches; ++b)
					acc[b][v] = Lanes::add (acc[b][v], Lanes::mul (sample, Lanes::broadcast (coefficients[t * kBranches + b])));
			}
		}
#pragma GCC unroll 4
		for (int b = 0; b < kBranches; ++b)
#pragma GCC unroll 4
			for (int v = 0; v < kVectors; ++v)
				best = Lanes::larger (best, Lanes::floatMagnitude (acc[b][v]));
	}
	double result = Lanes::highest (best);
	for (; i < n; ++i)
		for (int b = 0; b < kBranches; ++b)
		{
			double acc = 0.0;
			for (size_t t = 0; t < taps; ++t)
				acc += x[i - group.delays[t]] * coefficients[t * kBranches + b];
			result = std::max (result, std::fabs (static_cast<double> (static_cast<float> (acc))));
		}
	return result;
}

template <typename Lanes>
KV_ALWAYS_INLINE double largestOfGroup (const double* x, std::int64_t n, const TruePeakMeter::Group& group)
{
	switch (group.branches)
	{
		case 1: return largestOutput<Lanes, 1, 4> (x, n, group);
		case 2: return largestOutput<Lanes, 2, 3> (x, n, group);
		default: return largestOutput<Lanes, 3, 4> (x, n, group);
	}
}

double largestOutputSse2 (const double* x, std::int64_t n, const TruePeakMeter::Group& group)
{
	return largestOfGroup<Sse2Lanes> (x, n, group);
}

#if KV_METER_AVX
KV_AVX_FUNCTION double largestOutputAvx (const double* x, std::int64_t n, const TruePeakMeter::Group& group)
{
	return largestOfGroup<AvxLanes> (x, n, group);
}
#endif

} // namespace

TruePeakMeter::TruePeakMeter (int channels, double sampleRate, InstructionSet set)
: numChannels (channels), oversampling (sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1),
  instructions (set)
{
	if (oversampling > 1)
	{
		// A 49-tap low-pass for the rate 'oversampling' times higher, cut off at the original
		// rate's Nyquist frequency, split into one branch per output phase. Taps too small to
		// matter are left out (all but one of the branch at the samples' own phase, which passes
		// the samples through).
		std::vector<std::vector<std::pair<int, double>>> branches (static_cast<size_t> (oversampling));
		for (int j = 0; j < kTaps; ++j)
		{
			const double m = static_cast<double> (j) - static_cast<double> (kTaps - 1) / 2.0;
			double c = 1.0;
			if (std::fabs (m) > 0.000001)
				c = std::sin (m * M_PI / oversampling) / (m * M_PI / oversampling);
			c *= 0.5 * (1 - std::cos (2 * M_PI * j / (kTaps - 1)));
			if (std::fabs (c) > 0.000001)
			{
				branches[static_cast<size_t> (j % oversampling)].emplace_back (j / oversampling, c);
				history = std::max (history, j / oversampling);
			}
		}
		// Branches that reach the same samples are worked through together.
		for (const auto& branch : branches)
		{
			std::vector<int> delays;
			for (const auto& tap : branch)
				delays.push_back (tap.first);
			auto group = std::find_if (groups.begin (), groups.end (),
			                           [&] (const Group& g) { return g.delays == delays && g.branches < 3; });
			if (group == groups.end ())
			{
				groups.push_back ({delays, {}, 0});
				group = groups.end () - 1;
			}
			// Coefficients tap by tap, the group's branches side by side.
			std::vector<double> merged;
			for (size_t t = 0; t < delays.size (); ++t)
			{
				merged.insert (merged.end (), group->coefficients.begin () + static_cast<std::ptrdiff_t> (t * group->branches),
				               group->coefficients.begin () + static_cast<std::ptrdiff_t> ((t + 1) * group->branches));
				merged.push_back (branch[t].second);
			}
			group->coefficients = std::move (merged);
			++group->branches;
		}
		// The most that a branch can make of samples of at most 1, with room for the rounding
		// of the sums and of the float they end in.
		for (const auto& branch : branches)
		{
			double sum = 0.0;
			for (const auto& tap : branch)
				sum += std::fabs (tap.second);
			reach = std::max (reach, sum * (1.0 + 1e-6));
		}
	}
	recentPeaks.assign (static_cast<size_t> (channels), 0.0);
	lines.assign (static_cast<size_t> (channels), std::vector<double> (static_cast<size_t> (history + kChunk), 0.0));
}

namespace {

/** Largest |x| of a run of one channel's samples, and the samples rounded to floats (as the
    interpolator takes them) into 'to'. */
double takeMono (const double* in, std::int64_t n, double* to)
{
	double peak = 0.0;
	for (std::int64_t i = 0; i < n; ++i)
	{
		peak = std::max (peak, std::fabs (in[i]));
		to[i] = static_cast<float> (in[i]);
	}
	return peak;
}

/** The same for both channels of interleaved frames, a frame at a time in one register. */
void takeStereo (const double* in, std::int64_t n, double* left, double* right, double* peaks)
{
	const __m128d sign = _mm_set1_pd (-0.0);
	// Two frames at a time, each into a peak of its own, so that the two chains overlap.
	__m128d peak = _mm_setzero_pd (), peak2 = peak;
	std::int64_t i = 0;
	for (; i + 2 <= n; i += 2)
	{
		const __m128d v = _mm_loadu_pd (in + 2 * i);
		const __m128d v2 = _mm_loadu_pd (in + 2 * i + 2);
		peak = _mm_max_pd (peak, _mm_andnot_pd (sign, v));
		peak2 = _mm_max_pd (peak2, _mm_andnot_pd (sign, v2));
		const __m128d rounded = _mm_cvtps_pd (_mm_cvtpd_ps (v));
		const __m128d rounded2 = _mm_cvtps_pd (_mm_cvtpd_ps (v2));
		_mm_storeu_pd (left + i, _mm_unpacklo_pd (rounded, rounded2));
		_mm_storeu_pd (right + i, _mm_unpackhi_pd (rounded, rounded2));
	}
	for (; i < n; ++i)
	{
		const __m128d v = _mm_loadu_pd (in + 2 * i);
		peak = _mm_max_pd (peak, _mm_andnot_pd (sign, v));
		const __m128d rounded = _mm_cvtps_pd (_mm_cvtpd_ps (v));
		_mm_storel_pd (left + i, rounded);
		_mm_storeh_pd (right + i, rounded);
	}
	_mm_storeu_pd (peaks, _mm_max_pd (peak, peak2));
}

} // namespace

void TruePeakMeter::add (const double* interleaved, std::int64_t frames)
{
	const auto chunk = static_cast<std::int64_t> (kChunk);
	for (std::int64_t done = 0; done < frames; done += chunk)
	{
		const std::int64_t n = std::min (chunk, frames - done);
		const double* in = interleaved + done * numChannels;
		double peaks[2] = {0.0, 0.0};
		if (numChannels == 2)
			takeStereo (in, n, lines[0].data () + history, lines[1].data () + history, peaks);
		else
			peaks[0] = takeMono (in, n, lines[0].data () + history);
		for (int c = 0; c < numChannels; ++c)
		{
			samplePeak = std::max (samplePeak, peaks[c]);
			// What the branches give is at most 'reach' times the largest sample they see (here
			// or in the history): when that cannot beat the peak so far, they need not run.
			double& recent = recentPeaks[static_cast<size_t> (c)];
			const double seen = std::max (recent, peaks[c]);
			recent = n >= history ? peaks[c] : seen;
			if (oversampling == 1 || seen * reach <= interpolatedPeak)
				continue;
			double* line = lines[static_cast<size_t> (c)].data ();
			for (const Group& group : groups)
			{
#if KV_METER_AVX
				const double largest = instructions == InstructionSet::avx ? largestOutputAvx (line + history, n, group)
				                                                           : largestOutputSse2 (line + history, n, group);
#else
				const double largest = largestOutputSse2 (line + history, n, group);
#endif
				interpolatedPeak = std::max (interpolatedPeak, largest);
			}
		}
		// The last frames become the next chunk's history.
		for (auto& line : lines)
			std::memmove (line.data (), line.data () + n, static_cast<size_t> (history) * sizeof (double));
	}
}

double TruePeakMeter::peak () const { return std::max (samplePeak, interpolatedPeak); }

} // namespace kvrender::bs1770
