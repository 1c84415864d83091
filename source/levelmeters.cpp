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

double LevelMeters::show (double follower)
{
	// log10 is 0 at 1.0 and positive above: 0 dB or more, the top of the scale.
	if (follower >= 1.0)
		return scale (0.0);
	// Also 0 (log10 gives minus infinity) and NaN (log10 gives NaN): the bottom.
	if (!(follower > kBottomLevel))
		return scale (kMinDb);
	return scale (20.0 * std::log10 (follower));
}

void LevelMeters::endBlock (bool limiting) noexcept
{
	values.above = limiting;
	values.vuIn = show (larger (inputFollowers[0], inputFollowers[1]));
	values.vuOut = show (larger (outputFollowers[0], outputFollowers[1]));
}

} // namespace kv
