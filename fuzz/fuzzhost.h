// What the fuzz targets share: a processor set up the way a host sets it up,
// its stored state read back through getState, the ceiling that a stored
// value stands for, and the rule for when the output must lie under it.
// Every broken invariant ends the run with a message (libFuzzer keeps the
// input that did it).
#pragma once

#include "plugparamids.h"
#include "plugprocessor.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

namespace kvfuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

[[noreturn]] inline void fail (const char* format, ...)
{
	std::va_list args;
	va_start (args, format);
	std::fprintf (stderr, "\n*** invariant broken: ");
	std::vfprintf (stderr, format, args);
	std::fprintf (stderr, "\n");
	va_end (args);
	std::abort ();
}

/** Reads a fuzz input front to back in a fixed format (so that fuzz/make_seeds.py can
    write meaningful seeds). Past the end every read gives zero. */
class ByteReader
{
public:
	ByteReader (const std::uint8_t* data, size_t size) : at (data), end (data + size) {}

	size_t remaining () const { return static_cast<size_t> (end - at); }
	bool empty () const { return at == end; }

	std::uint8_t u8 () { return at < end ? *at++ : 0; }
	// Little-endian; each byte read in its own statement (operand order is unspecified).
	std::uint16_t u16 ()
	{
		const unsigned lo = u8 ();
		const unsigned hi = u8 ();
		return static_cast<std::uint16_t> (lo | hi << 8);
	}
	std::uint32_t u32 ()
	{
		const std::uint32_t lo = u16 ();
		const std::uint32_t hi = u16 ();
		return lo | hi << 16;
	}
	std::int32_t i32 () { return static_cast<std::int32_t> (u32 ()); }
	double f64 ()
	{
		const std::uint64_t lo = u32 ();
		const std::uint64_t hi = u32 ();
		const std::uint64_t bits = lo | hi << 32;
		double v;
		std::memcpy (&v, &bits, sizeof v);
		return v;
	}
	bool bit (std::uint8_t flags, int index) const { return (flags >> index) & 1; }

private:
	const std::uint8_t* at;
	const std::uint8_t* end;
};

/** The six stored settings as getState writes them. */
struct Stored
{
	double release, peakCeiling, gain;
	int32 softKnee, lookAhead, bypass;
	int32 truePeak; // 1: the 12-byte extension followed the 44 bytes
};

inline Stored storedState (PlugProcessor& processor)
{
	MemoryStream stream;
	if (processor.getState (&stream) != kResultOk || (stream.getSize () != 44 && stream.getSize () != 56))
		fail ("getState did not write 44 bytes (56 with True Peak on)");
	const char* bytes = stream.getData ();
	Stored s;
	// This machine is little-endian, like the stream.
	std::memcpy (&s.release, bytes + 8, 8);
	std::memcpy (&s.peakCeiling, bytes + 16, 8);
	std::memcpy (&s.gain, bytes + 24, 8);
	std::memcpy (&s.softKnee, bytes + 32, 4);
	std::memcpy (&s.lookAhead, bytes + 36, 4);
	std::memcpy (&s.bypass, bytes + 40, 4);
	s.truePeak = 0;
	if (stream.getSize () == 56)
	{
		int32 version = 0;
		std::memcpy (&version, bytes + 48, 4);
		std::memcpy (&s.truePeak, bytes + 52, 4);
		if (std::memcmp (bytes + 44, "kvTP", 4) != 0 || version != 1 || s.truePeak != 1)
			fail ("getState wrote an extension other than True Peak on");
	}
	return s;
}

/** A processor created, initialized, negotiated to stereo, set up and activated, as a
    host does before its first block. */
inline IPtr<PlugProcessor> activeProcessor (double sampleRate, int32 setupSampleSize, int32 maxSamples)
{
	auto processor = owned (new PlugProcessor);
	if (processor->initialize (nullptr) != kResultOk)
		fail ("initialize refused");
	SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
	if (processor->setBusArrangements (&in, 1, &out, 1) != kResultTrue)
		fail ("stereo refused");
	ProcessSetup setup {kRealtime, setupSampleSize, maxSamples, sampleRate};
	processor->setupProcessing (setup);
	processor->setActive (true);
	return processor;
}

/** The linear ceiling that a stored (normalized) value stands for: -12..0 dB over 0..1. */
inline double ceilingFor (double normalized)
{
	return std::pow (10.0, (normalized * 12.0 - 12.0) * 0.05);
}

/** When the output must lie under the ceiling, and by how much it may exceed it.

    With the hard knee, every output sample is the delayed sample times 1/envelope (or 1,
    when the envelope is at most 1) times the current ceiling, and the envelope never
    falls below the peak window, which holds that same delayed sample: so |y| <= current
    ceiling, exactly, up to the rounding of a few operations. The current ceiling glides
    toward its target by the factor kGlide per processed sample; it started somewhere
    between 0 and the largest target ever applied. "Settled" means that distance, shrunk
    by the samples processed since the target last changed, is within 1e-12 of the
    target. The gain does not enter: the detector sees the gained signal.

    One more transient: right after look-ahead is switched on, the delay line holds up to
    one delay's worth of samples whose peaks never reached the window (they were to be
    measured as they left it). So look-ahead must be unchanged for one delay as well.

    Tolerance: 1e-9 of the ceiling (-180 dB), far above the rounding of a few operations
    (about 1e-15) and far below anything audible; a 32-bit sample adds its own rounding. */
class CeilingWatch
{
public:
	// The gain and ceiling glide pair: 1 ms at 44.1 kHz, the same at every rate.
	static constexpr double kGlide = 0.9513372797559418;
	static constexpr double kTolerance = 1e-9;

	/** After a block's parameter input: the stored values that are now in force. */
	void applied (const Stored& s)
	{
		const double t = ceilingFor (s.peakCeiling);
		if (std::isfinite (t))
			highest = std::max (highest, t); // some engines take even a non-finite setting's ceiling
		if (std::isfinite (s.peakCeiling) && std::isfinite (t))
		{
			if (!known || t != target)
				since = 0;
			target = t;
			known = true;
		}
		else if (!std::isfinite (s.peakCeiling))
		{
			// Kept or replaced: not known until a finite value comes.
			known = false;
			since = 0;
		}
		// (A finite value whose ceiling is not finite leaves the target as it was.)
		const bool look = s.lookAhead != 0;
		if (look != lookAhead)
			lookAheadSince = 0;
		lookAhead = look;
		hardKnee = s.softKnee != 1;
		bypass = s.bypass != 0;
	}

	/** The bound for the engine's output sample 'i' of the coming block, or a negative
	    value when none applies. 'delay' is the latency. */
	double bound (long i, long delay, bool sample32) const
	{
		if (!known || !hardKnee || bypass || !(target > 1e-300) || lookAheadSince + i < delay)
			return -1.0;
		const double steps = double (since + i + 1);
		const double distance = std::max (highest, target) * std::pow (kGlide, steps);
		if (!(distance <= 1e-12 * target))
			return -1.0;
		return target * (1.0 + kTolerance + (sample32 ? 2.0 * FLT_EPSILON : 0.0));
	}

	/** After an engine block of n samples. */
	void advance (long n)
	{
		since += n;
		lookAheadSince += n;
	}

	bool isBypass () const { return bypass; }

private:
	double highest {0.0};
	double target {0.0};
	bool known {false};
	long since {0};
	bool lookAhead {false};
	long lookAheadSince {1L << 30};
	bool hardKnee {true};
	bool bypass {false};
};

/** Values that hosts, damaged projects and broken upstream plug-ins produce. */
constexpr double kSpecialValues[] = {
    std::numeric_limits<double>::quiet_NaN (),
    -std::numeric_limits<double>::quiet_NaN (),
    std::numeric_limits<double>::infinity (),
    -std::numeric_limits<double>::infinity (),
    DBL_MAX,
    -DBL_MAX,
    DBL_MIN,
    4.9e-324,
    -0.0,
    0.0,
    0.5,
    1.0,
    -1.0,
    1e300,
    -1e300,
    1e-300,
    FLT_MAX,
    1e10,
    2.0,
    0.9999999999999999,
    1.0000000000000002,
    0.5000000000000001,
};
constexpr size_t kNumSpecialValues = sizeof (kSpecialValues) / sizeof (kSpecialValues[0]);

/** A parameter value: u8 kind, then a special value's index (u8), raw bits (f64) or a
    value within 0..1 (u16 / 65535). */
inline double readValue (ByteReader& in)
{
	switch (in.u8 () % 4)
	{
		case 0: return kSpecialValues[in.u8 () % kNumSpecialValues];
		case 1: return in.f64 ();
		default: return in.u16 () / 65535.0;
	}
}

} // namespace kvfuzz
