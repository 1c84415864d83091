// Loudness and true peak as EBU R 128 / ITU-R BS.1770 define them: integrated
// loudness, loudness range, the largest short-term and momentary loudness,
// the true peak, and the short-term loudness every 100 ms for the plot. The
// filters are our own (bs1770.h); everything else is worked out from the
// K-weighted energy of every 100 ms, kept as it is measured, with the gating
// and the windows that libebur128 (the reference the tests hold this to) uses.
// A MeterFeed measures on a thread of its own when a core is spare, so that a
// render pays only for copying its frames over.
#pragma once

#include "bs1770.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace kvrender {

struct LoudnessFigures
{
	double integrated {-INFINITY};   // LUFS; -inf: nothing above the gate
	double range {0.0};              // LU
	double maxShortTerm {-INFINITY}; // LUFS, largest of the 3 s windows (every 100 ms)
	double maxMomentary {-INFINITY}; // LUFS, largest of the 400 ms windows (every 100 ms)
	double truePeak {0.0};           // linear, the larger channel's (4x oversampled below 96 kHz)
};

/** Linear level to dB; -inf for 0 (dBTP for a true peak). */
double levelDb (double level);

/** The figures of the same signal 'gainDb' louder: loudness is a mean square, and it and the
    true peak scale with the signal. */
LoudnessFigures withGain (const LoudnessFigures& figures, double gainDb);

class LoudnessMeter
{
public:
	/** Mono and stereo; a mono file counts as one channel (not as dual mono). Room for the
	    figures of 'expectedFrames' frames is made here, so that add () allocates nothing. */
	LoudnessMeter (int channels, double sampleRate, std::int64_t expectedFrames = 0);

	/** Interleaved frames. */
	void add (const double* interleaved, std::int64_t frames);
	LoudnessFigures figures () const;
	/** Short-term loudness (LUFS, -inf in silence) at the end of every whole 100 ms. */
	std::vector<float> shortTerm () const;
	/** Seconds between two values of shortTerm (). */
	double step () const;

private:
	bs1770::KWeighting weighting;
	bs1770::TruePeakMeter peakMeter;
	int numChannels;
	double rate;
	std::int64_t stepFrames;
	std::int64_t inStep {0};
	double squares[2] {};
	// The mean square (channels summed, K-weighted) of every whole step of 100 ms so far.
	std::vector<double> steps;
};

/** A LoudnessMeter fed by a render loop. Aside, it runs on a thread of its own, fed through
    a ring of frames: add () copies and returns, waiting only while the meter is a ring's
    length behind, and wakes the thread only when it has a batch of frames to work on. Else it
    measures in add () itself. add () neither allocates nor takes a lock (atomics, and futex
    waits when it must wait), so a render loop stays real-time safe. One thread adds. */
class MeterFeed
{
public:
	MeterFeed (int channels, double sampleRate, std::int64_t expectedFrames, bool aside);
	/** Stops the thread; what was not measured yet is dropped. */
	~MeterFeed ();
	MeterFeed (const MeterFeed&) = delete;
	MeterFeed& operator= (const MeterFeed&) = delete;

	void add (const double* interleaved, std::int64_t frames);
	/** Waits until everything added is measured. */
	const LoudnessMeter& finish ();

private:
	void run ();
	/** Frames that the meter waits for before it wakes up to measure them. */
	std::uint64_t batch () const;

	LoudnessMeter meter;
	int numChannels;
	std::vector<double> ring;
	std::uint64_t capacity {0}; // frames, a power of two
	std::atomic<std::uint64_t> written {0};
	std::atomic<std::uint64_t> consumed {0};
	// Bumped after every change of 'written' / 'consumed', for the other side to wait on.
	std::atomic<std::uint32_t> dataSignal {0};
	std::atomic<std::uint32_t> spaceSignal {0};
	// Set by a side before it sleeps, so that the other makes the system call to wake it only then.
	std::atomic<bool> meterAsleep {false};
	std::atomic<bool> feederAsleep {false};
	std::atomic<bool> closing {false};
	std::atomic<bool> stopNow {false};
	std::thread worker;
	bool finished {false};
};

} // namespace kvrender
