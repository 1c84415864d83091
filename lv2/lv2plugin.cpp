// The LV2 plug-in: a thin adapter over the same signal path as the VST 3
// processor. Each run () reads the settings' ports once, as one parameter point
// for the block: the plain value (cleaned of NaN and clamped into its range)
// becomes the normalized value that the controller's parameter object gives
// for it, which is stored and applied as the VST 3 processor stores and applies
// a host's parameter change. Then the block goes through the processor core,
// and the meters, the lamps and the latency go to the output ports.
//
// No GUI library here: headless hosts (lv2apply, PipeWire's filter-chain) load
// this module without X11 or cairo. The UI is a module of its own.
#include "lv2ports.h"

#include "denormals.h"
#include "kvparameter.h"
#include "processorcore.h"
#include "version.h"

#include <lv2/core/lv2.h>

#include <cstring>
#include <new>

namespace kv {
namespace lv2 {
namespace {

using Steinberg::IPtr;
using Steinberg::Vst::kNumParams;
using Steinberg::Vst::kParamTable;
using Steinberg::Vst::Parameter;
using Steinberg::Vst::ParamID;

class Plugin
{
public:
	/** Null when the rate is one the limiter cannot run at, or on lack of memory. */
	static Plugin* create (double sampleRate) noexcept
	{
		auto* plugin = new (std::nothrow) Plugin;
		if (!plugin)
			return nullptr;
		if (!plugin->setUp (sampleRate))
		{
			delete plugin;
			return nullptr;
		}
		return plugin;
	}

	void connect (uint32_t port, void* data) noexcept
	{
		if (port < kNumPorts)
			ports[port] = static_cast<float*> (data);
	}

	void activate () noexcept { core.activate (); }
	void deactivate () noexcept { core.deactivate (); }

	void run (uint32_t numFrames) noexcept
	{
		const ScopedDenormalsOff denormalsOff;
		if (readSettings ())
			core.applyParameters ();
		// The engine counts blocks in int32: a longer one (no host sends it) goes in pieces.
		uint32_t done = 0;
		while (done < numFrames)
		{
			const uint32_t n = numFrames - done < kMaxRun ? numFrames - done : kMaxRun;
			float* in[2] = {at (kInLeftPort, done), at (kInRightPort, done)};
			float* out[2] = {at (kOutLeftPort, done), at (kOutRightPort, done)};
			core.process (in, 2, out, 2, static_cast<int32_t> (n), false);
			done += n;
		}
		writeOutputs ();
	}

private:
	static constexpr uint32_t kMaxRun = 1u << 30;

	bool setUp (double sampleRate)
	{
		core.initialize ();
		if (!core.setSampleRate (sampleRate))
			return false;
		try
		{
			for (const auto& spec : kParamTable)
				if (isInputParam (spec.id))
					parameters[spec.id] = Steinberg::owned (Steinberg::Vst::createParameter (spec));
		}
		catch (const std::bad_alloc&)
		{
			return false;
		}
		return true;
	}

	/** The buffer of an audio port from a frame on; null while the port is not connected. */
	float* at (uint32_t port, uint32_t frame) const noexcept { return ports[port] ? ports[port] + frame : nullptr; }

	/** Takes the settings whose ports changed since the last run; true if any did. */
	bool readSettings () noexcept
	{
		bool changed = false;
		for (ParamID id = 0; id < kNumParams; ++id)
		{
			const float* port = ports[portOfParam (id)];
			if (!parameters[id] || (!port && !isOptionalParamPort (id)))
				continue;
			// An optional port that the host left unconnected is off (its default).
			const float value = port ? *port : static_cast<float> (kParamTable[id].defaultPlain);
			// Bit for bit, so that a NaN left on a port is not taken anew every block.
			if (seen[id] && std::memcmp (&value, &last[id], sizeof value) == 0)
				continue;
			seen[id] = true;
			last[id] = value;
			const double plain = portPlainValue (kParamTable[id], value);
			core.params ().setNormalized (id, parameters[id]->toNormalized (plain));
			changed = true;
		}
		return changed;
	}

	void writeOutputs () noexcept
	{
		using namespace Steinberg::Vst;
		const MeterValues& meters = core.getMeterValues ();
		write (kVuInId, static_cast<float> (meters.vuIn));
		write (kVuOutId, static_cast<float> (meters.vuOut));
		write (kOverInId, meters.overIn ? 1.0f : 0.0f);
		write (kOverOutId, meters.overOut ? 1.0f : 0.0f);
		write (kAboveId, meters.above ? 1.0f : 0.0f);
		write (kLatencyPort, static_cast<float> (core.getLatency ()));
	}

	void write (uint32_t port, float value) noexcept
	{
		if (ports[port])
			*ports[port] = value;
	}

	ProcessorCore core;
	float* ports[kNumPorts] {};
	// The controller's parameter objects of the settings (null for the meters and lamps).
	IPtr<Parameter> parameters[kNumParams];
	float last[kNumParams] {};
	bool seen[kNumParams] {};
};

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
{
	return Plugin::create (sampleRate);
}

void connectPort (LV2_Handle instance, uint32_t port, void* data)
{
	static_cast<Plugin*> (instance)->connect (port, data);
}

void activate (LV2_Handle instance) { static_cast<Plugin*> (instance)->activate (); }

void run (LV2_Handle instance, uint32_t numFrames) { static_cast<Plugin*> (instance)->run (numFrames); }

void deactivate (LV2_Handle instance) { static_cast<Plugin*> (instance)->deactivate (); }

void cleanup (LV2_Handle instance) { delete static_cast<Plugin*> (instance); }

const void* extensionData (const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {KV_LV2_URI, instantiate, connectPort, activate, run, deactivate, cleanup,
                                    extensionData};

} // namespace
} // namespace lv2
} // namespace kv

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
	return index == 0 ? &kv::lv2::kDescriptor : nullptr;
}
