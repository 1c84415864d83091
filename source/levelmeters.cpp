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

void LevelMeters::endBlock (bool limiting) noexcept
{
	values.above = limiting;
	values.vuIn = scale (20.0 * std::log10 (larger (inputFollowers[0], inputFollowers[1])));
	values.vuOut = scale (20.0 * std::log10 (larger (outputFollowers[0], outputFollowers[1])));
}

} // namespace kv
