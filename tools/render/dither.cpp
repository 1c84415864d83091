#include "dither.h"

#include <algorithm>
#include <cmath>

namespace kvrender {

namespace {
// Any fixed value will do: what matters is that every render starts from the same one.
constexpr std::uint64_t kSeed = 0x6B7654617276696Cull;
constexpr double kUnit = 1.0 / 4294967296.0; // 2^-32
constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52
} // namespace

Quantizer::Quantizer (int bits, bool withDither)
: wordLength (bits), dither (withDither), scale (std::ldexp (1.0, bits - 1)), lowest (-scale),
  highest (scale - 1.0), shift (32 - bits), state (kSeed)
{
}

std::uint64_t Quantizer::next (std::uint64_t& state)
{
	// xorshift64*: fast, and good enough for dither (no audible pattern in 2^64 - 1 values).
	state ^= state >> 12;
	state ^= state << 25;
	state ^= state >> 27;
	return state * 0x2545F4914F6CDD1Dull;
}

void Quantizer::process (const double* in, int* out, double* asWritten, std::int64_t count)
{
	// Members in locals: the stores to 'out' would otherwise make the compiler reload them.
	const double toSteps = scale, unscale = 1.0 / scale, low = lowest, high = highest;
	const int bitsUp = shift;
	std::uint64_t random = state;
	for (std::int64_t i = 0; i < count; ++i)
	{
		double v = in[i] * toSteps;
		if (dither)
		{
			// The difference of two uniform values: triangular, -1 to +1 step.
			const std::uint64_t r = next (random);
			v += static_cast<double> (static_cast<std::int64_t> (r >> 32) - static_cast<std::int64_t> (r & 0xFFFFFFFFu)) *
			     kUnit;
		}
		// To the nearest step, halves to even as libsndfile rounds: adding and taking away
		// 1.5 * 2^52 leaves no fraction (exact within the range that matters here; the
		// build keeps floating-point expressions as written).
		v = (v + kRound) - kRound;
		const double held = v < low ? low : v > high ? high : v;
		const int step = held == held ? static_cast<int> (held) : 0; // NaN: silence
		out[i] = static_cast<int> (static_cast<unsigned> (step) << bitsUp);
		asWritten[i] = static_cast<double> (step) * unscale;
	}
	state = random;
}

} // namespace kvrender
