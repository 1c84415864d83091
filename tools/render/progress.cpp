/*
 * Spreads each render's progress over its passes and draws one bar for all renders. Progress keeps
 * its pass bookkeeping on the render's own thread and publishes into its board Slot through
 * relaxed atomics. ProgressBoard::draw, on the main thread, sums the slots, keeps each job's shown
 * fraction from shrinking, and rewrites the line only when its text changes. update moves the
 * fraction only after startPass has given the pass a length.
 */
#include "progress.h"

#include <algorithm>
#include <unistd.h>

namespace kvrender {

namespace {
constexpr int kBarWidth = 40;
}

void Progress::expect (int passes, bool more)
{
	expected = std::max (1, passes);
	open = more;
}

void Progress::startPass (int pass, std::int64_t frames, double sampleRate)
{
	if (!board)
		return;
	// Each pass after the first begins where the last one's share ended, with one pass fewer
	// expected. With expect (2) the shares are 0.5 and 0.5. With expect (1, true) they are 0.5,
	// then 0.25, then 0.125, so the bar nears the end but does not reach it before finish.
	if (started)
	{
		start += share;
		expected = std::max (expected - 1, 0);
	}
	started = true;
	share = (1.0 - start) / (open && expected <= 1 ? 2 : std::max (expected, 1));
	passFrames = frames;
	auto& slot = board->slots[job];
	slot.done.store (0, std::memory_order_relaxed);
	slot.fraction.store (start, std::memory_order_relaxed);
	slot.rate.store (sampleRate, std::memory_order_relaxed);
	slot.total.store (frames, std::memory_order_relaxed);
	slot.pass.store (pass, std::memory_order_relaxed);
}

void Progress::update (std::int64_t done)
{
	if (!board)
		return;
	auto& slot = board->slots[job];
	slot.done.store (done, std::memory_order_relaxed);
	if (passFrames > 0)
		slot.fraction.store (start + share * static_cast<double> (std::clamp<std::int64_t> (done, 0, passFrames)) /
		                                 static_cast<double> (passFrames),
		                     std::memory_order_relaxed);
}

void Progress::finish ()
{
	if (board)
		board->slots[job].finished.store (true, std::memory_order_relaxed);
}

// The slot and fraction arrays get at least one entry, so draw may read slots[0]; the fractions
// start zeroed.
ProgressBoard::ProgressBoard (bool enabled, int jobs, std::FILE* stream)
: out (stream), shown (enabled && jobs > 0 && ::isatty (::fileno (stream))), numJobs (jobs),
  slots (new Slot[static_cast<size_t> (std::max (jobs, 1))]),
  shownFraction (new double[static_cast<size_t> (std::max (jobs, 1))] ())
{
}

ProgressBoard::~ProgressBoard () { clear (); }

void ProgressBoard::draw ()
{
	if (!shown)
		return;
	double fraction = 0.0;
	int finished = 0;
	for (int i = 0; i < numJobs; ++i)
	{
		const Slot& s = slots[i];
		if (s.finished.load (std::memory_order_relaxed))
		{
			fraction += 1.0;
			++finished;
			continue;
		}
		// A finished job counts as whole; any other shows the largest fraction seen for it so far.
		fraction += shownFraction[i] = std::max (shownFraction[i], s.fraction.load (std::memory_order_relaxed));
	}
	const int permille = static_cast<int> (1000.0 * fraction / numJobs);

	char detail[128];
	const Slot& first = slots[0];
	const double rate = first.rate.load (std::memory_order_relaxed);
	const int pass = first.pass.load (std::memory_order_relaxed);
	if (numJobs > 1)
		std::snprintf (detail, sizeof (detail), "%d of %d files done", finished, numJobs);
	else if (pass == 0)
		std::snprintf (detail, sizeof (detail), "measuring the input");
	else if (rate > 0.0)
	{
		const int n = std::snprintf (detail, sizeof (detail), "%.1f of %.1f s",
		                             static_cast<double> (first.done.load (std::memory_order_relaxed)) / rate,
		                             static_cast<double> (first.total.load (std::memory_order_relaxed)) / rate);
		if (pass > 1 && n > 0 && static_cast<size_t> (n) < sizeof (detail))
			std::snprintf (detail + n, sizeof (detail) - static_cast<size_t> (n), ", pass %d", pass);
	}
	else
		detail[0] = '\0';

	char bar[kBarWidth + 1];
	// For example, 537 permille fills 21 of the 40 places.
	const int filled = std::clamp (permille, 0, 1000) * kBarWidth / 1000;
	for (int i = 0; i < kBarWidth; ++i)
		bar[i] = i < filled ? '#' : '-';
	bar[kBarWidth] = '\0';
	char line[256];
	std::snprintf (line, sizeof (line), "[%s] %5.1f %%  %s", bar, permille / 10.0, detail);
	if (drawn && lastText == line)
		return;
	lastText = line;
	// \r returns to the start of the line, and ESC [K erases whatever an older, longer line left
	// behind.
	std::fprintf (out, "\r%s\033[K", line);
	std::fflush (out);
	drawn = true;
}

void ProgressBoard::clear ()
{
	if (!drawn)
		return;
	std::fprintf (out, "\r\033[K");
	std::fflush (out);
	drawn = false;
	// Emptying lastText makes the next draw print even an unchanged line.
	lastText.clear ();
}

} // namespace kvrender
