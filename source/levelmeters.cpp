#include "levelmeters.h"

#include <algorithm>

namespace kv {

void LevelMeters::initialize ()
{
	holdCounter = 0;
	input = {};
	output = {};
	values = {};
	lastSent = {};
}

void LevelMeters::resetReported ()
{
	values = {};
	lastSent = {};
}

double LevelMeters::scale (double db, bool& over)
{
	if (!(db >= kMinDb))
		db = kMinDb;
	if (db > 0.0)
	{
		over = true;
		db = 0.0;
	}
	return db * kInvRangeDb + 1.0;
}

double LevelMeters::Follower::feed (double level)
{
	// A non-finite level would hold the followers at infinity for good: it counts as silence.
	if (level > peak && level <= DBL_MAX)
		peak = level;
	fast = kFastPair.c1 * fast + kFastPair.c0 * peak;
	slow = kSlowPair.c1 * slow + kSlowPair.c0 * peak;
	return 20.0 * std::log10 (std::max (fast, slow));
}

void LevelMeters::step (double xL, double xR, double yL, double yR, bool limiting)
{
	const double inDb = input.feed (std::max (std::fabs (xL), std::fabs (xR)));
	bool overIn = false;
	const double vuIn = scale (inDb, overIn);
	values.overIn = values.overIn || overIn;
	values.above = limiting;
	values.vuIn = vuIn;

	const double outDb = output.feed (std::max (std::fabs (yL), std::fabs (yR)));
	bool overOut = false;
	const double vuOut = scale (outDb, overOut);
	values.overOut = values.overOut || overOut;
	values.vuOut = vuOut;

	if (++holdCounter > holdLength)
	{
		holdCounter = 0;
		input.peak = 0.0;
		output.peak = 0.0;
	}
}

} // namespace kv
