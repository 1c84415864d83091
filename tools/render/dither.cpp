#include "dither.h"

#include <algorithm>
#include <cmath>

namespace kvrender {

namespace {
// Any fixed value will do: what matters is that every render starts from the same one.
constexpr std::uint64_t kSeed = 0x6B7654617276696Cull;
constexpr double kUnit = 1.0 / 4294967296.0; // 2^-32
} // namespace

Quantizer::Quantizer (int bits, bool withDither)
: wordLength (bits), dither (withDither), scale (std::ldexp (1.0, bits - 1)), lowest (-scale),
  highest (scale - 1.0), shift (32 - bits), state (kSeed)
{
}

std::uint64_t Quantizer::next ()
{
	// xorshift64*: fast, and good enough for dither (no audible pattern in 2^64 - 1 values).
	state ^= state >> 12;
	state ^= state << 25;
	state ^= state >> 27;
	return state * 0x2545F4914F6CDD1Dull;
}

void Quantizer::process (const double* in, int* out, double* asWritten, std::int64_t count)
{
	const double unscale = 1.0 / scale;
	for (std::int64_t i = 0; i < count; ++i)
	{
		double v = in[i] * scale;
		if (dither)
		{
			const std::uint64_t r = next ();
			// The difference of two uniform values: triangular, -1 to +1 step.
			v += (static_cast<double> (r >> 32) - static_cast<double> (r & 0xFFFFFFFFu)) * kUnit;
			v = std::floor (v + 0.5);
		}
		else
			v = std::nearbyint (v); // as libsndfile rounds
		v = std::clamp (v, lowest, highest); // NaN stays NaN: taken as 0 below
		const int step = v == v ? static_cast<int> (v) : 0;
		out[i] = static_cast<int> (static_cast<unsigned> (step) << shift);
		asWritten[i] = static_cast<double> (step) * unscale;
	}
}

} // namespace kvrender
