// Input and output level meters and the over/limiting lamps. Levels are
// peak-held, smoothed by a fast and a slow follower and shown on a 0..1
// scale of -60..0 dB. The limiter feeds the meters a run of samples at a
// time; the reported values are sent only when they change.
#pragma once

#include "smoothing.h"

#include <cstdint>

namespace kv {

/** The five values reported to the host, in the order they are sent. */
struct MeterValues
{
	double vuIn {0.0};
	double vuOut {0.0};
	bool overIn {false};
	bool overOut {false};
	bool above {false};
};

class LevelMeters
{
public:
	static constexpr double kHoldTimeMs = 30.0;
	// The followers' pairs are fixed at their 44.1 kHz values, at every rate.
	static constexpr CoefPair kFastPair {0.0009972348568008105, 0.9990027651431992};
	static constexpr CoefPair kSlowPair {9.97682654459986e-05, 0.999900231734554};
	static constexpr double kMinDb = -60.0;
	static constexpr double kInvRangeDb = 0.016666666666666666; // 1 / 60
	// Followers at or below kBottomLevel lie more than 60 dB under full scale (20 log10
	// gives -60.0087 dB): the meter shows its bottom without the logarithm, as it shows
	// its top for followers at or above 1.0.
	static constexpr double kBottomLevel = 0.000999;

	/** Zeroes the running state and the reported values. */
	void initialize ();
	/** Computes the hold length for the rate of this activation. */
	void activate (double sampleRate) { holdLength = timeToSamples (kHoldTimeMs, sampleRate); }
	/** Activation and deactivation: values and their last-sent copies to zero. */
	void resetReported ();
	/** A block that does not reach the limiter: the values drop at once. */
	void clearValues () { values = {}; }

	/** Before a processed block's first sample. */
	void beginBlock () { values = {}; }
	/** After a processed block's last sample: the positions of that sample, and the
	    limiter's flag of that sample. */
	void endBlock (bool limiting) noexcept;

	/** Calls send (index 0..4, value) for each value that differs from its last-sent
	    copy, then makes every last-sent copy equal to its value. */
	template <typename Send>
	void sendChanges (Send&& send);

	const MeterValues& getValues () const { return values; }
	int32_t getHoldLength () const { return holdLength; }

	/** The meter scale: a level in dB, clamped to -60..0, as 0..1. */
	static double scale (double db);
	/** The meter value of a follower: its level in dB on the meter scale. */
	static double show (double follower);

private:
	// The per-sample step runs inside the limiter's loop, on this state.
	friend class LimiterEngine;

	int32_t holdLength {0};
	int32_t holdCounter {0};
	double inputPeak {0.0};
	double outputPeak {0.0};
	// {fast, slow} of the input and of the output
	double inputFollowers[2] {0.0, 0.0};
	double outputFollowers[2] {0.0, 0.0};
	MeterValues values;
	MeterValues lastSent;
};

template <typename Send>
void LevelMeters::sendChanges (Send&& send)
{
	const double now[5] = {values.vuIn, values.vuOut, values.overIn ? 1.0 : 0.0,
	                       values.overOut ? 1.0 : 0.0, values.above ? 1.0 : 0.0};
	const double before[5] = {lastSent.vuIn, lastSent.vuOut, lastSent.overIn ? 1.0 : 0.0,
	                          lastSent.overOut ? 1.0 : 0.0, lastSent.above ? 1.0 : 0.0};
	for (int i = 0; i < 5; ++i)
		if (now[i] != before[i])
			send (i, now[i]);
	lastSent = values;
}

} // namespace kv
