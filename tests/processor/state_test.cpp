// The 44-byte state through getState and setState: exact bytes, short and
// long streams, the header word, flag reading, failing streams; True Peak's
// extension after the 44 bytes: written only while on, taken only when whole and valid.
#include "plugfixture.h"

#include <gtest/gtest.h>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The record of a freshly loaded plug-in; compared as hex text so a failure shows which bytes
// differ.
const char* const kDefaultBytes =
    "00 00 00 00 00 00 00 00  00 00 00 00 00 00 E0 3F  00 00 00 00 00 00 E0 3F  00 00 00 00 00 00 E0 3F"
    "  00 00 00 00  00 00 00 00  00 00 00 00";
// Reached two ways below, from parameter changes and from setState, and both must give these exact
// bytes back from getState.
const char* const kExampleBytes =
    "00 00 00 00 00 00 00 00  00 00 00 00 00 00 F0 3F  00 00 00 00 00 00 00 00  00 00 00 00 00 00 D0 3F"
    "  01 00 00 00  01 00 00 00  00 00 00 00";

// A state unlike the defaults, to see that a refused stream changes nothing.
StateRecord distinctState ()
{
	// Returned by value, so each call gives an equal fresh record to compare against; header and
	// truePeak keep their default values.
	StateRecord s;
	s.release = 0.125;
	s.peakCeiling = 0.875;
	s.gain = 0.3;
	s.softKnee = 1;
	s.lookAhead = 1;
	s.bypass = 1;
	return s;
}

class StateStream : public ::testing::Test
{
protected:
	// One loaded plug-in per test; the test stops here if host.ok () is false.
	void SetUp () override { ASSERT_TRUE (host.ok ()); }
	ProcessorHost host;
};

TEST_F (StateStream, DefaultRecordBytes)
{
	EXPECT_EQ (toHex (host.stateBytes ()), toHex (fromHex (kDefaultBytes)));
}

TEST_F (StateStream, ExampleRecordBytesFromParameterChanges)
{
	kvhost::ParameterChanges in (8, 2);
	in.add (0, 1.0);
	in.add (1, 0.0);
	in.add (2, 0.25);
	in.add (3, 1.0);
	in.add (4, 1.0);
	in.add (10, 0.0);
	// Six changes go in one call, bypass (id 10) among them set off; getState must then reflect
	// all of them.
	host.sendParameters (in);
	EXPECT_EQ (toHex (host.stateBytes ()), toHex (fromHex (kExampleBytes)));
}

TEST_F (StateStream, ExampleRecordBytesFromSetState)
{
	ASSERT_EQ (host.setState (fromHex (kExampleBytes)), kResultOk);
	EXPECT_EQ (toHex (host.stateBytes ()), toHex (fromHex (kExampleBytes)));
}

TEST_F (StateStream, RoundTripKeepsEveryBit)
{
	StateRecord s;
	s.release = 0.1234567890123456;
	// 1e-300 and the largest double below 1.0 would change if rounded through float, so equality
	// shows the bits go through untouched.
	s.peakCeiling = 1e-300;
	s.gain = 0.9999999999999999;
	s.softKnee = 1;
	s.lookAhead = 1;
	s.bypass = 0;
	ASSERT_EQ (host.setState (encodeState (s)), kResultOk);
	EXPECT_EQ (host.state (), s);
	// Values outside the range are kept as they are.
	s.release = -3.5;
	s.softKnee = 7;
	ASSERT_EQ (host.setState (encodeState (s)), kResultOk);
	EXPECT_EQ (host.state (), s);
}

TEST_F (StateStream, ShortStreamsAreRefusedAndChangeNothing)
{
	// A known non-default state first, so a refused stream that still wrote some field would show.
	ASSERT_EQ (host.setState (encodeState (distinctState ())), kResultOk);
	const auto full = encodeState (StateRecord {});
	// Every prefix from 0 to 43 bytes must fail as a whole; none of its fields may be taken.
	for (size_t length = 0; length < kStateSize; ++length)
	{
		const std::vector<std::uint8_t> part (full.begin (), full.begin () + long (length));
		EXPECT_EQ (host.setState (part), kResultFalse) << length << " bytes";
		EXPECT_EQ (host.state (), distinctState ()) << length << " bytes";
	}
	EXPECT_EQ (host.component ()->setState (nullptr), kResultFalse);
	EXPECT_EQ (host.state (), distinctState ());
}

TEST_F (StateStream, StreamCutOffWhileReadingIsRefused)
{
	ASSERT_EQ (host.setState (encodeState (distinctState ())), kResultOk);
	for (int64 limit = 0; limit < int64 (kStateSize); ++limit)
	{
		// Holds the full 44 bytes but delivers only limit of them, so the read fails midway rather
		// than for lack of data.
		kvhost::ByteStream stream (encodeState (StateRecord {}), limit);
		EXPECT_EQ (host.component ()->setState (&stream), kResultFalse) << "cut at " << limit;
		EXPECT_EQ (host.state (), distinctState ()) << "cut at " << limit;
	}
}

TEST_F (StateStream, LongStreamIsReadForItsFirst44BytesOnly)
{
	auto bytes = encodeState (distinctState ());
	// Four extra bytes that form no valid extension; the reader stops after the 44 and the state
	// is still taken.
	bytes.insert (bytes.end (), {0xDE, 0xAD, 0xBE, 0xEF});
	kvhost::ByteStream stream (bytes);
	EXPECT_EQ (host.component ()->setState (&stream), kResultOk);
	EXPECT_EQ (stream.position (), int64 (kStateSize));
	EXPECT_EQ (host.state (), distinctState ());
}

TEST_F (StateStream, HeaderWordIsNotChecked)
{
	// Tried with 1, -1 and the largest int64; each is accepted and none is kept.
	for (int64 header : {int64 (1), int64 (-1), int64 (0x7FFFFFFFFFFFFFFF)})
	{
		StateRecord s = distinctState ();
		s.header = header;
		EXPECT_EQ (host.setState (encodeState (s)), kResultOk) << header;
		EXPECT_EQ (host.state (), distinctState ()) << "written back with header 0";
	}
}

TEST_F (StateStream, FlagsAreOnAboveZero)
{
	struct Case
	{
		int32 stored, readsAs;
	};
	// Values above zero read as 1, the rest as 0: 2 and INT32_MAX give 1, -1 and INT32_MIN give 0.
	for (const Case& c : {Case {2, 1}, Case {1, 1}, Case {0, 0}, Case {-1, 0}, Case {INT32_MIN, 0}, Case {INT32_MAX, 1}})
	{
		StateRecord s;
		s.lookAhead = c.stored;
		s.bypass = c.stored;
		ASSERT_EQ (host.setState (encodeState (s)), kResultOk);
		const StateRecord now = host.state ();
		EXPECT_EQ (now.lookAhead, c.readsAs) << c.stored;
		EXPECT_EQ (now.bypass, c.readsAs) << c.stored;
	}
}

TEST_F (StateStream, WriteCutOffIsReportedWithWhatWasWrittenLeft)
{
	ASSERT_EQ (host.setState (fromHex (kExampleBytes)), kResultOk);
	const auto full = fromHex (kExampleBytes);
	// Write limits 0 to 44: only a stream taking all 44 bytes succeeds, and a shorter one holds
	// exactly the prefix up to its limit, e.g. 10 bytes at limit 10.
	for (int64 limit = 0; limit <= int64 (kStateSize); ++limit)
	{
		kvhost::ByteStream stream (limit);
		const tresult result = host.component ()->getState (&stream);
		EXPECT_EQ (result, limit == int64 (kStateSize) ? kResultOk : kResultFalse) << "cut at " << limit;
		EXPECT_EQ (stream.bytes (), std::vector<std::uint8_t> (full.begin (), full.begin () + limit)) << "cut at " << limit;
	}
	EXPECT_EQ (host.component ()->getState (nullptr), kResultFalse);
}

TEST_F (StateStream, RestoredBypassAppliesToTheNextBlock)
{
	// process reads the bypass switch itself: no parameter block is needed for it.
	StateRecord s;
	s.bypass = 1;
	ASSERT_EQ (host.setState (encodeState (s)), kResultOk);
	auto buffers = host.makeBuffers ();
	fillInputs (*buffers, 0, 1.5);
	ASSERT_EQ (host.run (*buffers, 128), kResultOk);
	// Bypass copies without delay, so output channel 0 equals input channel 0 sample for sample.
	EXPECT_EQ (buffers->copyChannel (kOutput, 0, 0, 128), buffers->copyChannel (kInput, 0, 0, 128));
}

const ParamID kTruePeakParam = 11;
// The 12 bytes getState appends after the 44 while True Peak is on, which makes kExtendedStateSize
// 56.
const char* const kExtensionBytes = "6B 76 54 50  01 00 00 00  01 00 00 00";

TEST_F (StateStream, TruePeakOnAddsTheExtensionAndOffLeavesThe44Bytes)
{
	ASSERT_EQ (host.setState (fromHex (kExampleBytes)), kResultOk);
	kvhost::ParameterChanges on (4, 2);
	on.add (kTruePeakParam, 1.0);
	host.sendParameters (on);
	const auto extended = host.stateBytes ();
	ASSERT_EQ (extended.size (), kExtendedStateSize);
	EXPECT_EQ (toHex (extended), toHex (fromHex (std::string (kExampleBytes) + kExtensionBytes)));

	kvhost::ParameterChanges off (4, 2);
	off.add (kTruePeakParam, 0.0);
	host.sendParameters (off);
	// Off again: the plain 44 bytes, with no extension carrying value 0.
	EXPECT_EQ (toHex (host.stateBytes ()), toHex (fromHex (kExampleBytes)));

	// Read back: the extension turns it on, the 44 bytes alone turn it off again.
	ASSERT_EQ (host.setState (extended), kResultOk);
	EXPECT_EQ (host.stateBytes (), extended);
	ASSERT_EQ (host.setState (fromHex (kExampleBytes)), kResultOk);
	EXPECT_EQ (host.stateBytes (), fromHex (kExampleBytes));
}

// What follows the 44 bytes, and what the reader makes of it. Before each case True Peak
// is on, so that "off" is seen to be taken.
struct ExtensionCase
{
	const char* name;
	std::vector<std::uint8_t> after; // the bytes after the 44
	int32 truePeak;                  // what the state then says
	size_t consumed;                 // where the reader leaves the stream
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo (const ExtensionCase& c, std::ostream* os) { *os << c.name; }

// Takes a by value and appends b to that copy, so both operands stay unchanged.
std::vector<std::uint8_t> operator+ (std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
	a.insert (a.end (), b.begin (), b.end ());
	return a;
}

std::vector<ExtensionCase> extensionCases ()
{
	const auto valid = truePeakExtension ();
	// Taken: value 0 or 1 with version 1 or 7, and bytes after a valid extension stay unread at
	// 56. Refused: version 0 or below, other values, a different or differently cased tag,
	// garbage; each leaves the stream at 44.
	std::vector<ExtensionCase> cases = {
	    {"Nothing", {}, 0, kStateSize},
	    {"On", valid, 1, kExtendedStateSize},
	    {"OffWrittenOut", truePeakExtension (1, 0), 0, kExtendedStateSize},
	    {"LaterVersion", truePeakExtension (7, 1), 1, kExtendedStateSize},
	    {"OnThenMore", valid + std::vector<std::uint8_t> {1, 2, 3}, 1, kExtendedStateSize},
	    {"VersionZero", truePeakExtension (0, 1), 0, kStateSize},
	    {"NegativeVersion", truePeakExtension (-1, 1), 0, kStateSize},
	    {"ValueTwo", truePeakExtension (1, 2), 0, kStateSize},
	    {"ValueMinusOne", truePeakExtension (1, -1), 0, kStateSize},
	    {"OtherTag", std::vector<std::uint8_t> {'k', 'v', 'T', 'Q', 1, 0, 0, 0, 1, 0, 0, 0}, 0, kStateSize},
	    {"TagInOtherCase", std::vector<std::uint8_t> {'K', 'V', 'T', 'P', 1, 0, 0, 0, 1, 0, 0, 0}, 0, kStateSize},
	    {"Garbage", std::vector<std::uint8_t> {0xDE, 0xAD, 0xBE, 0xEF}, 0, kStateSize},
	};
	// Every proper prefix of the valid extension, 1 to 11 bytes, must be refused with the stream
	// at 44 and True Peak off.
	for (size_t length = 1; length < valid.size (); ++length)
		cases.push_back ({"Truncated", std::vector<std::uint8_t> (valid.begin (), valid.begin () + long (length)), 0,
		                  kStateSize});
	return cases;
}

class StateExtension : public StateStream, public ::testing::WithParamInterface<ExtensionCase>
{
};

TEST_P (StateExtension, IsTakenOnlyWhenWholeAndValid)
{
	const ExtensionCase& c = GetParam ();
	SCOPED_TRACE (::testing::Message () << c.name << " (" << c.after.size () << " bytes after the 44)");
	StateRecord on = distinctState ();
	// True Peak on first, confirmed by the 56-byte length, so a refused extension is seen to turn
	// it off rather than leave it on.
	on.truePeak = 1;
	ASSERT_EQ (host.setState (encodeState (on)), kResultOk);
	ASSERT_EQ (host.stateBytes ().size (), kExtendedStateSize);

	const auto bytes = encodeState (distinctState ()) + c.after;
	kvhost::ByteStream stream (bytes);
	EXPECT_EQ (host.component ()->setState (&stream), kResultOk);
	EXPECT_EQ (stream.position (), int64 (c.consumed));
	StateRecord expected = distinctState ();
	expected.truePeak = c.truePeak;
	EXPECT_EQ (host.state (), expected);
	EXPECT_EQ (host.stateBytes ().size (), c.truePeak ? kExtendedStateSize : kStateSize);

	// The same bytes in a stream that stops delivering at the end of the data: nothing is
	// read past it, whatever the stream would give.
	for (int64 limit = int64 (kStateSize); limit <= int64 (bytes.size ()); ++limit)
	{
		// Limits run from 44 to the length of the data; the "Nothing" case runs once, at 44.
		kvhost::ByteStream cut (bytes, limit);
		EXPECT_EQ (host.component ()->setState (&cut), kResultOk) << "cut at " << limit;
		EXPECT_LE (cut.position (), limit);
		// Below 56 bytes the extension can't be whole, so True Peak must read as off, e.g.
		// OnThenMore cut at 50; from 56 on the case's own result holds.
		const bool whole = limit >= int64 (kExtendedStateSize);
		StateRecord seen = distinctState ();
		seen.truePeak = whole ? c.truePeak : 0;
		EXPECT_EQ (host.state (), seen) << "cut at " << limit;
	}
}

// The index is appended because every Truncated case shares one name.
INSTANTIATE_TEST_SUITE_P (Table, StateExtension, ::testing::ValuesIn (extensionCases ()),
                          [] (const auto& info) { return std::string (info.param.name) + std::to_string (info.index); });

TEST_F (StateStream, ExtensionWriteCutOffIsReported)
{
	StateRecord on = distinctState ();
	on.truePeak = 1;
	const auto full = encodeState (on);
	ASSERT_EQ (host.setState (full), kResultOk);
	// Write limits 44 to 56: the record always fits, and only the full 56 succeeds with the whole
	// extension written.
	for (int64 limit = int64 (kStateSize); limit <= int64 (kExtendedStateSize); ++limit)
	{
		kvhost::ByteStream stream (limit);
		EXPECT_EQ (host.component ()->getState (&stream), limit == int64 (kExtendedStateSize) ? kResultOk : kResultFalse)
		    << "cut at " << limit;
		EXPECT_EQ (stream.bytes (), std::vector<std::uint8_t> (full.begin (), full.begin () + limit)) << "cut at " << limit;
	}
}

} // namespace
} // namespace kvtest
