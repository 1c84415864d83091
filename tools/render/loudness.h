// Loudness and true peak as EBU R 128 / ITU-R BS.1770 define them, measured
// with libebur128: integrated loudness, loudness range, the largest
// short-term and momentary loudness, the true peak, and the short-term
// loudness every 100 ms for the plot. A BackgroundMeter measures on a thread
// of its own, so that a render pays only for copying its frames over.
#pragma once

#include <ebur128.h>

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

class LoudnessMeter
{
public:
	enum class Scope
	{
		kIntegrated, // integrated loudness only (cheap: the gain search's first look)
		kFull
	};

	/** Mono and stereo; a mono file counts as one channel (not as dual mono). Throws
	    std::bad_alloc when libebur128 cannot set up. */
	LoudnessMeter (int channels, double sampleRate, Scope scope, std::int64_t expectedFrames = 0);
	~LoudnessMeter ();
	LoudnessMeter (const LoudnessMeter&) = delete;
	LoudnessMeter& operator= (const LoudnessMeter&) = delete;

	/** Interleaved frames. */
	void add (const double* interleaved, std::int64_t frames);
	LoudnessFigures figures () const;
	/** Short-term loudness (LUFS, -inf in silence) at the end of every whole 100 ms. */
	const std::vector<float>& shortTerm () const { return series; }
	/** Seconds between two values of shortTerm (). */
	double step () const;

private:
	void endOfStep ();

	ebur128_state* state {nullptr};
	int numChannels;
	Scope measured;
	std::int64_t stepFrames;
	std::int64_t inStep {0};
	double rate;
	double maxShort {-INFINITY};
	double maxMomentary {-INFINITY};
	std::vector<float> series;
	// The mean square (channel-weighted, K-filtered) of the last 30 steps of 100 ms, newest
	// at 'newest': momentary loudness is the mean of 4 of them, short-term of all 30.
	static constexpr int kShortTermSteps = 30;
	static constexpr int kMomentarySteps = 4;
	double stepEnergy[kShortTermSteps] {};
	int newest {0};
};

/** A LoudnessMeter on a thread of its own, fed through a ring of frames: add () copies and
    returns, waiting only while the meter is a ring's length behind. add () neither allocates
    nor takes a lock (atomics, and futex waits when it must wait), so a render loop stays as
    it was. One thread adds. */
class BackgroundMeter
{
public:
	BackgroundMeter (int channels, double sampleRate, LoudnessMeter::Scope scope, std::int64_t expectedFrames = 0);
	/** Stops the thread; what was not measured yet is dropped. */
	~BackgroundMeter ();
	BackgroundMeter (const BackgroundMeter&) = delete;
	BackgroundMeter& operator= (const BackgroundMeter&) = delete;

	void add (const double* interleaved, std::int64_t frames);
	/** Waits until everything added is measured. */
	const LoudnessMeter& finish ();

private:
	void run ();

	LoudnessMeter meter;
	int numChannels;
	std::vector<double> ring;
	std::uint64_t capacity; // frames, a power of two
	std::atomic<std::uint64_t> written {0};
	std::atomic<std::uint64_t> consumed {0};
	// Bumped after every change of 'written' / 'consumed', for the other side to wait on.
	std::atomic<std::uint32_t> dataSignal {0};
	std::atomic<std::uint32_t> spaceSignal {0};
	std::atomic<bool> closing {false};
	std::atomic<bool> stopNow {false};
	std::thread worker;
	bool finished {false};
};

} // namespace kvrender
