// Small helpers shared by the limiter engine and the level meters.
#pragma once

#include <cmath>
#include <cstdint>

namespace kv {

/** Coefficients of a one-pole smoother y := c0 * x + c1 * y, with c0 + c1 = 1. */
struct CoefPair
{
	double c0 {0.0};
	double c1 {0.0};
};

/** The pair for a time in milliseconds: after that time a step is 89 % complete
    (2.2 time constants). */
inline CoefPair coefficientPair (double timeMs, double sampleRate)
{
	const double c = std::exp ((1.0 / sampleRate) * (-2200.0 / timeMs));
	return {1.0 - c, c};
}

/** A time in milliseconds as a whole number of samples, rounded half up. */
inline int32_t timeToSamples (double timeMs, double sampleRate)
{
	return static_cast<int32_t> ((timeMs * 0.001) * sampleRate + 0.5);
}

} // namespace kv
