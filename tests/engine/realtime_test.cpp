// The audio thread must not allocate: processBlock and process are run here with
// every allocation function of the C library counted (operator new ends in them
// too), in every variant of the engine. Also: the flush-to-zero scope of process
// gives the caller its floating-point mode back.

#include "fakeparameterchanges.h"
#include "instructionset.h"

#include "denormals.h"
#include "levelmeters.h"
#include "limiterengine.h"
#include "plugparamids.h"
#include "plugprocessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Allocation counting: the executable's own malloc family, forwarding to glibc's.
extern "C" {
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
inline void count ()
{
	if (counting)
		++allocations;
}
} // namespace

extern "C" {
void* malloc (size_t size)
{
	count ();
	return __libc_malloc (size);
}
void* calloc (size_t n, size_t size)
{
	count ();
	return __libc_calloc (n, size);
}
void* realloc (void* p, size_t size)
{
	count ();
	return __libc_realloc (p, size);
}
void* memalign (size_t alignment, size_t size)
{
	count ();
	return __libc_memalign (alignment, size);
}
void* aligned_alloc (size_t alignment, size_t size)
{
	count ();
	return __libc_memalign (alignment, size);
}
int posix_memalign (void** p, size_t alignment, size_t size)
{
	count ();
	*p = __libc_memalign (alignment, size);
	return *p ? 0 : 12; // ENOMEM
}
void free (void* p)
{
	count ();
	__libc_free (p);
}
}

namespace kvtest {
namespace {

/** Counts the allocations and frees made by f on this thread. */
template <typename F>
long allocationsDuring (F&& f)
{
	allocations = 0;
	counting = true;
	f ();
	counting = false;
	return allocations;
}

TEST (Counting, seesAllocations)
{
#if defined(__SANITIZE_ADDRESS__)
	// AddressSanitizer brings its own operator new, which never reaches the malloc above:
	// nothing is counted in this build (the Release suite counts).
	GTEST_SKIP () << "allocations are not counted under AddressSanitizer";
#endif
	EXPECT_GE (allocationsDuring ([] {
		int* volatile p = new int (1);
		delete p;
	}),
	           2);
	EXPECT_GE (allocationsDuring ([] { std::vector<double> v (100); }), 2);
}

template <typename Sample>
void runEngineVariants ()
{
	const std::vector<int32_t> sizes = {1, 7, 64, 255, 256, 257, 1103, 4096, 10000};
	std::vector<Sample> inL (10000), inR (10000), outL (10000), outR (10000);
	for (size_t i = 0; i < inL.size (); ++i)
	{
		inL[i] = static_cast<Sample> (3.0 * std::sin (0.01 * static_cast<double> (i)));
		inR[i] = static_cast<Sample> (0.5 * std::cos (0.07 * static_cast<double> (i)));
	}
	inL[500] = static_cast<Sample> (INFINITY);
	Sample* in[2] = {inL.data (), inR.data ()};
	Sample* out[2] = {outL.data (), outR.data ()};

	for (InstructionSet set : runnableInstructionSets ())
	{
		for (double rate : {44100.0, 8000.0, 192000.0})
			for (int32_t knee : {0, 1})
				for (bool lookAhead : {false, true})
					for (bool truePeak : {false, true})
				{
					const InstructionSetScope scope (set);
					kv::LimiterEngine engine;
					kv::LevelMeters meters;
					engine.initialize ();
					meters.initialize ();
					ASSERT_TRUE (engine.activate (rate));
					meters.activate (rate);
					kv::LimiterParameters p;
					p.softKnee = knee;
					p.lookAhead = lookAhead;
					p.truePeak = truePeak;
					engine.applyParameters (p, rate);
					for (int round = 0; round < 3; ++round)
						for (int32_t n : sizes)
						{
							// The true-peak mode switched, and look-ahead with it, between blocks.
							if (round == 2 && (n == 64 || n == 1103))
							{
								p.truePeak = !p.truePeak;
								p.lookAhead = n == 64 ? !p.lookAhead : p.lookAhead;
								engine.applyParameters (p, rate);
							}
							// Gliding in the first round (fresh glide, then a new gain), settled later.
							if (round == 1 && n == 4096)
							{
								p.gain = 0.9;
								engine.applyParameters (p, rate);
							}
							const long count = allocationsDuring ([&] {
								const kv::ScopedDenormalsOff denormalsOff;
								engine.processBlock (in, out, n, meters);
								meters.sendChanges ([] (int, double) {});
							});
							ASSERT_EQ (count, 0) << nameOf (set) << ", " << sizeof (Sample) * 8 << "-bit, " << rate
							                     << " Hz, knee " << knee << ", look-ahead " << lookAhead
							                     << ", true peak " << truePeak << ", " << n
							                     << " samples";
						}
				}
	}
}

TEST (RealTime, processBlockAllocatesNothing64) { runEngineVariants<double> (); }
TEST (RealTime, processBlockAllocatesNothing32) { runEngineVariants<float> (); }

// Through process, with the parameter objects a host keeps ready (so that they do
// not allocate themselves): changes in, meter values out, bypass and silence.
TEST (RealTime, processAllocatesNothing)
{
	for (InstructionSet set : runnableInstructionSets ())
	{
		for (bool use64 : {true, false})
		{
			const InstructionSetScope scope (set);
			auto* processor = new PlugProcessor;
			processor->initialize (nullptr);
			ProcessSetup setup {kRealtime, use64 ? kSample64 : kSample32, 4096, 48000.0};
			processor->setupProcessing (setup);
			processor->setActive (true);

			FakeChanges in;
			for (ParamID id : {kReleaseId, kPeakCeilingId, kGainId, kSoftKneeId, kLookAheadId, kBypassId})
			{
				in.add (id, 0.5);
				in.queues.back ().points.reserve (4);
			}
			FakeChanges out;
			for (ParamID id : {kVuInId, kVuOutId, kOverInId, kOverOutId, kAboveId})
			{
				int32 index = 0;
				out.addParameterData (id, index)->addPoint (0, 0.0, index);
				out.queues.back ().points.reserve (4);
			}

			std::vector<double> l64 (4096), r64 (4096), o64L (4096), o64R (4096);
			std::vector<float> l32 (4096), r32 (4096), o32L (4096), o32R (4096);
			for (size_t i = 0; i < 4096; ++i)
			{
				l64[i] = l32[i] = static_cast<float> (2.0 * std::sin (0.02 * static_cast<double> (i)));
				r64[i] = r32[i] = static_cast<float> (-1.5 * std::sin (0.013 * static_cast<double> (i)));
			}
			double* in64[2] = {l64.data (), r64.data ()};
			double* out64[2] = {o64L.data (), o64R.data ()};
			float* in32[2] = {l32.data (), r32.data ()};
			float* out32[2] = {o32L.data (), o32R.data ()};

			for (int block = 0; block < 60; ++block)
			{
				for (FakeQueue& q : out.queues)
					q.points.clear ();
				// Settings move every few blocks; bypass and silence come and go.
				for (FakeQueue& q : in.queues)
				{
					q.points[0].second = q.id == kBypassId ? (block % 10 == 7 ? 1.0 : 0.0)
					                                       : (q.id == kSoftKneeId ? (block / 5) % 2 : 0.1 + 0.013 * block);
				}
				AudioBusBuffers inBus, outBus;
				inBus.numChannels = outBus.numChannels = 2;
				inBus.silenceFlags = block % 13 == 5 ? 3 : 0;
				if (use64)
				{
					inBus.channelBuffers64 = in64;
					outBus.channelBuffers64 = out64;
				}
				else
				{
					inBus.channelBuffers32 = in32;
					outBus.channelBuffers32 = out32;
				}
				ProcessData data;
				data.processMode = kRealtime;
				data.symbolicSampleSize = use64 ? kSample64 : kSample32;
				data.numSamples = (block * 997) % 4096 + 1;
				data.numInputs = data.numOutputs = 1;
				data.inputs = &inBus;
				data.outputs = &outBus;
				data.inputParameterChanges = block % 3 == 0 ? &in : nullptr;
				data.outputParameterChanges = &out;
				EXPECT_EQ (allocationsDuring ([&] { processor->process (data); }), 0) << nameOf (set) << ", block " << block;
			}
			processor->setActive (false);
			processor->terminate ();
			processor->release ();
		}
	}
}

#if defined(__SSE__)
TEST (FlushToZeroScope, givesTheCallerItsModeBack)
{
	const unsigned original = _mm_getcsr ();
	for (unsigned mode : {original & ~0x8040u, original | 0x8040u, (original & ~0x8040u) | 0x8000u})
	{
		_mm_setcsr (mode);
		{
			const kv::ScopedDenormalsOff denormalsOff;
			EXPECT_EQ (_mm_getcsr () & 0x8040u, 0x8040u);
			volatile double tiny = 1e-310;
			volatile double product = tiny * 0.5;
			EXPECT_EQ (product, 0.0);
		}
		EXPECT_EQ (_mm_getcsr (), mode);
	}
	_mm_setcsr (original);
}
#endif

} // namespace
} // namespace kvtest
