// Non-finite and extreme values through the built bundle, in parameter
// changes and in the samples. Nothing may crash, the meters must report
// values a host can show (0..1), finite input must give finite output, and
// nothing may get stuck: once the bad values stop, the output is back to
// normal limiting within the look-ahead delay, the peak window and the
// release time.
#include "plugfixture.h"
#include "plugparamids.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN ();
constexpr double kInf = std::numeric_limits<double>::infinity ();
constexpr double kRate = 44100.0;
constexpr int32 kBlock = 441; // 10 ms

// A sine whose period divides into whole samples, so every stretch of the peak window
// holds the same peak: the clean limiter settles and stays put. It is 12 dB above the
// default ceiling of -6 dB.
constexpr double kAmplitude = 2.0;
constexpr long kPeriod = 100;
double sine (long index)
{
	return kAmplitude * std::sin (2.0 * kPi * double (index % kPeriod) / double (kPeriod));
}

// The defaults: ceiling -6 dB, release 500 ms.
const double kCeiling = std::pow (10.0, -6.0 / 20.0);
constexpr long kReleaseBlocks = 50;

// Delay (5 ms), window (25 ms), the gain and ceiling glides (a few ms) and the release
// time, in whole blocks, with a block to spare: from then on the output must be normal.
constexpr long kRecoveryBlocks = 1 + 3 + kReleaseBlocks + 1;
constexpr long kCheckedBlocks = 10;

constexpr long kFirstBad = 20;  // the limiter has long settled by then
constexpr long kBadBlocks = 4;
constexpr long kLastBlock = kFirstBad + kBadBlocks + kRecoveryBlocks + kCheckedBlocks;

/** What is done to one instance in one block: a parameter change and/or a sample edit. */
struct Disturbance
{
	std::string name;
	// Parameter: sent in every bad block, then 'normal' once in the block after.
	bool hasParameter {false};
	ParamID id {0};
	double bad {0.0};
	double normal {0.0};
	// Samples: which ones of a bad block are replaced with 'sample'.
	enum Samples
	{
		kNone,
		kAll,
		kLeftOnly,
		kOneSample,
		kEveryOther
	} samples {kNone};
	double sample {0.0};
};

void PrintTo (const Disturbance& d, std::ostream* os) { *os << d.name; }

Disturbance parameter (std::string name, ParamID id, double bad, double normal)
{
	Disturbance d {name};
	d.hasParameter = true;
	d.id = id;
	d.bad = bad;
	d.normal = normal;
	return d;
}

Disturbance samples (const char* name, Disturbance::Samples which, double value)
{
	Disturbance d {name};
	d.samples = which;
	d.sample = value;
	return d;
}

bool replaced (const Disturbance& d, int32 ch, int32 i)
{
	switch (d.samples)
	{
		case Disturbance::kNone: return false;
		case Disturbance::kAll: return true;
		case Disturbance::kLeftOnly: return ch == 0;
		case Disturbance::kOneSample: return ch == 1 && i == kBlock / 2;
		case Disturbance::kEveryOther: return i % 2 == 0;
	}
	return false;
}

struct BlockResult
{
	double peak {0.0};       // largest |output| of the block, both channels
	bool finite {true};      // every output sample finite
	bool metersInRange {true};
};

/** Runs kLastBlock blocks; 'disturb' says whether this instance gets the bad values. */
std::vector<BlockResult> runInstance (const Disturbance& d, int32 sampleSize, bool disturb)
{
	std::vector<BlockResult> results;
	ProcessSettings settings;
	settings.sampleRate = kRate;
	settings.symbolicSampleSize = sampleSize;
	settings.maxSamples = kBlock;
	ProcessorHost host (settings);
	if (!host.ok ())
		return results;
	auto buffers = host.makeBuffers ();
	kvhost::ParameterChanges in (4, 2), out (8, 4);
	for (long block = 0; block < kLastBlock; ++block)
	{
		const bool bad = block >= kFirstBad && block < kFirstBad + kBadBlocks;
		in.clear ();
		out.clear ();
		if (d.hasParameter && bad && disturb)
			in.add (d.id, d.bad);
		if (d.hasParameter && block == kFirstBad + kBadBlocks)
			in.add (d.id, d.normal); // both instances: the same settings from here on
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < kBlock; ++i)
				buffers->setSample (kInput, 0, ch, i,
				                    bad && disturb && replaced (d, ch, i) ? d.sample
				                                                          : sine (block * kBlock + i + 37 * ch));
		EXPECT_EQ (host.run (*buffers, kBlock, &in, &out), kResultOk);

		BlockResult r;
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < kBlock; ++i)
			{
				const double y = buffers->sample (kOutput, 0, ch, i);
				r.finite = r.finite && std::isfinite (y);
				if (std::fabs (y) > r.peak)
					r.peak = std::fabs (y);
			}
		for (const SentPoint& p : sentPoints (out))
			r.metersInRange = r.metersInRange && p.value >= 0.0 && p.value <= 1.0;
		results.push_back (r);
	}
	EXPECT_EQ (buffers->guardReport (), "");
	return results;
}

class BadValues : public ::testing::TestWithParam<std::tuple<Disturbance, int32>>
{
};

TEST_P (BadValues, NoStuckStateAfterwards)
{
	const auto& [d, sampleSize] = GetParam ();
	const auto clean = runInstance (d, sampleSize, false);
	const auto hit = runInstance (d, sampleSize, true);
	ASSERT_EQ (clean.size (), size_t (kLastBlock));
	ASSERT_EQ (hit.size (), size_t (kLastBlock));

	// The output is bounded by the ceiling (hard knee, glides settled), give or take the
	// rounding of the last few operations, and of a 32-bit sample.
	const double bound = kCeiling * (sampleSize == kSample64 ? 1.0 + 1e-9 : 1.0 + 2.0 * FLT_EPSILON);
	const long recovered = kFirstBad + kBadBlocks + kRecoveryBlocks;
	// Non-finite values must leave no trace. A finite value far outside the range is a
	// setting like any other, and the limiter's arithmetic follows it: a ceiling of
	// almost nothing, say, builds an enormous envelope that then takes its release time
	// per 19 dB. Those cases are held to everything but the return time.
	const bool recovers = d.samples != Disturbance::kNone || !std::isfinite (d.bad);
	if (!recovers)
	{
		EXPECT_LE (hit.back ().peak, bound);
	}
	for (long block = 0; block < kLastBlock; ++block)
	{
		SCOPED_TRACE (::testing::Message () << "block " << block);
		const BlockResult& h = hit[size_t (block)];
		const BlockResult& c = clean[size_t (block)];
		EXPECT_TRUE (c.finite);
		EXPECT_TRUE (h.metersInRange) << "a meter or lamp value outside 0..1 went to the host";
		// Finite input gives finite output; after non-finite samples, once the delay line
		// holds none of them any more.
		const bool finiteInput = d.samples == Disturbance::kNone || block < kFirstBad ||
		                         block > kFirstBad + kBadBlocks;
		if (finiteInput)
		{
			EXPECT_TRUE (h.finite);
		}
		if (block < kFirstBad)
		{
			EXPECT_EQ (h.peak, c.peak) << "the instances differ before the bad values came";
		}
		if (block >= recovered && recovers)
		{
			EXPECT_LE (h.peak, bound);
			// Normal limiting: the peaks of the two instances within 1 dB of each other (the
			// clean one sits at the ceiling).
			EXPECT_GT (h.peak, c.peak * 0.891) << "still held down";
			EXPECT_LT (h.peak, c.peak * 1.122);
		}
	}
	EXPECT_LE (clean.back ().peak, bound);
	EXPECT_GT (clean.back ().peak, kCeiling * 0.99) << "the clean limiter should be limiting at the ceiling";
}

std::vector<Disturbance> disturbances ()
{
	std::vector<Disturbance> list;
	struct Bad
	{
		const char* name;
		double value;
	};
	const Bad bad[] = {{"NaN", kNaN}, {"Inf", kInf}, {"MinusInf", -kInf}, {"Huge", 1e300}, {"MinusHuge", -1e300}};
	struct Param
	{
		const char* name;
		ParamID id;
		double normal;
	};
	const Param params[] = {{"Release", kReleaseId, 0.5}, {"Ceiling", kPeakCeilingId, 0.5}, {"Gain", kGainId, 0.5},
	                        {"SoftKnee", kSoftKneeId, 0.0}, {"LookAhead", kLookAheadId, 0.0},
	                        {"Bypass", kBypassId, 0.0}};
	for (const Param& p : params)
		for (const Bad& b : bad)
			list.push_back (parameter (std::string (p.name) + b.name, p.id, b.value, p.normal));
	list.push_back (samples ("NaNBurst", Disturbance::kAll, kNaN));
	list.push_back (samples ("InfBurst", Disturbance::kAll, kInf));
	list.push_back (samples ("MinusInfBurst", Disturbance::kAll, -kInf));
	list.push_back (samples ("NaNLeftOnly", Disturbance::kLeftOnly, kNaN));
	list.push_back (samples ("InfLeftOnly", Disturbance::kLeftOnly, kInf));
	list.push_back (samples ("OneNaN", Disturbance::kOneSample, kNaN));
	list.push_back (samples ("OneInf", Disturbance::kOneSample, kInf));
	list.push_back (samples ("InfEveryOther", Disturbance::kEveryOther, kInf));
	return list;
}

INSTANTIATE_TEST_SUITE_P (Table, BadValues,
                          ::testing::Combine (::testing::ValuesIn (disturbances ()),
                                              ::testing::Values (int32 (kSample32), int32 (kSample64))),
                          [] (const auto& info) {
	                          return std::string (std::get<0> (info.param).name) +
	                                 (std::get<1> (info.param) == kSample64 ? "64" : "32");
                          });

//------------------------------------------------------------------------
// A soft-knee value is truncated toward zero; one whose integer part is no 32-bit
// integer (NaN, infinities, beyond the range) gives the hard knee, stored as 0.
TEST (SoftKneeValues, TruncatedWhereAnIntegerExistsElseHard)
{
	struct Case
	{
		double value;
		int32 stored;
	};
	const Case cases[] = {{kNaN, 0},
	                      {kInf, 0},
	                      {-kInf, 0},
	                      {1e300, 0},
	                      {2147483648.0, 0},
	                      {2147483647.9, 2147483647},
	                      {-2147483648.0, INT32_MIN},
	                      {-2147483648.9, INT32_MIN},
	                      {-2147483649.0, 0},
	                      {1.9999, 1},
	                      {-0.9, 0}};
	ProcessorHost host;
	ASSERT_TRUE (host.ok ());
	for (const Case& c : cases)
	{
		kvhost::ParameterChanges in (1, 1);
		in.add (kSoftKneeId, c.value);
		host.sendParameters (in);
		EXPECT_EQ (host.state ().softKnee, c.stored) << c.value;
	}
}

//------------------------------------------------------------------------
// Finite samples at the far ends of the number range follow the limiter's arithmetic
// like any other: finite output, held under the ceiling, meters a host can show. (An
// enormous peak makes an enormous envelope, which then takes its release time per
// 19 dB to come back: that is the limiter working, not a stuck state.)
struct ExtremeSamples
{
	const char* name;
	int32 sampleSize;
	double value;
};

void PrintTo (const ExtremeSamples& c, std::ostream* os) { *os << c.name; }

class ExtremeFiniteSamples : public ::testing::TestWithParam<ExtremeSamples>
{
};

TEST_P (ExtremeFiniteSamples, StayFiniteAndUnderTheCeiling)
{
	const ExtremeSamples& c = GetParam ();
	ProcessSettings settings;
	settings.symbolicSampleSize = c.sampleSize;
	settings.maxSamples = kBlock;
	ProcessorHost host (settings);
	ASSERT_TRUE (host.ok ());
	auto buffers = host.makeBuffers ();
	kvhost::ParameterChanges out (8, 4);
	const double bound = kCeiling * (c.sampleSize == kSample64 ? 1.0 + 1e-9 : 1.0 + 2.0 * FLT_EPSILON);
	for (long block = 0; block < 40; ++block)
	{
		SCOPED_TRACE (::testing::Message () << "block " << block);
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < kBlock; ++i)
			{
				// Blocks of the extreme value (alternating in sign), then normal signal.
				const long n = block * kBlock + i;
				const bool extreme = block % 8 < 3;
				buffers->setSample (kInput, 0, ch, i, extreme ? (n % 2 ? c.value : -c.value) : sine (n));
			}
		out.clear ();
		ASSERT_EQ (host.run (*buffers, kBlock, nullptr, &out), kResultOk);
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < kBlock; ++i)
			{
				const double y = buffers->sample (kOutput, 0, ch, i);
				ASSERT_TRUE (std::isfinite (y)) << "sample " << i << " of channel " << ch;
				// The settings never change: the ceiling only glides up from zero at the start.
				ASSERT_LE (std::fabs (y), bound) << "sample " << i << " of channel " << ch;
			}
		for (const SentPoint& p : sentPoints (out))
			EXPECT_TRUE (p.value >= 0.0 && p.value <= 1.0) << "id " << p.id << ": " << p.value;
	}
	EXPECT_EQ (buffers->guardReport (), "");
}

INSTANTIATE_TEST_SUITE_P (
    Table, ExtremeFiniteSamples,
    ::testing::Values (ExtremeSamples {"FloatMax", kSample32, FLT_MAX},
                       ExtremeSamples {"FloatTiny", kSample32, FLT_TRUE_MIN},
                       ExtremeSamples {"FloatHuge", kSample32, 1e30},
                       ExtremeSamples {"DoubleMax", kSample64, DBL_MAX},
                       ExtremeSamples {"DoubleQuarterMax", kSample64, DBL_MAX / 4.0},
                       ExtremeSamples {"DoubleHuge", kSample64, 1e200},
                       ExtremeSamples {"DoubleTiny", kSample64, 4.9e-324},
                       ExtremeSamples {"DoubleSmallNormal", kSample64, DBL_MIN}),
    [] (const auto& info) { return std::string (info.param.name); });

// A damaged project can hold a ceiling far above its range (normalized 70 is about
// +830 dB): the limiter then passes values larger than any float. A 32-bit host buffer
// gets the largest float of the sign instead of an infinity.
TEST (FloatOutput, SaturatesAtTheFloatRange)
{
	ProcessSettings settings;
	settings.symbolicSampleSize = kSample32;
	settings.maxSamples = kBlock;
	ProcessorHost host (settings);
	ASSERT_TRUE (host.ok ());
	kvhost::ParameterChanges in (8, 4);
	in.add (kPeakCeilingId, 70.0);
	in.add (kGainId, 1.0); // +20 dB
	auto buffers = host.makeBuffers ();
	long saturated = 0;
	for (long block = 0; block < 10; ++block)
	{
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < kBlock; ++i)
				buffers->setSample (kInput, 0, ch, i, (i % 2 ? 1e38 : -1e38));
		ASSERT_EQ (host.run (*buffers, kBlock, block == 0 ? &in : nullptr), kResultOk);
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < kBlock; ++i)
			{
				const double y = buffers->sample (kOutput, 0, ch, i);
				ASSERT_TRUE (std::isfinite (y)) << "block " << block << " sample " << i;
				if (std::fabs (y) == double (FLT_MAX))
					++saturated;
			}
	}
	// Once the first input has left the delay line and the glides have come up, every
	// sample is 1e39 in 64 bits: the largest float in 32.
	EXPECT_GT (saturated, 8 * 2 * kBlock);
}

} // namespace
} // namespace kvtest
