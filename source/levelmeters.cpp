#include "levelmeters.h"

#include <cmath>

namespace kv {

namespace {
inline double larger (double a, double b) { return (a < b) ? b : a; }
} // namespace

void LevelMeters::initialize ()
{
	holdCounter = 0;
	inputPeak = 0.0;
	outputPeak = 0.0;
	inputFollowers[0] = inputFollowers[1] = 0.0;
	outputFollowers[0] = outputFollowers[1] = 0.0;
	values = {};
	lastSent = {};
}

void LevelMeters::resetReported ()
{
	values = {};
	lastSent = {};
}

double LevelMeters::scale (double db)
{
	if (!(db >= kMinDb))
		db = kMinDb;
	if (db > 0.0)
		db = 0.0;
	return db * kInvRangeDb + 1.0;
}

void LevelMeters::feed (const double* inputLevels, const double* outputLevels,
                        int32_t numSamples) noexcept
{
	const double a0 = kFastPair.c0, a1 = kFastPair.c1;
	const double b0 = kSlowPair.c0, b1 = kSlowPair.c1;
	double inPeak = inputPeak, outPeak = outputPeak;
	double inFast = inputFollowers[0], inSlow = inputFollowers[1];
	double outFast = outputFollowers[0], outSlow = outputFollowers[1];
	// The over lamps light when a follower's level passes 0 dB, that is when the
	// follower passes 1.0: log10 is 0 at 1.0 exactly, negative below and positive
	// above, so the comparison decides as the logarithm would.
	double inHighest = 0.0, outHighest = 0.0;

	int32_t i = 0;
	while (i < numSamples)
	{
		// The samples up to and including the next clearing of the peaks.
		int32_t run = holdLength - holdCounter + 1;
		if (run < 1)
			run = 1;
		if (run > numSamples - i)
			run = numSamples - i;
		const double* in = inputLevels + i;
		const double* out = outputLevels + i;
		for (int32_t k = 0; k < run; ++k)
		{
			inPeak = larger (inPeak, in[k]);
			outPeak = larger (outPeak, out[k]);
			inFast = a1 * inFast + a0 * inPeak;
			inSlow = b1 * inSlow + b0 * inPeak;
			outFast = a1 * outFast + a0 * outPeak;
			outSlow = b1 * outSlow + b0 * outPeak;
			inHighest = larger (inHighest, larger (inFast, inSlow));
			outHighest = larger (outHighest, larger (outFast, outSlow));
		}
		holdCounter += run;
		if (holdCounter > holdLength)
		{
			holdCounter = 0;
			inPeak = 0.0;
			outPeak = 0.0;
		}
		i += run;
	}

	inputPeak = inPeak;
	outputPeak = outPeak;
	inputFollowers[0] = inFast;
	inputFollowers[1] = inSlow;
	outputFollowers[0] = outFast;
	outputFollowers[1] = outSlow;
	values.overIn = values.overIn || inHighest > 1.0;
	values.overOut = values.overOut || outHighest > 1.0;
}

void LevelMeters::endBlock (bool limiting) noexcept
{
	values.above = limiting;
	values.vuIn = scale (20.0 * std::log10 (larger (inputFollowers[0], inputFollowers[1])));
	values.vuOut = scale (20.0 * std::log10 (larger (outputFollowers[0], outputFollowers[1])));
}

} // namespace kv
