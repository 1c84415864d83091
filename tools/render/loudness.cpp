#include "loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <linux/futex.h>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvrender {

namespace {

static_assert (sizeof (std::atomic<std::uint32_t>) == sizeof (std::uint32_t) &&
                   std::atomic<std::uint32_t>::is_always_lock_free,
               "the futex waits on the atomic's own word");

// Waiting through the kernel's futex directly: no mutex on either side.
void waitWhileEqual (std::atomic<std::uint32_t>& word, std::uint32_t seen)
{
	if (word.load (std::memory_order_acquire) != seen)
		return;
	::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void bumpAndWake (std::atomic<std::uint32_t>& word)
{
	word.fetch_add (1, std::memory_order_release);
	::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

std::uint64_t powerOfTwoAtLeast (std::uint64_t n)
{
	std::uint64_t p = 1;
	while (p < n)
		p <<= 1;
	return p;
}

// BS.1770: loudness = -0.691 + 10 log10 (the channel-weighted mean square of the K-filtered signal).
constexpr double kLoudnessOffset = 0.691;
double loudnessOf (double energy) { return energy > 0.0 ? 10.0 * std::log10 (energy) - kLoudnessOffset : -INFINITY; }

} // namespace

double levelDb (double level) { return level > 0.0 ? 20.0 * std::log10 (level) : -INFINITY; }

LoudnessMeter::LoudnessMeter (int channels, double sampleRate, Scope scope, std::int64_t expectedFrames)
: numChannels (channels), measured (scope), rate (sampleRate)
{
	// Every gating block kept as measured (not in libebur128's histogram of 0.01 LU steps), so
	// that the figures are the ones any BS.1770 meter reads from the file.
	int mode = EBUR128_MODE_I;
	if (scope == Scope::kFull)
		mode |= EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_M | EBUR128_MODE_TRUE_PEAK;
	const auto hz = static_cast<unsigned long> (std::lround (sampleRate));
	state = ebur128_init (static_cast<unsigned> (channels), hz, mode);
	if (!state)
		throw std::bad_alloc ();
	// libebur128's own 100 ms, so that the steps fall on its gating blocks' boundaries.
	stepFrames = static_cast<std::int64_t> ((hz + 5) / 10);
	if (scope == Scope::kFull && expectedFrames > 0)
		series.reserve (static_cast<size_t> (expectedFrames / std::max<std::int64_t> (1, stepFrames) + 2));
}

LoudnessMeter::~LoudnessMeter () { ebur128_destroy (&state); }

double LoudnessMeter::step () const { return static_cast<double> (stepFrames) / rate; }

void LoudnessMeter::add (const double* interleaved, std::int64_t frames)
{
	while (frames > 0)
	{
		const std::int64_t n = std::min (frames, stepFrames - inStep);
		ebur128_add_frames_double (state, interleaved, static_cast<size_t> (n));
		interleaved += n * numChannels;
		frames -= n;
		inStep += n;
		if (inStep == stepFrames)
		{
			inStep = 0;
			endOfStep ();
		}
	}
}

void LoudnessMeter::endOfStep ()
{
	if (measured != Scope::kFull)
		return;
	// libebur128's own momentary and short-term loudness sum 0.4 and 3 s of audio at every
	// call; the 100 ms it has just taken in, averaged over the windows' steps, are the same
	// figures for a fraction of the work.
	double lastStep = -INFINITY;
	ebur128_loudness_window (state, 100, &lastStep);
	newest = (newest + 1) % kShortTermSteps;
	stepEnergy[newest] = std::isfinite (lastStep) ? std::pow (10.0, (lastStep + kLoudnessOffset) / 10.0) : 0.0;
	double sum = 0.0;
	double momentarySum = 0.0;
	for (int i = 0; i < kShortTermSteps; ++i)
	{
		const int age = (newest - i + kShortTermSteps) % kShortTermSteps;
		sum += stepEnergy[age];
		if (i == kMomentarySteps - 1)
			momentarySum = sum;
	}
	const double momentary = loudnessOf (momentarySum / kMomentarySteps);
	const double shortTerm = loudnessOf (sum / kShortTermSteps);
	maxMomentary = std::max (maxMomentary, momentary);
	maxShort = std::max (maxShort, shortTerm);
	if (series.size () < series.capacity ())
		series.push_back (static_cast<float> (shortTerm));
}

LoudnessFigures LoudnessMeter::figures () const
{
	LoudnessFigures f;
	double value = 0.0;
	if (ebur128_loudness_global (state, &value) == EBUR128_SUCCESS)
		f.integrated = value;
	if (measured != Scope::kFull)
		return f;
	if (ebur128_loudness_range (state, &value) == EBUR128_SUCCESS && std::isfinite (value))
		f.range = value;
	f.maxShortTerm = maxShort;
	f.maxMomentary = maxMomentary;
	for (int c = 0; c < numChannels; ++c)
	{
		double peak = 0.0;
		if (ebur128_true_peak (state, static_cast<unsigned> (c), &peak) == EBUR128_SUCCESS)
			f.truePeak = std::max (f.truePeak, peak);
		if (ebur128_sample_peak (state, static_cast<unsigned> (c), &peak) == EBUR128_SUCCESS)
			f.truePeak = std::max (f.truePeak, peak);
	}
	return f;
}

BackgroundMeter::BackgroundMeter (int channels, double sampleRate, LoudnessMeter::Scope scope,
                                  std::int64_t expectedFrames)
: meter (channels, sampleRate, scope, expectedFrames), numChannels (channels),
  capacity (powerOfTwoAtLeast (static_cast<std::uint64_t> (std::max (1.0, sampleRate))))
{
	ring.resize (static_cast<size_t> (capacity) * static_cast<size_t> (channels));
	worker = std::thread ([this] { run (); });
}

BackgroundMeter::~BackgroundMeter ()
{
	if (worker.joinable ())
	{
		stopNow.store (true, std::memory_order_release);
		bumpAndWake (dataSignal);
		worker.join ();
	}
}

void BackgroundMeter::add (const double* interleaved, std::int64_t frames)
{
	std::uint64_t w = written.load (std::memory_order_relaxed);
	auto left = static_cast<std::uint64_t> (std::max<std::int64_t> (0, frames));
	const auto ch = static_cast<std::uint64_t> (numChannels);
	while (left > 0)
	{
		// Read before the test: a consumer that moves on in between changes it, so the wait
		// below returns at once.
		const std::uint32_t seen = spaceSignal.load (std::memory_order_acquire);
		const std::uint64_t room = capacity - (w - consumed.load (std::memory_order_acquire));
		if (room == 0)
		{
			waitWhileEqual (spaceSignal, seen);
			continue;
		}
		const std::uint64_t n = std::min (left, room);
		const std::uint64_t at = w & (capacity - 1);
		const std::uint64_t first = std::min (n, capacity - at);
		std::memcpy (ring.data () + at * ch, interleaved, first * ch * sizeof (double));
		if (n > first)
			std::memcpy (ring.data (), interleaved + first * ch, (n - first) * ch * sizeof (double));
		w += n;
		written.store (w, std::memory_order_release);
		bumpAndWake (dataSignal);
		interleaved += n * ch;
		left -= n;
	}
}

void BackgroundMeter::run ()
{
	std::uint64_t c = 0;
	const auto ch = static_cast<std::uint64_t> (numChannels);
	for (;;)
	{
		if (stopNow.load (std::memory_order_acquire))
			return;
		const std::uint32_t seen = dataSignal.load (std::memory_order_acquire);
		const std::uint64_t w = written.load (std::memory_order_acquire);
		if (w == c)
		{
			// Everything is added before 'closing' is set: once it is, 'written' is final.
			if (closing.load (std::memory_order_acquire) && written.load (std::memory_order_acquire) == c)
				return;
			waitWhileEqual (dataSignal, seen);
			continue;
		}
		const std::uint64_t at = c & (capacity - 1);
		const std::uint64_t n = std::min (w - c, capacity - at);
		meter.add (ring.data () + at * ch, static_cast<std::int64_t> (n));
		c += n;
		consumed.store (c, std::memory_order_release);
		bumpAndWake (spaceSignal);
	}
}

const LoudnessMeter& BackgroundMeter::finish ()
{
	if (!finished)
	{
		finished = true;
		closing.store (true, std::memory_order_release);
		bumpAndWake (dataSignal);
		worker.join ();
	}
	return meter;
}

} // namespace kvrender
