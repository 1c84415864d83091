#include "truepeak.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kv {

namespace {

TruePeakTaps makeTaps ()
{
	constexpr int kTaps = 49;
	constexpr int kFactor = 4;
	const double pi = std::acos (-1.0);
	TruePeakTaps t;
	// Tap n of the 49 weighs the sample kFactor * m positions before output n (upsampled
	// rate); its centre (24) is the filter's delay. The value at j + p / 4 takes sample j + k
	// through tap 24 + p - 4k.
	for (int p = 1; p < kFactor; ++p)
		for (int k = -TruePeakTaps::kHistory; k <= TruePeakTaps::kAhead; ++k)
		{
			const int n = (kTaps - 1) / 2 + p - kFactor * k;
			double c = 0.0;
			if (n >= 0 && n < kTaps)
			{
				const double m = static_cast<double> (n) - static_cast<double> (kTaps - 1) / 2.0;
				const double a = m * pi / kFactor;
				c = std::sin (a) / a; // m is never 0 off the samples' own phase
				c *= 0.5 * (1.0 - std::cos (2.0 * pi * n / (kTaps - 1)));
			}
			t.phase[p][k + TruePeakTaps::kHistory] = c;
		}
	for (int i = 0; i < TruePeakTaps::kPairs; ++i)
	{
		// k = i - 5 pairs with 1 - k = 6 - i, at index 11 - i.
		const double near = t.phase[1][i];
		const double far = t.phase[1][11 - i];
		t.middle[i] = t.phase[2][i];
		t.outerSum[i] = 0.5 * (near + far);
		t.outerDifference[i] = 0.5 * (near - far);
	}
	for (int i = 0; i < TruePeakTaps::kHalfwayPairs; ++i)
	{
		// Sample j + k (k = i - 11) goes through tap 24 + 1 - 2k of the 2x filter.
		const int n = (kTaps - 1) / 2 + 1 - 2 * (i - TruePeakTaps::kHalfwayHistory);
		const double m = static_cast<double> (n) - static_cast<double> (kTaps - 1) / 2.0;
		const double a = m * pi / 2.0;
		t.halfway[i] = std::sin (a) / a * 0.5 * (1.0 - std::cos (2.0 * pi * n / (kTaps - 1)));
	}
	for (int p = 1; p < 4; ++p)
	{
		double sum = 0.0;
		for (double c : t.phase[p])
			sum += std::fabs (c);
		t.reach = std::max (t.reach, sum);
	}
	double sum = 0.0;
	for (double c : t.halfway)
		sum += 2.0 * std::fabs (c);
	t.reach = std::max (t.reach, sum) * (1.0 + 1e-9);
	return t;
}

/** reach times the largest |x[k]| for k from first to last, at most the largest double. */
double bound (const double* x, int32_t first, int32_t last, double reach)
{
	double m = 0.0;
	for (int32_t k = first; k <= last; ++k)
		m = std::max (m, std::fabs (x[k]));
	return std::min (m * reach, DBL_MAX);
}

} // namespace

const TruePeakTaps& TruePeakTaps::standard ()
{
	static const TruePeakTaps taps = makeTaps ();
	return taps;
}

double truePeakAt (const double* x, const TruePeakTaps& taps) noexcept
{
	double middle = 0.0, outerSum = 0.0, outerDifference = 0.0;
	for (int32_t i = 0; i < TruePeakTaps::kPairs; ++i)
	{
		const int32_t k = i - TruePeakTaps::kHistory;
		const double s = x[k] + x[1 - k];
		const double d = x[k] - x[1 - k];
		middle += taps.middle[i] * s;
		outerSum += taps.outerSum[i] * s;
		outerDifference += taps.outerDifference[i] * d;
	}
	const double outer = std::fabs (outerSum) + std::fabs (outerDifference);
	if (!(std::fabs (middle) + outer <= DBL_MAX))
		return bound (x, -TruePeakTaps::kHistory, TruePeakTaps::kAhead, taps.reach);
	double peak = std::fabs (x[0]);
	peak = peak < outer ? outer : peak;
	peak = peak < std::fabs (middle) ? std::fabs (middle) : peak;
	return peak;
}

double truePeakWithHalfwayAt (const double* x, const TruePeakTaps& taps) noexcept
{
	double halfway = 0.0;
	for (int32_t i = 0; i < TruePeakTaps::kHalfwayPairs; ++i)
	{
		const int32_t k = i - TruePeakTaps::kHalfwayHistory;
		halfway += taps.halfway[i] * (x[k] + x[1 - k]);
	}
	const double peak = truePeakAt (x, taps);
	if (!(std::fabs (halfway) <= DBL_MAX))
		return bound (x, -TruePeakTaps::kHalfwayHistory, TruePeakTaps::kHalfwayAhead, taps.reach);
	return peak < std::fabs (halfway) ? std::fabs (halfway) : peak;
}

} // namespace kv
