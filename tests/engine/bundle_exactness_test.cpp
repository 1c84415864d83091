// The built module, loaded the way a host loads it and driven only through the
// VST 3 interfaces, against the literal reference: the module's compiler, flags and
// run-time libraries (on Windows the DLL's own static C++ runtime) must not change
// a single output sample or output parameter point.

#include "bundleside.h"
#include "plugfixture.h"
#include "scenario.h"

#include <gtest/gtest.h>

namespace kvtest {
namespace {

struct BundleCase
{
	const char* name;
	uint64_t firstSeed;
	int seeds;
	int64_t samples;
	bool nonFinite;
};

class BundleExactness : public ::testing::TestWithParam<BundleCase>
{
};

TEST_P (BundleExactness, bundleEqualsReferenceBitForBit)
{
	const BundleCase& c = GetParam ();
	for (uint64_t seed = c.firstSeed; seed < c.firstSeed + static_cast<uint64_t> (c.seeds); ++seed)
	{
		BundleSide bundle (sharedModule ());
		ASSERT_TRUE (bundle.valid ());
		ReferenceSide reference;
		ScenarioOptions options;
		options.seed = seed;
		options.totalSamples = c.samples;
		options.nonFinite = c.nonFinite;
		EXPECT_EQ (compareSessions (bundle, reference, options), "");
	}
}

INSTANTIATE_TEST_SUITE_P (Sessions, BundleExactness,
                          ::testing::Values (BundleCase {"Random", 1, 6, 2000000, false},
                                             BundleCase {"NonFinite", 101, 3, 1000000, true}),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace kvtest
