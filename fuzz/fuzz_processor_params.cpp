// The processor's parameter input with arbitrary queues, as a careless or
// hostile host might build them: any identifiers (repeated ones too), absent
// queues, point counts that disagree with the points a queue really has
// (zero, negative, too many), any offsets, any values (NaN, infinities,
// huge). After every block the stored values must be exactly what the rules
// say (the last readable point of each queue, in queue order; soft knee
// truncated; switches, True Peak among them, above 0.5; meters and unknown identifiers ignored), the
// output finite, every meter value within 0..1, and a call without buses must
// send nothing. The output parameter changes may be full or absent.
//
// Input format (fuzz/make_seeds.py writes seeds in it), little-endian:
//   u8 flags: 1 64-bit, 2 48 kHz, bits 2-4 output queue capacity (% 7), 32 no output
//   changes object; then up to 64 blocks until the input ends: u8 queue count % 13, each:
//   u8 identifier (below 224 one of a table, else a u32 follows), u8 queue flags (low
//   nibble 0: the queue is absent; high nibble % 6: points), each point: i32 offset,
//   value (see readValue); u8 count mode % 8 (0: an i32 follows, 1: one too many,
//   2: zero, else the truth); u8 block flags (bits 0-1 zero: no buses; bits 2-4 zero: no
//   changes object); u8 samples % 33.
#include "fuzzhost.h"

#include "kvhost/parameterchanges.h"
#include "kvhost/processbuffers.h"

#include <vector>

using namespace kvfuzz;

namespace {

constexpr int32 kBlock = 32;

/** A queue that answers getPoint only for the points it holds, whatever point count it
    claims. Host-owned (no reference counting). */
class FuzzQueue final : public IParamValueQueue
{
public:
	ParamID id {0};
	int32 claimedCount {0};
	std::vector<std::pair<int32, ParamValue>> points;

	ParamID PLUGIN_API getParameterId () override { return id; }
	int32 PLUGIN_API getPointCount () override { return claimedCount; }
	tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override
	{
		if (index < 0 || index >= static_cast<int32> (points.size ()))
			return kResultFalse;
		sampleOffset = points[size_t (index)].first;
		value = points[size_t (index)].second;
		return kResultOk;
	}
	tresult PLUGIN_API addPoint (int32, ParamValue, int32&) override { return kResultFalse; }
	tresult PLUGIN_API queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 PLUGIN_API addRef () override { return 1; }
	uint32 PLUGIN_API release () override { return 1; }
};

/** Queues in a fixed order; some indexes hand out no queue at all. */
class FuzzChanges final : public IParameterChanges
{
public:
	std::vector<FuzzQueue> queues;
	std::vector<bool> absent;

	int32 PLUGIN_API getParameterCount () override { return static_cast<int32> (queues.size ()); }
	IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
	{
		if (index < 0 || index >= getParameterCount () || absent[size_t (index)])
			return nullptr;
		return &queues[size_t (index)];
	}
	IParamValueQueue* PLUGIN_API addParameterData (const ParamID&, int32&) override { return nullptr; }
	tresult PLUGIN_API queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 PLUGIN_API addRef () override { return 1; }
	uint32 PLUGIN_API release () override { return 1; }
};

ParamID pickId (ByteReader& in)
{
	static constexpr ParamID ids[] = {0, 1, 2, 3, 4, 10, 5, 6, 7, 8, 9, 11, 0x7FFFFFFF, 0xFFFFFFFF, 12};
	const std::uint8_t choice = in.u8 ();
	return choice < 224 ? ids[choice % std::size (ids)] : in.u32 ();
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

/** The stored values after the rules, from the values before and the changes. */
Stored expectedAfter (Stored s, FuzzChanges& changes)
{
	for (size_t q = 0; q < changes.queues.size (); ++q)
	{
		if (changes.absent[q])
			continue;
		const FuzzQueue& queue = changes.queues[q];
		const int64 last = int64 (queue.claimedCount) - 1;
		if (last < 0 || last >= int64 (queue.points.size ()))
			continue; // the point cannot be read: the value stays
		const double v = queue.points[size_t (last)].second;
		switch (queue.id)
		{
			case kReleaseId: s.release = v; break;
			case kPeakCeilingId: s.peakCeiling = v; break;
			case kGainId: s.gain = v; break;
			case kSoftKneeId:
				// Truncated toward zero; a value with no 32-bit integer part gives 0.
				s.softKnee = v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32> (v) : 0;
				break;
			case kLookAheadId: s.lookAhead = v > 0.5 ? 1 : 0; break;
			case kBypassId: s.bypass = v > 0.5 ? 1 : 0; break;
			case kTruePeakId: s.truePeak = v > 0.5 ? 1 : 0; break;
			default: break;
		}
	}
	return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	ByteReader in (data, size);
	const std::uint8_t flags = in.u8 ();
	const int32 sampleSize = in.bit (flags, 0) ? kSample64 : kSample32;
	auto processor = activeProcessor (in.bit (flags, 1) ? 48000.0 : 44100.0, sampleSize, kBlock);

	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = sampleSize;
	layout.maxSamples = kBlock;
	kvhost::ProcessBuffers buffers (layout);
	for (int32 ch = 0; ch < 2; ++ch)
		for (int32 i = 0; i < kBlock; ++i)
			buffers.setSample (kInput, 0, ch, i, 1.5 * std::sin (0.1 * i + ch));
	// An output changes object of some capacity (none, a full one) or none at all.
	kvhost::ParameterChanges sent (((flags >> 2) & 7) % 7, 1);
	const bool sendsOut = !in.bit (flags, 5);

	Stored before = storedState (*processor);
	CeilingWatch watch;
	for (int block = 0; block < 64 && !in.empty (); ++block)
	{
		FuzzChanges changes;
		const int count = in.u8 () % 13;
		changes.queues.resize (size_t (count));
		changes.absent.resize (size_t (count));
		for (int q = 0; q < count; ++q)
		{
			FuzzQueue& queue = changes.queues[size_t (q)];
			queue.id = pickId (in);
			const std::uint8_t queueFlags = in.u8 ();
			changes.absent[size_t (q)] = (queueFlags & 0x0F) == 0;
			const int points = (queueFlags >> 4) % 6;
			for (int p = 0; p < points; ++p)
			{
				const int32 offset = in.i32 ();
				queue.points.push_back ({offset, readValue (in)});
			}
			// Mostly the truth; sometimes a count that lies.
			switch (in.u8 () % 8)
			{
				case 0: queue.claimedCount = in.i32 (); break;
				case 1: queue.claimedCount = points + 1; break;
				case 2: queue.claimedCount = 0; break;
				default: queue.claimedCount = points; break;
			}
		}
		const std::uint8_t blockFlags = in.u8 ();
		const bool withBuses = (blockFlags & 3) != 0;
		const bool withChanges = (blockFlags & 0x1C) != 0;
		const int32 samples = in.u8 () % (kBlock + 1);

		sent.clear ();
		buffers.setParameterChanges (withChanges ? &changes : nullptr, sendsOut ? &sent : nullptr);
		ProcessData& pd = buffers.prepare (samples);
		if (!withBuses)
		{
			pd.numInputs = 0;
			pd.numOutputs = 0;
		}
		if (processor->process (pd) != kResultOk)
			fail ("process did not answer kResultOk");

		const Stored after = storedState (*processor);
		const Stored expected = withChanges ? expectedAfter (before, changes) : before;
		if (!sameBits (after.release, expected.release) || !sameBits (after.peakCeiling, expected.peakCeiling) ||
		    !sameBits (after.gain, expected.gain) || after.softKnee != expected.softKnee ||
		    after.lookAhead != expected.lookAhead || after.bypass != expected.bypass ||
		    after.truePeak != expected.truePeak)
			fail ("stored values: release %.17g ceiling %.17g gain %.17g knee %d look %d bypass %d true peak %d; "
			      "expected %.17g %.17g %.17g %d %d %d %d",
			      after.release, after.peakCeiling, after.gain, after.softKnee, after.lookAhead, after.bypass,
			      after.truePeak, expected.release, expected.peakCeiling, expected.gain, expected.softKnee,
			      expected.lookAhead, expected.bypass, expected.truePeak);
		before = after;

		if (!withBuses && sent.count () != 0)
			fail ("a call without buses sent output parameter changes");
		for (int32 q = 0; q < sent.count (); ++q)
		{
			kvhost::ParamValueQueue* queue = sent.queueAt (q);
			if (queue->getParameterId () < kVuInId || queue->getParameterId () > kAboveId)
				fail ("output parameter %u is not a meter or lamp", queue->getParameterId ());
			for (int32 p = 0; p < queue->getPointCount (); ++p)
				if (!(queue->valueAt (p) >= 0.0 && queue->valueAt (p) <= 1.0))
					fail ("output parameter %u sent %g", queue->getParameterId (), queue->valueAt (p));
		}
		watch.applied (after);
		if (withBuses)
			for (int32 ch = 0; ch < 2; ++ch)
				for (int32 i = 0; i < pd.numSamples; ++i)
					if (!std::isfinite (buffers.sample (kOutput, 0, ch, i)))
						fail ("non-finite output for finite input (stored gain %.17g, ceiling %.17g, release %.17g)",
						      after.gain, after.peakCeiling, after.release);
		const std::string guards = buffers.guardReport ();
		if (!guards.empty ())
			fail ("guard zone overwritten: %s", guards.c_str ());
	}
	processor->setActive (false);
	processor->terminate ();
	return 0;
}
