// The audio input as a host hands it over: blocks of 1 to 4096 samples in
// either sample size (also one that disagrees with the setup), in place or
// not, now and then other channel counts or silence flags, with parameter
// changes between blocks, and samples that are quiet, loud, enormous, tiny
// or not finite at all. Fails on a crash or sanitizer report, a write
// outside the host's buffers, a non-finite output once the delay line holds
// only finite input, a meter value outside 0..1, or an output above the
// ceiling (hard knee, settled glide: see CeilingWatch).
//
// Input format (fuzz/make_seeds.py writes seeds in it), little-endian:
//   u8 rate index; u8 flags: 1 setup in 64-bit, 2 block in the other sample size,
//   4 in place, 8 other channel counts (then u8 inputs % 7, u8 outputs % 7),
//   16 a small declared maximum (then u16); then blocks until the input ends:
//   u16 samples (1 + value % 4096); u8 queue count % 4, each: u8 parameter index % 6,
//   u8 points (1 + value % 3), each: u16 offset, value (see readValue); u8 block flags:
//   1 silence flags (bits 1-2 pick them), 8 new generators (each: u8 kind % 4, u8 level:
//   below 128 a level of the table, else a value; u8 step / 80; u32 noise seed). A raw
//   generator reads an f64 per sample.
#include "fuzzhost.h"

#include "kvhost/parameterchanges.h"
#include "kvhost/processbuffers.h"

using namespace kvfuzz;

namespace {

constexpr int32 kMaxBlock = 4096;
constexpr long kMaxSamplesPerInput = 24000; // keeps each input short: many inputs per second
constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0, 8000.0, 22050.0};
constexpr double kLevels[] = {0.0, 1e-30, 1e-5, 0.1, 0.5, 0.99, 1.0, 1.5, 2.0, 10.0, 1e3, 1e10, 3e38, 1e300};
constexpr ParamID kInputIds[] = {kReleaseId, kPeakCeilingId, kGainId, kSoftKneeId, kLookAheadId, kBypassId};

/** A double as the nearest float, beyond the float range an infinity (as IEEE rounding
    gives it, without the out-of-range conversion). */
double asFloat (double x)
{
	if (std::fabs (x) > double (FLT_MAX))
		return x > 0 ? HUGE_VAL : -HUGE_VAL;
	return static_cast<double> (static_cast<float> (x));
}

/** One channel of input for a block. */
struct Generator
{
	enum Kind
	{
		kSine,
		kConstant,
		kNoise,
		kRaw
	} kind {kSine};
	double level {0.5};
	double step {0.05};
	std::uint32_t seed {1};

	void pick (ByteReader& in)
	{
		kind = static_cast<Kind> (in.u8 () % 4);
		const std::uint8_t l = in.u8 ();
		level = l < 128 ? kLevels[l % std::size (kLevels)] : readValue (in);
		step = in.u8 () / 80.0;
		seed = in.u32 ();
	}

	double sample (ByteReader& in, long n, int ch)
	{
		switch (kind)
		{
			case kSine: return level * std::sin (step * double (n) + ch);
			case kConstant: return ch ? -level : level;
			case kNoise:
				seed = seed * 1664525u + 1013904223u;
				return level * (double (seed >> 8) / 8388608.0 - 1.0);
			case kRaw: return in.f64 ();
		}
		return 0.0;
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	ByteReader in (data, size);

	const double rate = kRates[in.u8 () % std::size (kRates)];
	const std::uint8_t flags = in.u8 ();
	const int32 setupSize = in.bit (flags, 0) ? kSample64 : kSample32;
	const int32 blockSize = in.bit (flags, 1) ? 1 - setupSize : setupSize;
	const bool sample32 = blockSize == kSample32;
	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = blockSize;
	layout.maxSamples = kMaxBlock;
	layout.inPlace = in.bit (flags, 2);
	if (in.bit (flags, 3))
	{
		// A host that goes on with other channel counts after a refused arrangement.
		layout.inputChannels = {in.u8 () % 7};
		layout.outputChannels = {in.u8 () % 7};
	}
	// The limiter runs on channels 0 and 1 whenever both sides have them.
	const bool twoChannels = layout.inputChannels[0] >= 2 && layout.outputChannels[0] >= 2;
	const int32 declaredMax = in.bit (flags, 4) ? 1 + in.u16 () % 512 : kMaxBlock;

	auto processor = activeProcessor (rate, setupSize, declaredMax);
	const long delay = static_cast<long> (processor->getLatencySamples ());
	kvhost::ProcessBuffers buffers (layout);
	kvhost::ParameterChanges changes (8, 4);
	kvhost::ParameterChanges sent (8, 4);
	CeilingWatch watch;
	Generator generators[2];
	long engineSamples = 0;   // samples the limiter has processed
	long lastBadEngine = -(1L << 40); // engine sample index of the last non-finite input sample
	long total = 0;

	while (!in.empty () && total < kMaxSamplesPerInput)
	{
		const int32 n = 1 + in.u16 () % kMaxBlock;

		// Parameter changes: a changes object always comes, so that the stored values are
		// the ones in force (the processor applies them at every block that has one).
		changes.clear ();
		const int queues = in.u8 () % 4;
		for (int q = 0; q < queues; ++q)
		{
			const ParamID id = kInputIds[in.u8 () % std::size (kInputIds)];
			const int points = 1 + in.u8 () % 3;
			for (int p = 0; p < points; ++p)
			{
				const int32 offset = in.u16 () % n;
				changes.add (id, readValue (in), offset);
			}
		}
		const std::uint8_t blockFlags = in.u8 ();
		const bool silent = in.bit (blockFlags, 0);
		buffers.setInputSilenceFlags (0, silent ? ((blockFlags >> 1) & 3) | 1 : 0);
		if (in.bit (blockFlags, 3))
			for (Generator& g : generators)
				g.pick (in);

		bool finiteInput = true;
		long badAt = -1;
		for (int32 ch = 0; ch < layout.inputChannels[0]; ++ch)
			for (int32 i = 0; i < n; ++i)
			{
				double x = generators[ch & 1].sample (in, total + i, ch);
				if (sample32)
					x = asFloat (x); // what the host's buffer holds
				buffers.setSample (kInput, 0, ch, i, x);
				if (!std::isfinite (x))
				{
					finiteInput = false;
					badAt = std::max<long> (badAt, i);
				}
			}
		if (!layout.inPlace)
			buffers.fill (kOutput, 0.25);

		sent.clear ();
		buffers.setParameterChanges (&changes, &sent);
		if (processor->process (buffers.prepare (n)) != kResultOk)
			fail ("process did not answer kResultOk");
		const std::string guards = buffers.guardReport ();
		if (!guards.empty ())
			fail ("guard zone overwritten: %s", guards.c_str ());
		for (int32 q = 0; q < sent.count (); ++q)
		{
			kvhost::ParamValueQueue* queue = sent.queueAt (q);
			for (int32 p = 0; p < queue->getPointCount (); ++p)
				if (!(queue->valueAt (p) >= 0.0 && queue->valueAt (p) <= 1.0))
					fail ("output parameter %u sent %g", queue->getParameterId (), queue->valueAt (p));
		}

		const Stored stored = storedState (*processor);
		watch.applied (stored);
		const bool engine = !silent && !watch.isBypass () && twoChannels;
		if (engine)
		{
			if (!finiteInput)
				lastBadEngine = engineSamples + badAt;
			for (int32 ch = 0; ch < 2; ++ch)
				for (int32 i = 0; i < n; ++i)
				{
					const double y = buffers.sample (kOutput, 0, ch, i);
					const long at = engineSamples + i;
					if (at > lastBadEngine + delay && !std::isfinite (y))
						fail ("non-finite output %g at sample %ld of a %d-sample block, channel %d, for finite input",
						      y, long (i), int (n), int (ch));
					const double limit = watch.bound (i, delay, sample32);
					if (limit >= 0.0 && std::fabs (y) > limit)
						fail ("output %.17g above the ceiling %.17g at sample %d of a %d-sample block, channel %d "
						      "(stored ceiling %.17g, gain %.17g)",
						      y, limit, int (i), int (n), int (ch), stored.peakCeiling, stored.gain);
				}
			engineSamples += n;
			watch.advance (n);
		}
		else if (finiteInput)
		{
			// Copied, cleared or left alone: finite either way.
			for (int32 ch = 0; ch < layout.outputChannels[0]; ++ch)
				for (int32 i = 0; i < n; ++i)
					if (!std::isfinite (buffers.sample (kOutput, 0, ch, i)))
						fail ("non-finite output on the copy path for finite input");
		}
		total += n;
	}
	processor->setActive (false);
	processor->terminate ();
	return 0;
}
