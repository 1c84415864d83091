// Damaged component state streams through the built bundle, into the
// processor's setState and the controller's setComponentState: empty, cut
// off at every byte, oversized, and garbage. A stream is either refused with
// nothing changed (neither the stored values nor the sound), or read exactly:
// its first 44 bytes are the record, the rest stays unread.
#include "plugfixture.h"
#include "plugparamids.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN ();
constexpr double kInf = std::numeric_limits<double>::infinity ();
constexpr size_t kOversized = size_t (1) << 20;

/** A record unlike the defaults, to see that a refused stream changes nothing. */
StateRecord distinctState ()
{
	return {0, 0.125, 0.875, 0.3, 1, 1, 0};
}

/** What getState writes back after reading 'bytes': the header word zeroed, the flags
    as 0 or 1, everything else as read. */
StateRecord asStored (const std::vector<std::uint8_t>& bytes)
{
	StateRecord r = decodeState (bytes);
	r.header = 0;
	r.lookAhead = r.lookAhead > 0 ? 1 : 0;
	r.bypass = r.bypass > 0 ? 1 : 0;
	return r;
}

/** Bytes from a fixed seed; now and then a field is overwritten with a value that hosts
    and damaged files produce (NaN, infinities, huge, tiny, negative zero). */
std::vector<std::uint8_t> garbage (unsigned seed, size_t minLength)
{
	std::mt19937 rng (seed);
	std::vector<std::uint8_t> bytes (minLength + rng () % 64);
	for (auto& b : bytes)
		b = static_cast<std::uint8_t> (rng ());
	static const double specials[] = {kNaN, -kNaN, kInf, -kInf, 1e300, -1e300, 4.9e-324, -0.0, 2.0, -1.0};
	for (size_t offset : {size_t (8), size_t (16), size_t (24)})
		if (rng () % 3 == 0)
		{
			const double v = specials[rng () % (sizeof specials / sizeof specials[0])];
			std::memcpy (&bytes[offset], &v, sizeof v); // little-endian machine
		}
	return bytes;
}

/** Every way a stream can end before the 44th byte: shorter data, and a stream that stops
    transferring at some byte. */
std::vector<std::unique_ptr<kvhost::ByteStream>> refusedStreams ()
{
	std::vector<std::unique_ptr<kvhost::ByteStream>> streams;
	const auto full = encodeState ({0, 0.9, 0.1, 0.9, 0, 0, 1});
	for (size_t length = 0; length < kStateSize; ++length)
		streams.push_back (std::make_unique<kvhost::ByteStream> (
		    std::vector<std::uint8_t> (full.begin (), full.begin () + long (length))));
	for (int64 limit = 0; limit < int64 (kStateSize); ++limit)
		streams.push_back (std::make_unique<kvhost::ByteStream> (full, limit));
	return streams;
}

//------------------------------------------------------------------------
TEST (ProcessorState, GarbageIsReadAsTheRecordSays)
{
	ProcessorHost host;
	ASSERT_TRUE (host.ok ());
	for (unsigned seed = 1; seed <= 300; ++seed)
	{
		const auto bytes = garbage (seed, kStateSize);
		kvhost::ByteStream stream (bytes);
		ASSERT_EQ (host.component ()->setState (&stream), kResultOk) << "seed " << seed;
		EXPECT_EQ (stream.position (), int64 (kStateSize)) << "seed " << seed;
		EXPECT_EQ (host.state (), asStored (bytes)) << "seed " << seed;
	}
}

TEST (ProcessorState, OversizedStreamIsReadForItsRecordOnly)
{
	ProcessorHost host;
	ASSERT_TRUE (host.ok ());
	auto bytes = encodeState (distinctState ());
	bytes.resize (kOversized, 0xA5);
	kvhost::ByteStream stream (bytes);
	EXPECT_EQ (host.component ()->setState (&stream), kResultOk);
	EXPECT_EQ (stream.position (), int64 (kStateSize));
	EXPECT_EQ (host.state (), distinctState ());
}

// A refused stream must not reach the limiter either: an instance that was handed every
// kind of short stream sounds exactly like one that was not.
TEST (ProcessorState, RefusedStreamsLeaveTheSoundAsItWas)
{
	for (int32 size : {int32 (kSample32), int32 (kSample64)})
	{
		SCOPED_TRACE (size == kSample64 ? "64-bit" : "32-bit");
		ProcessSettings settings;
		settings.symbolicSampleSize = size;
		ProcessorHost refused (settings), clean (settings);
		ASSERT_TRUE (refused.ok () && clean.ok ());
		for (ProcessorHost* host : {&refused, &clean})
			ASSERT_EQ (host->setState (encodeState (distinctState ())), kResultOk);

		for (auto& stream : refusedStreams ())
			EXPECT_EQ (refused.component ()->setState (stream.get ()), kResultFalse);
		EXPECT_EQ (refused.component ()->setState (nullptr), kResultFalse);
		EXPECT_EQ (refused.stateBytes (), clean.stateBytes ());

		// An empty changes object makes the processor apply its stored values.
		kvhost::ParameterChanges none (1, 1);
		auto a = refused.makeBuffers ();
		auto b = clean.makeBuffers ();
		for (long block = 0; block < 4; ++block)
		{
			fillInputs (*a, block * 256, 1.5);
			fillInputs (*b, block * 256, 1.5);
			ASSERT_EQ (refused.run (*a, 256, &none), kResultOk);
			ASSERT_EQ (clean.run (*b, 256, &none), kResultOk);
			for (int32 ch = 0; ch < 2; ++ch)
				EXPECT_EQ (a->copyChannel (kOutput, 0, ch, 256), b->copyChannel (kOutput, 0, ch, 256))
				    << "block " << block << ", channel " << ch;
		}
	}
}

//------------------------------------------------------------------------
class ControllerState : public ::testing::Test
{
protected:
	void SetUp () override
	{
		plugin = createPlugin ();
		ASSERT_TRUE (plugin);
		controller = plugin->controller ();
		ASSERT_TRUE (controller) << plugin->controllerNote ();
		// Every parameter, meters and lamps included, away from its default.
		for (ParamID id = 0; id < kNumParams; ++id)
			ASSERT_EQ (controller->setParamNormalized (id, 0.3 + 0.05 * id), kResultOk);
	}

	std::vector<ParamValue> values () const
	{
		std::vector<ParamValue> v;
		for (ParamID id = 0; id < kNumParams; ++id)
			v.push_back (controller->getParamNormalized (id));
		return v;
	}

	std::unique_ptr<kvhost::PluginInstance> plugin;
	IEditController* controller {nullptr};
};

TEST_F (ControllerState, RefusedStreamsChangeNothing)
{
	const auto before = values ();
	for (auto& stream : refusedStreams ())
	{
		EXPECT_EQ (controller->setComponentState (stream.get ()), kResultFalse)
		    << stream->bytes ().size () << " bytes, cut at " << stream->position ();
		EXPECT_EQ (values (), before);
	}
	EXPECT_EQ (controller->setComponentState (nullptr), kResultFalse);
	EXPECT_EQ (values (), before);
}

TEST_F (ControllerState, OversizedStreamIsReadForItsRecordOnly)
{
	auto bytes = encodeState (distinctState ());
	bytes.resize (kOversized, 0x5A);
	kvhost::ByteStream stream (bytes);
	EXPECT_EQ (controller->setComponentState (&stream), kResultOk);
	EXPECT_EQ (stream.position (), int64 (kStateSize));
	const StateRecord s = distinctState ();
	EXPECT_EQ (controller->getParamNormalized (kReleaseId), s.release);
	EXPECT_EQ (controller->getParamNormalized (kPeakCeilingId), s.peakCeiling);
	EXPECT_EQ (controller->getParamNormalized (kGainId), s.gain);
	EXPECT_EQ (controller->getParamNormalized (kSoftKneeId), 1.0);
	EXPECT_EQ (controller->getParamNormalized (kLookAheadId), 1.0);
	EXPECT_EQ (controller->getParamNormalized (kBypassId), 0.0);
}

/** What a parameter shows after the controller took 'stored' while it showed 'before':
    the value clamped into 0..1; a value that is not a number cannot be clamped and
    leaves the parameter as it was. */
ParamValue expectedParameter (double stored, ParamValue before)
{
	if (std::isnan (stored))
		return before;
	return stored < 0.0 ? 0.0 : stored > 1.0 ? 1.0 : stored;
}

void expectTaken (IEditController* controller, const std::vector<ParamValue>& before,
                  const std::vector<std::uint8_t>& bytes)
{
	const StateRecord s = decodeState (bytes);
	std::vector<ParamValue> expected = before; // meters and lamps stay
	expected[kReleaseId] = expectedParameter (s.release, before[kReleaseId]);
	expected[kPeakCeilingId] = expectedParameter (s.peakCeiling, before[kPeakCeilingId]);
	expected[kGainId] = expectedParameter (s.gain, before[kGainId]);
	expected[kSoftKneeId] = expectedParameter (double (s.softKnee), before[kSoftKneeId]);
	expected[kLookAheadId] = s.lookAhead > 0 ? 1.0 : 0.0;
	expected[kBypassId] = s.bypass > 0 ? 1.0 : 0.0;
	expected[kTruePeakId] = s.truePeak > 0 ? 1.0 : 0.0; // 44 bytes alone: off
	for (ParamID id = 0; id < kNumParams; ++id)
	{
		const ParamValue now = controller->getParamNormalized (id);
		EXPECT_EQ (now, expected[id]) << "id " << id << " from " << toHex (bytes);
		// Whatever arrived, the host can show it.
		String128 text {};
		EXPECT_EQ (controller->getParamStringByValue (id, now, text), kResultOk) << "id " << id;
		EXPECT_NE (text[0], 0) << "id " << id;
	}
}

TEST_F (ControllerState, GarbageArrivesClampedAndLeavesTheMetersAlone)
{
	for (unsigned seed = 1; seed <= 300; ++seed)
	{
		SCOPED_TRACE (::testing::Message () << "seed " << seed);
		const auto before = values ();
		const auto bytes = garbage (seed, kStateSize);
		kvhost::ByteStream stream (bytes);
		ASSERT_EQ (controller->setComponentState (&stream), kResultOk);
		EXPECT_EQ (stream.position (), int64 (kStateSize));
		expectTaken (controller, before, bytes);
	}
}

// A host's own value that is not a number cannot be clamped either: refused.
TEST_F (ControllerState, HostValuesThatAreNoNumberAreRefused)
{
	for (ParamID id = 0; id < kNumParams; ++id)
	{
		const ParamValue before = controller->getParamNormalized (id);
		EXPECT_NE (controller->setParamNormalized (id, kNaN), kResultOk) << "id " << id;
		EXPECT_NE (controller->setParamNormalized (id, -kNaN), kResultOk) << "id " << id;
		EXPECT_EQ (controller->getParamNormalized (id), before) << "id " << id;
		EXPECT_EQ (controller->setParamNormalized (id, kInf), kResultOk) << "id " << id;
		EXPECT_EQ (controller->getParamNormalized (id), 1.0) << "id " << id;
		EXPECT_EQ (controller->setParamNormalized (id, -kInf), kResultOk) << "id " << id;
		EXPECT_EQ (controller->getParamNormalized (id), 0.0) << "id " << id;
	}
}

struct ExtremeRecord
{
	const char* name;
	StateRecord record;
};

void PrintTo (const ExtremeRecord& r, std::ostream* os) { *os << r.name; }

class ControllerExtremes : public ControllerState, public ::testing::WithParamInterface<ExtremeRecord>
{
};

TEST_P (ControllerExtremes, ArriveClampedOrNotAtAll)
{
	const auto before = values ();
	const auto bytes = encodeState (GetParam ().record);
	kvhost::ByteStream stream (bytes);
	ASSERT_EQ (controller->setComponentState (&stream), kResultOk);
	expectTaken (controller, before, bytes);
}

INSTANTIATE_TEST_SUITE_P (
    Table, ControllerExtremes,
    ::testing::Values (ExtremeRecord {"NaN", {0, kNaN, kNaN, kNaN, 0, 0, 0}},
                       ExtremeRecord {"NegativeNaN", {0, -kNaN, -kNaN, -kNaN, 0, 0, 0}},
                       ExtremeRecord {"Infinities", {0, kInf, -kInf, kInf, 0, 0, 0}},
                       ExtremeRecord {"Huge", {0, 1e300, -1e300, 1e300, INT_MAX, INT_MAX, INT_MAX}},
                       ExtremeRecord {"NegativeIntegers", {0, 0.5, 0.5, 0.5, INT_MIN, INT_MIN, INT_MIN}},
                       ExtremeRecord {"Subnormal", {0, 4.9e-324, -4.9e-324, 2.2e-308, -1, -1, -1}},
                       ExtremeRecord {"NegativeZero", {-1, -0.0, -0.0, -0.0, 0, 2, 2}}),
    [] (const auto& info) { return std::string (info.param.name); });

// The way a host loads a project: the processor reads the damaged bytes, and its own
// getState hands them to the controller. Both ends stay usable.
TEST (StateThroughTheHost, DamagedProjectReachesTheControllerSafely)
{
	auto plugin = createPlugin ();
	ASSERT_TRUE (plugin);
	ASSERT_TRUE (plugin->controller ());
	for (unsigned seed = 1000; seed < 1100; ++seed)
	{
		const auto bytes = garbage (seed, kStateSize);
		kvhost::ByteStream stream (bytes);
		ASSERT_EQ (plugin->component ()->setState (&stream), kResultOk);
		ASSERT_EQ (plugin->transferState (), kResultOk) << "seed " << seed;
		for (ParamID id = 0; id < kNumParams; ++id)
		{
			const ParamValue v = plugin->controller ()->getParamNormalized (id);
			EXPECT_TRUE (v >= 0.0 && v <= 1.0) << "seed " << seed << ", id " << id << ": " << v;
		}
	}
}

} // namespace
} // namespace kvtest
