// A stand-in for the plug-in with kv Tarvic's parameter list: it delays the
// audio by a set latency and applies the gain setting (no limiting), passes
// bypassed audio without the delay, reports a lamp pattern on "Above", and
// can be told to fail.
#pragma once

#include "effect.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

namespace fake {

struct Config
{
	int latency {220};
	bool can64 {true};
	// The block counter starts at 0, so -1 is never reached and processing never fails.
	int failAtBlock {-1}; // process () answers false at this block
	bool truePeak {false}; // has the True Peak switch (parameter 11), which changes nothing here
	double* truePeakSent {nullptr}; // receives what is sent to parameter 11 (it outlives the stand-in)
};

class FakeEffect : public kvrender::Effect
{
public:
	// Only ids 0 to 2 start with a value; every other id reads as -1 through value () until it is
	// set.
	explicit FakeEffect (const Config& c) : config (c)
	{
		values[2] = 0.5; // gain 0 dB
		values[1] = 0.5;
		values[0] = 0.5;
	}

	std::string name () const override { return "fake 1.0"; }
	bool paramInfo (kvrender::ParamId id, kvrender::ParamInfo& info) const override
	{
		static const char* titles[] = {"Release", "Peak Ceiling", "Gain", "Soft Knee", "Look Ahead", "VuIn",
		                               "VuOut", "OverIn", "OverOut", "Above", "Bypass", "True Peak"};
		// Ids 0 to 10 are accepted, and id 11 only when truePeak is set.
		if (id > (config.truePeak ? 11u : 10u))
			return false;
		info.title = titles[id];
		info.units = id == 0 ? "ms" : (id == 1 || id == 2 || id == 5 || id == 6) ? "dB" : "";
		info.minPlain = normalizedToPlain (id, 0.0);
		info.maxPlain = normalizedToPlain (id, 1.0);
		info.minText = text (id, info.minPlain);
		info.maxText = text (id, info.maxPlain);
		info.defaultNormalized = id <= 2 ? 0.5 : 0.0;
		return true;
	}
	double plainToNormalized (kvrender::ParamId id, double v) const override
	{
		switch (id)
		{
			// Release maps 0, 0.5 and 1 to 50, 500 and 5000 ms; the inverse gives 500 ms → log 10
			// / log 100 = 0.5.
			case 0: return std::log (v / 50.0) / std::log (100.0);
			case 1: return (v + 12.0) / 12.0;
			// Gain runs from -20 to +20 dB, so the default 0.5 gives 0 dB.
			case 2: return (v + 20.0) / 40.0;
			default: return v;
		}
	}
	double normalizedToPlain (kvrender::ParamId id, double x) const override
	{
		switch (id)
		{
			case 0: return 50.0 * std::exp (std::log (100.0) * x);
			case 1: return -12.0 + 12.0 * x;
			case 2: return -20.0 + 40.0 * x;
			default: return x;
		}
	}
	bool canProcess64 () const override { return config.can64; }

	bool start (double, int maxBlock, bool use64, std::string&) override
	{
		is64 = use64;
		// The buffers hold maxBlock samples, so process (n) needs n ≤ maxBlock.
		in32.assign (2, std::vector<float> (static_cast<size_t> (maxBlock)));
		out32 = in32;
		in64.assign (2, std::vector<double> (static_cast<size_t> (maxBlock)));
		out64 = in64;
		// latency + 1 slots: after advancing, pos points at the slot written latency samples ago;
		// with latency 2 that is 3 slots.
		line.assign (2, std::vector<double> (static_cast<size_t> (config.latency + 1), 0.0));
		return true;
	}
	int latencySamples () const override { return config.latency; }
	int outputDelay (bool bypassed) const override { return bypassed ? 0 : config.latency; }

	void setParameter (kvrender::ParamId id, double normalized) override
	{
		values[id] = normalized;
		if (id == 11 && config.truePeakSent)
			*config.truePeakSent = normalized;
	}
	void* inputChannel (int c) override
	{
		return is64 ? static_cast<void*> (in64[static_cast<size_t> (c)].data ())
		            : static_cast<void*> (in32[static_cast<size_t> (c)].data ());
	}
	const void* outputChannel (int c) const override
	{
		return is64 ? static_cast<const void*> (out64[static_cast<size_t> (c)].data ())
		            : static_cast<const void*> (out32[static_cast<size_t> (c)].data ());
	}
	bool process (int n) override
	{
		// block is not advanced on failure, so every later call fails as well.
		if (block == config.failAtBlock)
			return false;
		// values[10] inserts 0 when Bypass was never set, so from then on value (10) reports 0
		// instead of -1.
		const bool bypass = values[10] > 0.5;
		// 0.5 gives 10^0 = 1; 1.0 gives +20 dB, a factor of 10.
		const double gain = std::pow (10.0, normalizedToPlain (2, values[2]) / 20.0);
		const size_t len = line[0].size ();
		for (int c = 0; c < 2; ++c)
			for (int i = 0; i < n; ++i)
			{
				const double x = is64 ? in64[c][i] : in32[c][i];
				// The line is written even while bypassed, so switching bypass off plays out the
				// recent input.
				line[c][pos[c]] = x * gain;
				pos[c] = (pos[c] + 1) % len;
				const double y = bypass ? x : line[c][pos[c]]; // the oldest slot: 'latency' samples back
				if (is64)
					out64[c][i] = y;
				else
					out32[c][i] = static_cast<float> (y);
			}
		// "Above" lit in the 3rd and 4th of every four blocks, sent only when it changes.
		const double above = (block / 2) % 2 == 1 ? 1.0 : 0.0;
		// Reset every block, so a change is reported in the one block where it happens.
		numReceived = 0;
		if (above != lastAbove)
		{
			receivedValue = {9, above};
			numReceived = 1;
			lastAbove = above;
		}
		++block;
		return true;
	}
	int receivedCount () const override { return numReceived; }
	// The index is ignored because at most one value is ever reported.
	kvrender::ReceivedValue received (int) const override { return receivedValue; }
	void stop () override {}
	bool renew (std::string&) override { return true; }

	// A state of its own making: the six settings as doubles, in parameter order.
	std::string classId () const override { return "0123456789ABCDEF0123456789ABCDEF"; }
	// Six doubles in native byte order, 48 bytes in all; an unset setting is saved as 0.
	bool saveState (std::vector<std::uint8_t>& state, std::string&) override
	{
		state.clear ();
		for (kvrender::ParamId id : kStateIds)
		{
			const double v = value (id) < 0 ? 0.0 : value (id);
			const auto* bytes = reinterpret_cast<const std::uint8_t*> (&v);
			state.insert (state.end (), bytes, bytes + sizeof (v));
		}
		return true;
	}
	bool loadState (const std::vector<std::uint8_t>& state, std::string& error) override
	{
		// Anything other than exactly 48 bytes is refused and leaves the values untouched.
		if (state.size () != sizeof (double) * std::size (kStateIds))
		{
			error = "the stand-in refused it";
			return false;
		}
		for (size_t i = 0; i < std::size (kStateIds); ++i)
			std::memcpy (&values[kStateIds[i]], state.data () + i * sizeof (double), sizeof (double));
		return true;
	}
	double parameterValue (kvrender::ParamId id) const override { return value (id) < 0 ? 0.0 : value (id); }

	int blocksProcessed () const { return block; }
	// The -1 lets tests tell a setting that was never sent from one that was sent as 0.
	double value (kvrender::ParamId id) const { return values.count (id) ? values.at (id) : -1.0; }

private:
	static constexpr kvrender::ParamId kStateIds[] = {0, 1, 2, 3, 4, 10};

	static std::string text (kvrender::ParamId id, double v)
	{
		char buf[32];
		// Release is shown with no decimals, and every other id with one.
		std::snprintf (buf, sizeof (buf), id == 0 ? "%.0f" : "%.1f", v);
		return buf;
	}

	Config config;
	bool is64 {false};
	std::vector<std::vector<float>> in32, out32;
	std::vector<std::vector<double>> in64, out64;
	std::vector<std::vector<double>> line;
	size_t pos[2] {0, 0};
	std::map<kvrender::ParamId, double> values;
	int block {0};
	// Starting at 0 means the first change, to 1, is sent at block 2, and the change back to 0 at
	// block 4.
	double lastAbove {0.0};
	kvrender::ReceivedValue receivedValue;
	int numReceived {0};
};

} // namespace fake
