// The host's two threads at once, as the VST 3 threading rules allow: the
// main thread restores and saves the processor's state (and hands it to the
// controller) while the audio thread runs blocks with parameter changes.
// Each stored setting must travel whole: every field that getState reports
// is a value that one of the threads wrote, never a mixture of two. Run
// under ThreadSanitizer, no data race may be reported.
//
// KV_STRESS_BLOCKS sets the audio thread's block count (default 20000).
#include "plugfixture.h"
#include "plugparamids.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int32 kMaxBlock = 512;

long blocksToRun ()
{
	if (const char* env = std::getenv ("KV_STRESS_BLOCKS"))
	{
		const long n = std::atol (env);
		if (n > 0)
			return n;
	}
	return 20000;
}

// What the main thread restores: four records whose fields differ from each other and
// from every value that the audio thread sends.
StateRecord restoredState (int index)
{
	static const StateRecord records[] = {
	    {0, 0.11, 0.81, 0.41, 0, 0, 0},
	    {0, 0.12, 0.82, 0.42, 1, 1, 0},
	    {7, 0.13, 0.83, 0.43, 5, 2, 0}, // out-of-range knee and a flag of 2: stored as read
	    {0, 0.14, 0.84, 0.44, 1, 0, 1}, // bypass: the frame's copy path runs now and then
	};
	return records[index & 3];
}

// What the audio thread sends, per parameter.
constexpr double kSentRelease[] = {0.21, 0.22, 0.23};
constexpr double kSentCeiling[] = {0.71, 0.72, 0.73};
constexpr double kSentGain[] = {0.51, 0.52, 0.53};
constexpr double kSentKnee[] = {0.0, 1.0, 0.7}; // truncated: 0, 1, 0
constexpr double kSentSwitch[] = {0.0, 1.0, 0.6};

template <size_t N>
bool oneOf (double v, const double (&sent)[N], double restored0, double restored1, double restored2,
            double restored3)
{
	// Bit for bit: a torn double is a value that nobody wrote.
	for (double s : sent)
		if (std::memcmp (&v, &s, sizeof v) == 0)
			return true;
	for (double r : {restored0, restored1, restored2, restored3, 0.5})
		if (std::memcmp (&v, &r, sizeof v) == 0)
			return true;
	return false;
}

/** Whether every field of a record read back is one that some thread wrote whole. */
bool eachFieldWhole (const StateRecord& s)
{
	const StateRecord r[4] = {restoredState (0), restoredState (1), restoredState (2), restoredState (3)};
	return s.header == 0 &&
	       oneOf (s.release, kSentRelease, r[0].release, r[1].release, r[2].release, r[3].release) &&
	       oneOf (s.peakCeiling, kSentCeiling, r[0].peakCeiling, r[1].peakCeiling, r[2].peakCeiling,
	              r[3].peakCeiling) &&
	       oneOf (s.gain, kSentGain, r[0].gain, r[1].gain, r[2].gain, r[3].gain) &&
	       (s.softKnee == 0 || s.softKnee == 1 || s.softKnee == 5) && (s.lookAhead == 0 || s.lookAhead == 1) &&
	       (s.bypass == 0 || s.bypass == 1);
}

struct AudioTally
{
	long blocks {0};
	long samples {0};
	long nonFinite {0};
	long outOfRangeMeters {0};
};

/** The audio thread's loop: blocks of 1..kMaxBlock samples, each with parameter changes
    for two or three of the six stored settings, and the output checked for finite values. */
AudioTally runAudio (IAudioProcessor* processor, kvhost::ProcessBuffers& buffers, long blocks)
{
	AudioTally tally;
	kvhost::ParameterChanges in (8, 4);
	kvhost::ParameterChanges out (8, 4);
	// A small generator of its own: the audio thread may use no shared one.
	std::uint32_t seed = 12345;
	auto next = [&seed] {
		seed = seed * 1664525u + 1013904223u;
		return seed >> 8;
	};
	for (long b = 0; b < blocks; ++b)
	{
		in.clear ();
		out.clear ();
		const std::uint32_t pick = next ();
		in.add (kReleaseId, kSentRelease[pick % 3], int32 (pick % 7));
		in.add (kGainId, kSentGain[(pick >> 3) % 3]);
		if (pick & 0x40)
			in.add (kPeakCeilingId, kSentCeiling[(pick >> 7) % 3]);
		if (pick & 0x400)
			in.add (kSoftKneeId, kSentKnee[(pick >> 11) % 3]);
		if (pick & 0x2000)
			in.add (kLookAheadId, kSentSwitch[(pick >> 14) % 3]);
		if ((pick & 0x1F0000) == 0)
			in.add (kBypassId, kSentSwitch[(pick >> 21) % 3]);
		const int32 n = 1 + int32 (next () % kMaxBlock);
		buffers.setParameterChanges (&in, &out);
		processor->process (buffers.prepare (n));

		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < n; ++i)
				if (!std::isfinite (buffers.sample (kOutput, 0, ch, i)))
					++tally.nonFinite;
		for (int32 q = 0; q < out.count (); ++q)
		{
			kvhost::ParamValueQueue* queue = out.queueAt (q);
			for (int32 p = 0; p < queue->getPointCount (); ++p)
				if (!(queue->valueAt (p) >= 0.0 && queue->valueAt (p) <= 1.0))
					++tally.outOfRangeMeters;
		}
		++tally.blocks;
		tally.samples += n;
	}
	return tally;
}

class ThreadStress : public ::testing::TestWithParam<int32>
{
};

TEST_P (ThreadStress, StateSwapsWhileProcessing)
{
	const int32 sampleSize = GetParam ();
	auto plugin = createPlugin ();
	ASSERT_TRUE (plugin);
	ASSERT_TRUE (plugin->processor ());
	ASSERT_TRUE (plugin->controller ()) << plugin->controllerNote ();
	SpeakerArrangement stereoIn = SpeakerArr::kStereo, stereoOut = SpeakerArr::kStereo;
	ASSERT_EQ (plugin->processor ()->setBusArrangements (&stereoIn, 1, &stereoOut, 1), kResultTrue);
	ProcessSetup setup {kRealtime, sampleSize, kMaxBlock, 48000.0};
	ASSERT_EQ (plugin->processor ()->setupProcessing (setup), kResultOk);
	ASSERT_EQ (plugin->setActive (true), kResultOk);
	plugin->setProcessing (true);

	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = sampleSize;
	layout.maxSamples = kMaxBlock;
	kvhost::ProcessBuffers buffers (layout);
	fillInputs (buffers, 0, 2.0); // loud: the limiter works all the time

	const long blocks = blocksToRun ();
	std::atomic<bool> started {false};
	std::atomic<bool> finished {false};
	AudioTally audio;
	IAudioProcessor* processor = plugin->processor ();
	std::thread audioThread ([&] {
		started.store (true);
		audio = runAudio (processor, buffers, blocks);
		finished.store (true);
	});

	// The main thread: restore, save, hand the state to the controller, as long as the
	// audio thread runs.
	long restores = 0, saves = 0, transfers = 0, refusedSaves = 0, tornRecords = 0;
	StateRecord firstTorn;
	IComponent* component = plugin->component ();
	while (!started.load ())
		std::this_thread::yield ();
	const auto begin = std::chrono::steady_clock::now ();
	do
	{
		kvhost::ByteStream restore (encodeState (restoredState (int (restores))));
		EXPECT_EQ (component->setState (&restore), kResultOk);
		++restores;

		kvhost::ByteStream save;
		if (component->getState (&save) != kResultOk || save.bytes ().size () != kStateSize)
			++refusedSaves;
		else if (!eachFieldWhole (decodeState (save.bytes ())))
		{
			if (tornRecords++ == 0)
				firstTorn = decodeState (save.bytes ());
		}
		++saves;

		if (restores % 16 == 0)
		{
			EXPECT_EQ (plugin->transferState (), kResultOk);
			++transfers;
		}
	} while (!finished.load ());
	audioThread.join ();
	const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - begin).count ();

	std::printf ("stress (%s-bit): %ld blocks processed (%ld samples), %ld state swaps (setState), "
	             "%ld getState, %ld handed to the controller, in %.2f s\n",
	             sampleSize == kSample64 ? "64" : "32", audio.blocks, audio.samples, restores, saves, transfers,
	             seconds);
	EXPECT_EQ (audio.blocks, blocks);
	EXPECT_GT (restores, 1) << "the two threads did not overlap";
	EXPECT_EQ (refusedSaves, 0);
	EXPECT_EQ (tornRecords, 0) << "first: " << toHex (encodeState (firstTorn));
	EXPECT_EQ (audio.nonFinite, 0);
	EXPECT_EQ (audio.outOfRangeMeters, 0);
	EXPECT_EQ (buffers.guardReport (), "");
}

INSTANTIATE_TEST_SUITE_P (SampleSizes, ThreadStress, ::testing::Values (int32 (kSample32), int32 (kSample64)),
                          [] (const auto& info) { return info.param == kSample64 ? "Sample64" : "Sample32"; });

} // namespace
} // namespace kvtest
