// One progress bar on standard error for all the renders of a run, drawn only
// when standard error is a terminal. Each render reports its frames through a
// Progress (atomics only: render loops may call it every block); the main
// thread draws the board now and then.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kvrender {

class ProgressBoard;

/** What one render reports: the pass it is in and the frames done of it. */
class Progress
{
public:
	/** Reports to nobody. */
	Progress () = default;
	Progress (ProgressBoard& board, int job) : board (&board), job (job) {}

	/** Pass 0 is a measuring read of the input; 1, 2, ... render passes of 'frames' frames
	    at 'sampleRate'. */
	void startPass (int pass, std::int64_t frames, double sampleRate);
	void update (std::int64_t done);
	/** The render is over (done or failed). */
	void finish ();

private:
	ProgressBoard* board {nullptr};
	int job {0};
};

class ProgressBoard
{
public:
	/** 'enabled' false or a stream that is not a terminal: draws nothing. */
	ProgressBoard (bool enabled, int jobs, std::FILE* stream = stderr);
	~ProgressBoard ();
	ProgressBoard (const ProgressBoard&) = delete;
	ProgressBoard& operator= (const ProgressBoard&) = delete;

	bool isShown () const { return shown; }
	/** Redraws when what it shows has changed. Main thread. */
	void draw ();
	/** Clears the line (before other text is printed). */
	void clear ();

private:
	friend class Progress;
	struct Slot
	{
		std::atomic<std::int64_t> total {0};
		std::atomic<std::int64_t> done {0};
		std::atomic<int> pass {-1}; // -1: not started
		std::atomic<double> rate {0.0};
		std::atomic<bool> finished {false};
	};

	std::FILE* out;
	bool shown;
	int numJobs;
	std::unique_ptr<Slot[]> slots;
	std::unique_ptr<double[]> shownFraction; // of each job in a batch: the bar never goes back
	std::string lastText;
	bool drawn {false};
};

} // namespace kvrender
