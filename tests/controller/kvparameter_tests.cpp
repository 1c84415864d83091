// The range parameter classes on their own: mappings, display, text entry.
#include "kvparameter.h"

#include "pluginterfaces/base/ustring.h"

#include "expected_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Stops at the first NUL or after 128 characters. Each char16 is cut to a char, which is exact
// only for ASCII text.
std::string narrow (const String128 text)
{
	std::string s;
	for (int i = 0; i < 128 && text[i]; ++i)
		s += static_cast<char> (text[i]);
	return s;
}

// Widens each byte to one char16, so only ASCII input gives the intended text.
String16 wide (const std::string& s) { return String16 (s.begin (), s.end ()); }

// The buffer starts zeroed. When toString writes nothing, the result is "", which the meter_huge
// case relies on.
std::string display (const Parameter& p, double normalized)
{
	String128 text {};
	p.toString (normalized, text);
	return narrow (text);
}

// Arguments are title, identifier, units, minimum, maximum, default plain value and flags. The
// default of 500 ms lies at log(10)/log(100) = 0.5 on this exponential range.
struct Release : KVExpRangeParameter
{
	Release () : KVExpRangeParameter (STR16 ("Release"), 0, STR16 ("ms"), 50.0, 5000.0, 500.0, 1)
	{
		setPrecision (0);
	}
};
// Linear from −12 to 0 dB. The default of −6 dB sits at (−6 + 12) / 12 = 0.5.
struct Ceiling : KVRangeParameter
{
	Ceiling () : KVRangeParameter (STR16 ("Peak Ceiling"), 1, STR16 ("dB"), -12.0, 0.0, -6.0, 1)
	{
		setPrecision (1);
	}
};
struct Gain : KVRangeParameter
{
	Gain () : KVRangeParameter (STR16 ("Gain"), 2, STR16 ("dB"), -20.0, 20.0, 0.0, 1) { setPrecision (1); }
};
// No setPrecision call, so the test below shows the base class's default precision of 4 decimals.
struct Meter : KVRangeParameter
{
	Meter () : KVRangeParameter (STR16 ("VuIn"), 5, STR16 ("dB"), 0.0, 1.0, 0.0, 2) {}
};

} // namespace

TEST (KVExpRangeParameter, MapsReleaseExponentiallyWithoutClamping)
{
	Release p;
	EXPECT_EQ (p.getInfo ().defaultNormalizedValue, 0.5);
	EXPECT_EQ (p.getNormalized (), 0.5);
	EXPECT_DOUBLE_EQ (p.toPlain (0.0), 50.0);
	EXPECT_NEAR (p.toPlain (1.0), 5000.0, 5000.0 * 4e-16);
	EXPECT_DOUBLE_EQ (p.toNormalized (5.0), -0.5);
	EXPECT_DOUBLE_EQ (p.toNormalized (50000.0), 1.5);
	EXPECT_DOUBLE_EQ (p.toPlain (0.25), 50.0 * std::pow (100.0, 0.25));
	// No logarithm of zero or below reaches the host.
	EXPECT_EQ (p.toNormalized (0.0), 0.0);
	EXPECT_EQ (p.toNormalized (-3.0), 0.0);
}

TEST (KVRangeParameter, StartsFromTheBaseStateWithTheTableValues)
{
	Ceiling c;
	const ParameterInfo& info = c.getInfo ();
	EXPECT_EQ (info.id, 1u);
	EXPECT_EQ (info.stepCount, 0);
	EXPECT_EQ (info.unitId, kRootUnitId);
	EXPECT_EQ (info.flags, 1);
	EXPECT_EQ (info.shortTitle[0], 0);
	EXPECT_EQ (info.defaultNormalizedValue, 0.5);
	EXPECT_EQ (c.getMin (), -12.0);
	EXPECT_EQ (c.getMax (), 0.0);
	Meter m;
	EXPECT_EQ (m.getPrecision (), 4);
	// Both classes answer the object type queries as the SDK's range parameter.
	EXPECT_TRUE (c.isTypeOf (RangeParameter::getFClassID ()));
	EXPECT_STREQ (c.isA (), RangeParameter::getFClassID ());
	Release r;
	EXPECT_STREQ (r.isA (), RangeParameter::getFClassID ());
}

// A 200-letter title keeps only its first 127 characters, leaving room for the terminator in the
// 128-character field. Null units give an empty units field.
TEST (KVRangeParameter, CutsTitlesAt127Characters)
{
	String16 title (200, STR16 ('x'));
	for (size_t i = 0; i < title.size (); ++i)
		title[i] = static_cast<Steinberg::char16> (STR16 ('a') + i % 26);
	KVRangeParameter p (title.c_str (), 7, nullptr, 0.0, 1.0, 0.0, 0);
	const String16 stored (p.getInfo ().title);
	EXPECT_EQ (stored, title.substr (0, 127));
	EXPECT_EQ (p.getInfo ().units[0], 0);
}

struct DisplayCase
{
	const char* name;
	int which; // 0 release, 1 ceiling, 2 gain, 3 meter
	double normalized;
	const char* text;
};

// Lets gtest name a failing case by its name field instead of dumping its bytes.
void PrintTo (const DisplayCase& c, std::ostream* os) { *os << c.name; }

class ParameterDisplay : public ::testing::TestWithParam<DisplayCase>
{
};

// All four parameters are built for every case, and which selects the one under test.
TEST_P (ParameterDisplay, ShowsThePlainValue)
{
	const DisplayCase& c = GetParam ();
	Release release;
	Ceiling ceiling;
	Gain gain;
	Meter meter;
	const Parameter* params[] = {&release, &ceiling, &gain, &meter};
	EXPECT_EQ (display (*params[c.which], c.normalized), c.text);
}

// release_quarter is 50·100^0.25 ≈ 158.1, shown with no decimals. A NaN ceiling still shows "0.0".
// A meter value too long for 128 characters yields empty text.
INSTANTIATE_TEST_SUITE_P (
    Table, ParameterDisplay,
    ::testing::Values (DisplayCase {"release_min", 0, 0.0, "50"}, DisplayCase {"release_mid", 0, 0.5, "500"},
                       DisplayCase {"release_max", 0, 1.0, "5000"},
                       DisplayCase {"release_quarter", 0, 0.25, "158"},
                       DisplayCase {"ceiling_top", 1, 1.0, "0.0"},
                       DisplayCase {"ceiling_near_zero", 1, 0.999999, "0.0"},
                       DisplayCase {"ceiling_mid", 1, 0.5, "-6.0"},
                       DisplayCase {"ceiling_not_a_number", 1, std::nan (""), "0.0"},
                       DisplayCase {"gain_mid", 2, 0.5, "0.0"}, DisplayCase {"gain_min", 2, 0.0, "-20.0"},
                       DisplayCase {"gain_max", 2, 1.0, "20.0"}, DisplayCase {"meter", 3, 0.75, "0.7500"},
                       DisplayCase {"meter_tiny", 3, 0.00004, "0.0000"},
                       // Does not fit 128 characters: nothing rather than a cut number.
                       DisplayCase {"meter_huge", 3, 1e300, ""}),
    [] (const ::testing::TestParamInfo<DisplayCase>& info) { return std::string (info.param.name); });

// At precision 1, both −0.0001 and −0.00004 would round to "-0.0". Only the first keeps its minus
// sign, so the cut-off lies between them and does not follow the digits shown.
TEST (KVRangeParameter, NearZeroRuleDoesNotDependOnPrecision)
{
	Ceiling c; // plain = -12 + 12 x
	const double minus00001 = (-0.0001 + 12.0) / 12.0;
	const double minus000004 = (-0.00004 + 12.0) / 12.0;
	EXPECT_EQ (display (c, minus00001), "-0.0");
	EXPECT_EQ (display (c, minus000004), "0.0");
}

struct EntryCase
{
	const char* name;
	int which; // 0 release, 1 ceiling, 2 gain
	const char* text;
	bool accepted;
	double normalized;
};

void PrintTo (const EntryCase& c, std::ostream* os) { *os << c.name; }

class ParameterEntry : public ::testing::TestWithParam<EntryCase>
{
};

// −123 is a sentinel. A refused text must leave it as it was, and an accepted one must land within
// 1e-12 of the expected value.
TEST_P (ParameterEntry, ReadsPlainUnitsClampedIntoTheRange)
{
	const EntryCase& c = GetParam ();
	Release release;
	Ceiling ceiling;
	Gain gain;
	const Parameter* params[] = {&release, &ceiling, &gain};
	const String16 text = wide (c.text);
	ParamValue value = -123.0;
	EXPECT_EQ (params[c.which]->fromString (text.c_str (), value), c.accepted);
	if (c.accepted)
		EXPECT_NEAR (value, c.normalized, 1e-12);
	else
		EXPECT_EQ (value, -123.0);
}

// Leading spaces and trailing units are accepted. "1e999" overflows to infinity and clamps to 1.0.
// "nan" and a lone "-" are refused. A ceiling of "-3" gives (−3 + 12) / 12 = 0.75.
INSTANTIATE_TEST_SUITE_P (
    Table, ParameterEntry,
    ::testing::Values (EntryCase {"release_log", 0, "1000", true, std::log (20.0) / std::log (100.0)},
                       EntryCase {"release_above", 0, "20000", true, 1.0},
                       EntryCase {"release_below", 0, "10", true, 0.0},
                       EntryCase {"release_with_units", 0, "500 ms", true, 0.5},
                       EntryCase {"ceiling", 1, "-3", true, 0.75},
                       EntryCase {"ceiling_above", 1, "6", true, 1.0},
                       EntryCase {"gain", 2, " 10.0", true, 0.75},
                       EntryCase {"gain_infinite", 2, "1e999", true, 1.0},
                       EntryCase {"empty", 2, "", false, 0.0},
                       EntryCase {"blank", 2, "   ", false, 0.0},
                       EntryCase {"words", 2, "loud", false, 0.0},
                       EntryCase {"not_a_number", 2, "nan", false, 0.0},
                       EntryCase {"minus_only", 0, "-", false, 0.0}),
    [] (const ::testing::TestParamInfo<EntryCase>& info) { return std::string (info.param.name); });

// 100000 digits and null text are refused outright, and so is text that begins with a lone
// surrogate. Digits followed by a broken character are still read: "5" on gain gives (5 + 20) / 40
// = 0.625.
TEST (ParameterEntry, RefusesAbsurdAndBrokenTextCleanly)
{
	Gain gain;
	Release release;
	ParamValue value = 0.0;
	const String16 longText (100000, STR16 ('9'));
	EXPECT_FALSE (gain.fromString (longText.c_str (), value));
	EXPECT_FALSE (release.fromString (longText.c_str (), value));
	// A lone surrogate is not text a number can come from.
	const Steinberg::char16 brokenText[] = {0xD800, STR16 ('5'), 0};
	EXPECT_FALSE (gain.fromString (brokenText, value));
	EXPECT_FALSE (gain.fromString (nullptr, value));
	const Steinberg::char16 digitsThenGarbage[] = {STR16 ('5'), 0xD800, 0};
	EXPECT_TRUE (gain.fromString (digitsThenGarbage, value));
	EXPECT_DOUBLE_EQ (value, 25.0 / 40.0);
}
