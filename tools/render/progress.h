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

	/** How many passes the render expects to make from now on (1 unless said), and whether
	    more may come ('open'). The bar gives each pass an equal share of what is left, so that
	    it moves on through every pass and never goes back; when more may come, the last pass
	    expected and every one after it take half of what is left. */
	void expect (int passes, bool open = false);
	/** Pass 0 is a measuring read of the input; 1, 2, ... render passes of 'frames' frames
	    at 'sampleRate'. */
	void startPass (int pass, std::int64_t frames, double sampleRate);
	void update (std::int64_t done);
	/** The render is over (done or failed). */
	void finish ();

private:
	ProgressBoard* board {nullptr};
	int job {0};
	int expected {1};
	bool open {false};
	bool started {false};
	double start {0.0}; // of the whole render: done before this pass, and this pass's share
	double share {0.0};
	std::int64_t passFrames {0};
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
		std::atomic<double> fraction {0.0}; // of the whole render, passes to come included
		std::atomic<bool> finished {false};
	};

	std::FILE* out;
	bool shown;
	int numJobs;
	std::unique_ptr<Slot[]> slots;
	std::unique_ptr<double[]> shownFraction; // of each job: the bar never goes back
	std::string lastText;
	bool drawn {false};
};

} // namespace kvrender
