// The true peak of a signal between its samples, as ITU-R BS.1770-4 Annex 2 measures it:
// 4x oversampling through a 49-tap low-pass (a sinc cut off at the original Nyquist
// frequency, in a Hann window), which is also what libebur128 runs below 96 kHz. Split into
// its four phases, the filter passes the samples themselves (phase 0) and makes the three
// values between sample j and sample j + 1 from the twelve samples j - 5 to j + 6.
//
// The phases are symmetric: phase 2 is its own mirror image and phase 3 is phase 1's, so
// with s_k = x_k + x_(1-k) and d_k = x_k - x_(1-k) (k = -5..0) the three values come from
// three dot products of six: phase 2 = sum h2_k s_k, and the larger magnitude of phases 1
// and 3 is |sum a_k s_k| + |sum b_k d_k| with a_k, b_k half the sum and half the
// difference of the mirrored phase-1 taps.
#pragma once

#include <cstdint>

namespace kv {

struct TruePeakTaps
{
	static constexpr int32_t kHistory = 5; // samples before j that the values read
	static constexpr int32_t kAhead = 6;   // samples after j that they read
	static constexpr int32_t kPairs = 6;   // mirrored pairs (x_k, x_(1-k)), k = -5..0

	/** Phase p's taps, p = 1..3, for the samples j - 5 .. j + 6 (index 0 = j - 5). */
	double phase[4][12] {};
	/** The folded taps, index 0 for k = -5: phase 2, and half the sum and half the
	    difference of the mirrored phase-1 taps. */
	double middle[kPairs] {};
	double outerSum[kPairs] {};
	double outerDifference[kPairs] {};

	/** libebur128's 2x interpolator (the same design for twice the rate, which it runs from
	    96 kHz to 192 kHz): its value halfway between x_j and x_j+1 takes the 24 samples
	    j - 11 .. j + 12, folded as the middle phase above (index 0 for the pair x_(j-11),
	    x_(j+12)). */
	static constexpr int32_t kHalfwayHistory = 11;
	static constexpr int32_t kHalfwayAhead = 12;
	static constexpr int32_t kHalfwayPairs = 12;
	double halfway[kHalfwayPairs] {};
	/** The most that any phase of either interpolator makes of samples of at most 1 (the
	    largest sum of tap magnitudes). */
	double reach {1.0};
	/** Whether libebur128 measures at this rate with its 2x interpolator. */
	static bool measuresHalfway (double sampleRate) { return sampleRate >= 96000.0 && sampleRate < 192000.0; }

	/** The standard's taps. */
	static const TruePeakTaps& standard ();
};

/** The largest magnitude of x[0] and the three values that the filter makes between x[0] and
    x[1] (reads x[-5] to x[6]), with the folded taps. Where the sums overflow (samples near
    the largest double), a bound instead: reach times the largest sample read. */
double truePeakAt (const double* x, const TruePeakTaps& taps = TruePeakTaps::standard ()) noexcept;
/** The same, and the magnitude of the 2x interpolator's value halfway (reads x[-11] to x[12]). */
double truePeakWithHalfwayAt (const double* x, const TruePeakTaps& taps = TruePeakTaps::standard ()) noexcept;

} // namespace kv
