// The two sides that the engine tests hold against each other, behind one
// block interface: the shipped processor driven through process (with its
// flush-to-zero, its parameter reading, silence and bypass), and the literal
// reference inside a plain model of the same frame.
#pragma once

#include "fakeparameterchanges.h"
#include "referencelimiter.h"

#include "denormals.h"
#include "paramstate.h"
#include "plugparamids.h"
#include "plugprocessor.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace kvtest {

struct Change
{
	ParamID id;
	double value;
};

/** One process call as a host makes it. */
struct Block
{
	int32_t numSamples {0};
	std::vector<double> left, right; // for 32-bit runs, values that a float holds exactly
	bool inputChanges {false};       // an input parameter-changes object is passed
	std::vector<Change> changes;     // its points, in order; several for one id make one queue
	uint64_t silenceFlags {0};
	bool outputChanges {true};       // an output parameter-changes object is passed
	std::set<ParamID> refused;       // ... that gives no queue for these ids
	bool inPlace {false};            // output buffers are the input buffers
};

struct Point
{
	ParamID id;
	int32_t offset;
	uint64_t bits;
	bool operator== (const Point& o) const { return id == o.id && offset == o.offset && bits == o.bits; }
};

/** Output samples as the bit patterns of their 64-bit values (32-bit outputs widened
    exactly), and the output parameter points in the order they were added. */
struct Result
{
	std::vector<uint64_t> left, right;
	std::vector<Point> points;
};

inline uint64_t bitsOf (double v)
{
	uint64_t b;
	std::memcpy (&b, &v, sizeof b);
	return b;
}
inline double fromBits (uint64_t b)
{
	double v;
	std::memcpy (&v, &b, sizeof v);
	return v;
}

template <typename Sample>
struct Buffers
{
	std::vector<Sample> inL, inR, outL, outR;
	Sample* in[2] {};
	Sample* out[2] {};

	Buffers (const Block& b)
	{
		const size_t n = static_cast<size_t> (b.numSamples > 0 ? b.numSamples : 1);
		inL.assign (n, Sample (0));
		inR.assign (n, Sample (0));
		for (int32_t i = 0; i < b.numSamples; ++i)
		{
			inL[static_cast<size_t> (i)] = static_cast<Sample> (b.left[static_cast<size_t> (i)]);
			inR[static_cast<size_t> (i)] = static_cast<Sample> (b.right[static_cast<size_t> (i)]);
		}
		// Outputs start as garbage that a missed write would show.
		outL.assign (n, Sample (-12345.0));
		outR.assign (n, Sample (-12345.0));
		in[0] = inL.data ();
		in[1] = inR.data ();
		out[0] = b.inPlace ? inL.data () : outL.data ();
		out[1] = b.inPlace ? inR.data () : outR.data ();
	}

	void collect (const Block& b, Result& r) const
	{
		for (int32_t i = 0; i < b.numSamples; ++i)
		{
			r.left.push_back (bitsOf (static_cast<double> (out[0][i])));
			r.right.push_back (bitsOf (static_cast<double> (out[1][i])));
		}
	}
};

/** A processor driven the way a host drives it, through its VST 3 interfaces only. */
class HostedSide
{
public:
	explicit HostedSide (Steinberg::IPtr<Steinberg::Vst::IComponent> c)
	: component (std::move (c)), processor (Steinberg::FUnknownPtr<IAudioProcessor> (component.get ()))
	{
		if (component)
			component->initialize (nullptr);
	}
	~HostedSide ()
	{
		if (component)
		{
			component->setActive (false);
			component->terminate ();
		}
	}
	HostedSide (const HostedSide&) = delete;
	HostedSide& operator= (const HostedSide&) = delete;

	bool valid () const { return component && processor; }

	void setup (double sampleRate, bool use64)
	{
		is64 = use64;
		ProcessSetup s {kRealtime, use64 ? kSample64 : kSample32, 4096, sampleRate};
		processor->setupProcessing (s);
	}
	void setActive (bool state) { component->setActive (state); }
	int32_t latency () { return static_cast<int32_t> (processor->getLatencySamples ()); }

	Result process (const Block& b)
	{
		FakeChanges in;
		for (const Change& c : b.changes)
			in.add (c.id, c.value, 0);
		FakeChanges out;
		out.refused = b.refused;

		Result r;
		ProcessData data;
		data.processMode = kRealtime;
		data.symbolicSampleSize = is64 ? kSample64 : kSample32;
		data.numSamples = b.numSamples;
		data.numInputs = 1;
		data.numOutputs = 1;
		data.inputParameterChanges = b.inputChanges ? &in : nullptr;
		data.outputParameterChanges = b.outputChanges ? &out : nullptr;
		AudioBusBuffers inBus, outBus;
		inBus.numChannels = 2;
		outBus.numChannels = 2;
		inBus.silenceFlags = b.silenceFlags;
		data.inputs = &inBus;
		data.outputs = &outBus;
		if (is64)
		{
			Buffers<double> buf (b);
			inBus.channelBuffers64 = buf.in;
			outBus.channelBuffers64 = buf.out;
			processor->process (data);
			buf.collect (b, r);
		}
		else
		{
			Buffers<float> buf (b);
			inBus.channelBuffers32 = buf.in;
			outBus.channelBuffers32 = buf.out;
			processor->process (data);
			buf.collect (b, r);
		}
		for (FakeQueue& q : out.queues)
			for (auto& p : q.points)
				r.points.push_back ({q.id, p.first, bitsOf (p.second)});
		return r;
	}

private:
	Steinberg::IPtr<Steinberg::Vst::IComponent> component;
	Steinberg::IPtr<IAudioProcessor> processor;
	bool is64 {true};
};

/** The shipped processor class, compiled into the test program. */
class ShippedSide : public HostedSide
{
public:
	ShippedSide () : HostedSide (Steinberg::owned (static_cast<Steinberg::Vst::IComponent*> (new PlugProcessor))) {}
	static constexpr const char* name () { return "shipped"; }
};

/** The reference limiter inside a literal model of the processor's frame. */
class ReferenceSide
{
public:
	ReferenceSide () { limiter.initialize (); }

	static constexpr const char* name () { return "reference"; }

	void setup (double sampleRate, bool use64)
	{
		is64 = use64;
		limiter.setupProcessing (sampleRate);
	}
	void setActive (bool state) { limiter.setActive (state); }
	int32_t latency () { return limiter.delay; }

	/** Runs the reference with flush-to-zero and denormals-are-zero on, as process runs. */
	bool flushDenormals {false};

	Result process (const Block& b)
	{
		if (flushDenormals)
		{
			const kv::ScopedDenormalsOff denormalsOff;
			return processInMode (b);
		}
		return processInMode (b);
	}

	kvref::ReferenceLimiter limiter;

private:
	Result processInMode (const Block& b)
	{
		if (b.inputChanges)
		{
			for (const Change& c : b.changes)
			{
				switch (c.id)
				{
					case kReleaseId: limiter.stored.release = c.value; break;
					case kPeakCeilingId: limiter.stored.peakCeiling = c.value; break;
					case kGainId: limiter.stored.gain = c.value; break;
					case kSoftKneeId: limiter.stored.softKnee = softKneeFromNormalized (c.value); break;
					case kLookAheadId: limiter.stored.lookAhead = c.value > 0.5; break;
					case kBypassId: bypass = c.value > 0.5; break;
					default: break;
				}
			}
			limiter.applyParameters ();
		}
		Result r;
		if (b.numSamples > 0)
		{
			if (is64)
				run<double> (b, r);
			else
				run<float> (b, r);
		}
		limiter.sendOutputParameters (b.outputChanges, [&] (int32_t id, double value) {
			if (!b.refused.count (static_cast<ParamID> (id)))
				r.points.push_back ({static_cast<ParamID> (id), 0, bitsOf (value)});
		});
		return r;
	}

	template <typename Sample>
	void run (const Block& b, Result& r)
	{
		Buffers<Sample> buf (b);
		const size_t bytes = static_cast<size_t> (b.numSamples) * sizeof (Sample);
		if (b.silenceFlags != 0)
		{
			for (int c = 0; c < 2; ++c)
				if (buf.out[c] != buf.in[c])
					std::memset (buf.out[c], 0, bytes);
			limiter.clearMeterValues ();
		}
		else if (bypass)
		{
			for (int c = 0; c < 2; ++c)
				if (buf.out[c] != buf.in[c])
					std::memcpy (buf.out[c], buf.in[c], bytes);
			limiter.clearMeterValues ();
		}
		else
			limiter.processBlock<Sample> (buf.in, buf.out, b.numSamples);
		buf.collect (b, r);
	}

	bool is64 {true};
	bool bypass {false};
};

} // namespace kvtest
