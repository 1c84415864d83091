// process () allocates nothing, takes no lock and calls into the kernel for
// nothing, on every path a block can take. The checker counts what happens on
// the armed thread, plug-in code included (it binds to this executable's
// malloc, operator new and lock functions).
#include "plugfixture.h"
#include "rtcheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace kvtest {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The checker must see what it is meant to see, also inside a dlopen'ed module;
// otherwise a clean result below proves nothing.
TEST (RealtimeChecker, CountsAllocationsLocksAndSystemCalls)
{
	if (!rtCountingAvailable ())
		GTEST_SKIP () << "allocation and lock counting is not compiled into sanitizer builds";
	{
		// Through volatile pointers: the compiler may not drop a pair it can see.
		void* (*volatile allocate) (size_t) = std::malloc;
		void (*volatile release) (void*) = std::free;
		ArmedScope armed;
		release (allocate (32));
		int* volatile number = new int (1);
		delete number;
		char* copy = ::strdup ("inside the C library");
		std::free (copy);
		const RtCounts c = armed.counts ();
		EXPECT_EQ (c.allocations, 3);
		EXPECT_EQ (c.deallocations, 3);
	}
	{
		std::mutex m;
		ArmedScope armed;
		m.lock ();
		m.unlock ();
		EXPECT_EQ (armed.counts ().locks, 1);
	}
	{
		// The factory's createInstance allocates inside the plug-in module.
		auto module = sharedModule ();
		ASSERT_TRUE (module);
		ArmedScope armed;
		void* obj = nullptr;
		module->factory ()->createInstance (module->classes ()[0].info.cid, IComponent::iid, &obj);
		const RtCounts c = armed.counts ();
		static_cast<FUnknown*> (obj)->release ();
		EXPECT_GE (c.allocations, 1) << "allocations inside the module are not seen";
	}
	const RtRun run = runRealtimeChecked ([] { ::syscall (SYS_getpid); });
	if (!run.syscallsChecked)
		GTEST_SKIP () << "system calls are not checked here: " << run.syscallNote;
	EXPECT_EQ (run.counts.syscalls, 1);
	ASSERT_EQ (run.counts.syscallNumbers.size (), 1u);
	EXPECT_EQ (run.counts.syscallNumbers[0], long (SYS_getpid));
}

TEST (RealtimeChecker, OtherThreadsAreNotCounted)
{
	if (!rtCountingAvailable ())
		GTEST_SKIP () << "not compiled into sanitizer builds";
	std::atomic<int> stage {0};
	std::thread other ([&stage] {
		while (stage.load () != 1)
			;
		for (int i = 0; i < 5; ++i)
			std::free (std::malloc (64));
		stage.store (2);
	});
	RtCounts counted;
	{
		ArmedScope armed;
		stage.store (1);
		while (stage.load () != 2)
			;
		counted = armed.counts ();
	}
	other.join ();
	EXPECT_TRUE (counted.clean ()) << counted.describe ();
}

//------------------------------------------------------------------------
enum class BlockKind
{
	kEngine,
	kEngineWithParameters,
	kBypass,
	kSilence,
	kNoBuses,
	kZeroSamples,
	kInactive,
	kMismatchedChannels,
	kInPlace
};

struct RealtimeCase
{
	const char* name;
	BlockKind kind;
	int32 sampleSize;
};

class ProcessIsRealtimeSafe : public ::testing::TestWithParam<RealtimeCase>
{
};

TEST_P (ProcessIsRealtimeSafe, NoAllocationNoLockNoSystemCall)
{
	const RealtimeCase& c = GetParam ();
	ProcessSettings settings;
	settings.symbolicSampleSize = c.sampleSize;
	settings.maxSamples = 512;
	settings.activate = c.kind != BlockKind::kInactive;
	ProcessorHost host (settings);
	ASSERT_TRUE (host.ok ());

	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = c.sampleSize;
	layout.maxSamples = 512;
	layout.inPlace = c.kind == BlockKind::kInPlace;
	if (c.kind == BlockKind::kMismatchedChannels)
		layout.outputChannels = {1};
	kvhost::ProcessBuffers buffers (layout);
	fillInputs (buffers, 0, 1.5);
	// The host's queues are reserved up front, as a real-time host does.
	kvhost::ParameterChanges in (16, 8);
	kvhost::ParameterChanges out (16, 8);
	if (c.kind == BlockKind::kSilence)
		buffers.setInputSilenceFlags (0, 3);
	if (c.kind == BlockKind::kBypass)
	{
		kvhost::ParameterChanges bypass (1, 1);
		bypass.add (10, 1.0);
		host.sendParameters (bypass);
	}

	IAudioProcessor* processor = host.processor ();
	auto block = [&] (int n) {
		in.clear ();
		out.clear ();
		if (c.kind == BlockKind::kEngineWithParameters || c.kind == BlockKind::kNoBuses)
		{
			// Every kind of queue: stored ones with several points, ignored ones, an empty one.
			in.add (0, 0.1 * (n % 10), 0);
			in.add (0, 0.05 * (n % 10), 300);
			in.add (1, 0.3, 0);
			in.add (2, n % 2 ? 0.9 : 0.2, 17);
			in.add (3, n % 3 ? 1.0 : 0.0, 0);
			in.add (4, n % 2 ? 1.0 : 0.0, 0);
			in.add (7, 1.0, 0);
			in.add (42, 1.0, 0);
			in.queueFor (10);
		}
		buffers.setParameterChanges (&in, &out);
		ProcessData& data = buffers.prepare (c.kind == BlockKind::kZeroSamples ? 0 : 512);
		if (c.kind == BlockKind::kNoBuses)
		{
			data.numInputs = 0;
			data.numOutputs = 0;
		}
		processor->process (data);
	};

	// Warm up: first blocks may touch memory for the first time (page faults are fine).
	for (int n = 0; n < 4; ++n)
		block (n);
	const RtRun run = runRealtimeChecked ([&] {
		for (int n = 0; n < 64; ++n)
			block (n);
	});
	if (rtCountingAvailable ())
	{
		EXPECT_TRUE (run.counts.clean ()) << run.counts.describe ();
	}
	if (!run.syscallsChecked)
		std::printf ("note: system calls not checked: %s\n", run.syscallNote.c_str ());
	if (!rtCountingAvailable () && !run.syscallsChecked)
		GTEST_SKIP () << "no checker available in this build";
	EXPECT_EQ (buffers.guardReport (), "");
}

INSTANTIATE_TEST_SUITE_P (
    Paths, ProcessIsRealtimeSafe,
    ::testing::Values (RealtimeCase {"Engine32", BlockKind::kEngine, kSample32},
                       RealtimeCase {"Engine64", BlockKind::kEngine, kSample64},
                       RealtimeCase {"EngineWithParameters32", BlockKind::kEngineWithParameters, kSample32},
                       RealtimeCase {"EngineWithParameters64", BlockKind::kEngineWithParameters, kSample64},
                       RealtimeCase {"Bypass32", BlockKind::kBypass, kSample32},
                       RealtimeCase {"Bypass64", BlockKind::kBypass, kSample64},
                       RealtimeCase {"Silence32", BlockKind::kSilence, kSample32},
                       RealtimeCase {"Silence64", BlockKind::kSilence, kSample64},
                       RealtimeCase {"NoBusesWithParameters", BlockKind::kNoBuses, kSample32},
                       RealtimeCase {"ZeroSamples", BlockKind::kZeroSamples, kSample64},
                       RealtimeCase {"Inactive", BlockKind::kInactive, kSample32},
                       RealtimeCase {"MismatchedChannels", BlockKind::kMismatchedChannels, kSample32},
                       RealtimeCase {"InPlace64", BlockKind::kInPlace, kSample64}),
    [] (const auto& info) { return std::string (info.param.name); });

// The host side used in real-time loops is allocation-free as well.
TEST (RealtimeHost, PreparingBlocksAndFillingQueuesAllocatesNothing)
{
	if (!rtCountingAvailable ())
		GTEST_SKIP () << "not compiled into sanitizer builds";
	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = kSample64;
	layout.inputChannels = {2, 1};
	layout.outputChannels = {6};
	kvhost::ProcessBuffers buffers (layout);
	kvhost::ParameterChanges changes (8, 8);
	const RtRun run = runRealtimeChecked ([&] {
		for (int n = 0; n < 100; ++n)
		{
			changes.clear ();
			for (ParamID id = 0; id < 8; ++id)
				for (int32 offset = 0; offset < 8; ++offset)
					changes.add (id * 1000, 0.1 * offset, offset * 7);
			changes.add (99, 1.0); // full: refused, not grown
			buffers.setParameterChanges (&changes, nullptr);
			buffers.prepare (n % 1024);
		}
	});
	EXPECT_TRUE (run.counts.clean ()) << run.counts.describe ();
}

} // namespace
} // namespace kvtest
