#include "dither.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace kvrender {

namespace {
// Any fixed value will do: what matters is that every render starts from the same one.
constexpr std::uint64_t kSeed = 0x6B7654617276696Cull;
constexpr double kUnit = 1.0 / 4294967296.0; // 2^-32
constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52
} // namespace

Quantizer::Quantizer (int bits, bool withDither)
: wordLength (bits), dither (withDither), scale (std::ldexp (1.0, bits - 1)), lowest (-scale),
  highest (scale - 1.0), shift (32 - bits)
{
	std::uint64_t seed = kSeed;
	for (auto& s : states)
		s = next (seed);
}

std::uint64_t Quantizer::next (std::uint64_t& state)
{
	// xorshift64*: fast, and good enough for dither (no audible pattern in 2^64 - 1 values).
	state ^= state >> 12;
	state ^= state << 25;
	state ^= state >> 27;
	return state * 0x2545F4914F6CDD1Dull;
}

namespace {

/** Two samples to the output's steps, rounded, held within the range, as integers in the top
    bits and as the values they stand for. */
inline void quantizePair (__m128d v, __m128d low, __m128d high, __m128i bitsUp, __m128d unscale, int* out,
                          double* asWritten)
{
	// To the nearest step, halves to even as libsndfile rounds: adding and taking away
	// 1.5 * 2^52 leaves no fraction (exact within the range that matters here; the build keeps
	// floating-point expressions as written). NaN becomes silence.
	const __m128d round = _mm_set1_pd (kRound);
	v = _mm_and_pd (v, _mm_cmpord_pd (v, v));
	v = _mm_sub_pd (_mm_add_pd (v, round), round);
	v = _mm_min_pd (_mm_max_pd (v, low), high);
	const __m128i steps = _mm_cvttpd_epi32 (v);
	_mm_storel_epi64 (reinterpret_cast<__m128i*> (out), _mm_sll_epi32 (steps, bitsUp));
	_mm_storeu_pd (asWritten, _mm_mul_pd (_mm_cvtepi32_pd (steps), unscale));
}

/** TPDF dither from one random word: the difference of its two halves, -1 to +1 step. */
inline double triangular (std::uint64_t r)
{
	return static_cast<double> (static_cast<std::int64_t> (r >> 32) - static_cast<std::int64_t> (r & 0xFFFFFFFFu)) * kUnit;
}

} // namespace

void Quantizer::process (const double* in, int* out, double* asWritten, std::int64_t count)
{
	const __m128d toSteps = _mm_set1_pd (scale), unscale = _mm_set1_pd (1.0 / scale);
	const __m128d low = _mm_set1_pd (lowest), high = _mm_set1_pd (highest);
	const __m128i bitsUp = _mm_cvtsi32_si128 (shift);
	std::int64_t i = 0;
	if (!dither)
	{
		for (; i + 2 <= count; i += 2)
			quantizePair (_mm_mul_pd (_mm_loadu_pd (in + i), toSteps), low, high, bitsUp, unscale, out + i,
			              asWritten + i);
	}
	else
	{
		// Four generators in turn, in locals: their chains of shifts run side by side.
		std::uint64_t s0 = states[0], s1 = states[1], s2 = states[2], s3 = states[3];
		const auto rotate = [&] {
			const std::uint64_t t = s0;
			s0 = s1;
			s1 = s2;
			s2 = s3;
			s3 = t;
		};
		for (; i + 4 <= count; i += 4)
		{
			const double d0 = triangular (next (s0)), d1 = triangular (next (s1));
			const double d2 = triangular (next (s2)), d3 = triangular (next (s3));
			quantizePair (_mm_add_pd (_mm_mul_pd (_mm_loadu_pd (in + i), toSteps), _mm_set_pd (d1, d0)), low, high,
			              bitsUp, unscale, out + i, asWritten + i);
			quantizePair (_mm_add_pd (_mm_mul_pd (_mm_loadu_pd (in + i + 2), toSteps), _mm_set_pd (d3, d2)), low, high,
			              bitsUp, unscale, out + i + 2, asWritten + i + 2);
		}
		// The rest one at a time, the generators turning on so that the next call goes on
		// where this one stopped.
		for (; i < count; ++i)
		{
			double pair[2] = {in[i] * scale + triangular (next (s0)), 0.0};
			int steps[2];
			double values[2];
			quantizePair (_mm_loadu_pd (pair), low, high, bitsUp, unscale, steps, values);
			out[i] = steps[0];
			asWritten[i] = values[0];
			rotate ();
		}
		states[0] = s0;
		states[1] = s1;
		states[2] = s2;
		states[3] = s3;
		return;
	}
	for (; i < count; ++i)
	{
		double pair[2] = {in[i] * scale, 0.0};
		int steps[2];
		double values[2];
		quantizePair (_mm_loadu_pd (pair), low, high, bitsUp, unscale, steps, values);
		out[i] = steps[0];
		asWritten[i] = values[0];
	}
}

} // namespace kvrender
