#include "measuring.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvrender {

namespace {

static_assert (sizeof (std::atomic<std::uint32_t>) == sizeof (std::uint32_t) &&
                   std::atomic<std::uint32_t>::is_always_lock_free,
               "the futex waits on the atomic's own word");

// Frames that the ring holds (in slots of up to a block each), and the share of them that the
// thread waits for before it wakes up to measure.
constexpr std::int64_t kRingFrames = 131072;
constexpr std::uint64_t kMinSlots = 4;
constexpr std::uint64_t kBatchDivisor = 2;

// Waiting through the kernel's futex directly: no mutex on either side. The flags and counters
// are sequentially consistent: a side that sets its flag and then finds the counter unchanged
// sleeps, and the other, which changes the counter before it reads the flag, then sees the flag
// and wakes it (or the counter has changed and the sleep returns at once).
void sleepUnlessChanged (std::atomic<std::uint32_t>& word, std::uint32_t seen, std::atomic<bool>& asleep)
{
	asleep.store (true);
	if (word.load () == seen)
		::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
	asleep.store (false);
}

void wake (std::atomic<std::uint32_t>& word)
{
	::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void bumpAndWake (std::atomic<std::uint32_t>& word)
{
	word.fetch_add (1);
	wake (word);
}

} // namespace

Measuring::Measuring (Analysis* a, LoudnessMeter* input, LoudnessMeter* output, int channels,
                      std::int64_t maxFrames, bool aside)
: analysis (a), inputMeter (input), outputMeter (output), numChannels (channels),
  slotFrames (std::max<std::int64_t> (1, maxFrames))
{
	if (!aside)
		return;
	slots = std::max<std::uint64_t> (kMinSlots, static_cast<std::uint64_t> (kRingFrames / slotFrames));
	ring.resize (static_cast<size_t> (slots * 3 * static_cast<std::uint64_t> (slotFrames * channels)));
	frameCounts.resize (static_cast<size_t> (slots));
	worker = std::thread ([this] { run (); });
}

Measuring::~Measuring ()
{
	if (worker.joinable ())
	{
		stopNow.store (true);
		bumpAndWake (dataSignal);
		worker.join ();
	}
}

double* Measuring::slot (std::uint64_t index, int part)
{
	const auto samples = static_cast<std::uint64_t> (slotFrames * numChannels);
	return ring.data () + ((index % slots) * 3 + static_cast<std::uint64_t> (part)) * samples;
}

void Measuring::measure (const double* input, const double* output, const double* asWritten, std::int64_t frames)
{
	if (analysis)
		analysis->addAligned (input, output, frames, numChannels);
	if (inputMeter)
		inputMeter->add (input, frames);
	if (outputMeter)
		outputMeter->add (asWritten ? asWritten : output, frames);
}

void Measuring::add (const double* input, const double* output, const double* asWritten, std::int64_t frames)
{
	if (!worker.joinable ())
	{
		measure (input, output, asWritten, frames);
		return;
	}
	const std::uint64_t w = written.load (std::memory_order_relaxed);
	for (;;)
	{
		// Read before the test: a thread that moves on in between changes it, so the wait below
		// returns at once.
		const std::uint32_t seen = spaceSignal.load ();
		if (w - consumed.load () < slots)
			break;
		sleepUnlessChanged (spaceSignal, seen, feederAsleep);
	}
	const auto samples = static_cast<size_t> (frames * numChannels);
	const double* parts[3] = {input, output, asWritten};
	for (int part = 0; part < 3; ++part)
		if (parts[part])
			std::memcpy (slot (w, part), parts[part], samples * sizeof (double));
	frameCounts[static_cast<size_t> (w % slots)] = asWritten ? frames : -frames;
	written.store (w + 1);
	dataSignal.fetch_add (1);
	if (measurerAsleep.load () && w + 1 - consumed.load () >= slots / kBatchDivisor)
		wake (dataSignal);
}

void Measuring::run ()
{
	std::uint64_t c = 0;
	for (;;)
	{
		if (stopNow.load ())
			return;
		const std::uint32_t seen = dataSignal.load ();
		const std::uint64_t w = written.load ();
		// Everything is added before 'closing' is set: once it is, 'written' is final.
		const bool closed = closing.load ();
		if (w == c && closed && written.load () == c)
			return;
		if (w - c < slots / kBatchDivisor && !closed)
		{
			sleepUnlessChanged (dataSignal, seen, measurerAsleep);
			continue;
		}
		for (; c < w; ++c)
		{
			const std::int64_t count = frameCounts[static_cast<size_t> (c % slots)];
			measure (slot (c, 0), slot (c, 1), count > 0 ? slot (c, 2) : nullptr, count > 0 ? count : -count);
			consumed.store (c + 1);
			spaceSignal.fetch_add (1);
			if (feederAsleep.load ())
				wake (spaceSignal);
		}
	}
}

void Measuring::finish ()
{
	if (!finished && worker.joinable ())
	{
		closing.store (true);
		bumpAndWake (dataSignal);
		worker.join ();
	}
	finished = true;
}

} // namespace kvrender
