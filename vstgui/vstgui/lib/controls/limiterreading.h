// What a limiter's reported values say, in dB: its input and output meters, its gain, its
// ceiling and its bypass, and from them the gain reduction.
#pragma once

#include <algorithm>

namespace VSTGUI {

/** The dB that a tag's normalized values 0 and 1 stand for (in between: in proportion). */
struct DbRange
{
	double atZero {0.};
	double atOne {0.};

	double toDb (double normalized) const { return atZero + normalized * (atOne - atZero); }
};

struct LimiterReading
{
	double inputDb {0.};   // the input meter (before the gain)
	double outputDb {0.};  // the output meter
	double gainDb {0.};
	double ceilingDb {0.};
	bool inputAtFloor {true};  // the meter shows its lowest level: the signal may be lower still
	bool outputAtFloor {true};
	bool bypassed {false};

	/** The level that the limiter works on: input + gain. */
	double driveDb () const { return inputDb + gainDb; }

	/** Input + gain - output, never below 0. Zero while bypassed and while the input meter sits
	    at its floor: the input is then somewhere below what the meter shows, and the
	    difference would claim a reduction that no one made (with both meters there, and with a
	    gain that lifts a signal below the floor). Both meters share their ballistics, so the
	    reduction follows them too. */
	double reductionDb () const
	{
		if (bypassed || inputAtFloor)
			return 0.;
		return std::max (0., driveDb () - outputDb);
	}
};

} // namespace VSTGUI
