// What a render measures besides the audio that it writes: the analysis of
// the output against the input, and the loudness meters of either side. When a
// core is spare it all runs on a thread of its own, fed through a ring of
// blocks: the render loop copies a block over and goes on, waiting only while
// the thread is the ring's length behind, and wakes the thread only when it
// has a batch of blocks to work on. Otherwise it runs in the render loop. Either
// way add () neither allocates nor takes a lock (atomics, and futex waits when
// a side must wait), so a render loop stays real-time safe.
#pragma once

#include "analysis.h"
#include "loudness.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace kvrender {

class Measuring
{
public:
	/** Each of the three may be null (not measured). 'maxFrames': the most that add () is given
	    at once; 'aside': on a thread of its own. */
	Measuring (Analysis* analysis, LoudnessMeter* inputMeter, LoudnessMeter* outputMeter, int channels,
	           std::int64_t maxFrames, bool aside);
	/** Stops the thread; what was not measured yet is dropped. */
	~Measuring ();
	Measuring (const Measuring&) = delete;
	Measuring& operator= (const Measuring&) = delete;

	/** Interleaved frames that belong together: the input aligned with the output, the output as
	    the plug-in gave it (for the analysis) and as written (for the meter; null: the same). A
	    pointer may be null where its measurement is not made. One thread adds. */
	void add (const double* input, const double* output, const double* written, std::int64_t frames);
	/** Waits until everything added is measured. */
	void finish ();

private:
	void measure (const double* input, const double* output, const double* written, std::int64_t frames);
	void run ();
	double* slot (std::uint64_t index, int part);

	Analysis* analysis;
	LoudnessMeter* inputMeter;
	LoudnessMeter* outputMeter;
	int numChannels;
	std::int64_t slotFrames;
	std::uint64_t slots {0};
	std::vector<double> ring;                // per slot: input, output, output as written
	std::vector<std::int64_t> frameCounts;   // per slot; negative: no output as written
	std::atomic<std::uint64_t> written {0};  // slots filled, ever
	std::atomic<std::uint64_t> consumed {0}; // slots measured, ever
	// Bumped after every change of 'written' / 'consumed', for the other side to wait on.
	std::atomic<std::uint32_t> dataSignal {0};
	std::atomic<std::uint32_t> spaceSignal {0};
	// Set by a side before it sleeps, so that the other makes the system call to wake it only then.
	std::atomic<bool> measurerAsleep {false};
	std::atomic<bool> feederAsleep {false};
	std::atomic<bool> closing {false};
	std::atomic<bool> stopNow {false};
	std::thread worker;
	bool finished {false};
};

} // namespace kvrender
