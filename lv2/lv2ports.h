// The LV2 plug-in's ports. Control ports 0 to 10 are the parameters of the same
// numbers (plugparamids.h), in the units that the user sees (ms, dB, toggles), so
// that a UI binds a control to the port of its parameter's identifier. Then the
// latency and the audio. True Peak (parameter 11), which came later, follows the
// last of those as port 16, so that every earlier port kept its index; it is
// lv2:connectionOptional, and a host that leaves it unconnected has it off.
// Hosts store the symbols in their projects: they never change.
#pragma once

#include "plugparamids.h"

#include <cstdint>

namespace kv {
namespace lv2 {

// The plug-in's LV2 version (lv2:minorVersion, lv2:microVersion), which LV2 hosts compare
// across installs of the same URI. The first release was 0.0; the port true_peak, added
// later, raised the minor version (LV2: even numbers for releases).
constexpr int kLv2MinorVersion = 2;
constexpr int kLv2MicroVersion = 0;

enum PortIndex : uint32_t
{
	// 0 .. 10: the parameters of the same identifiers (Steinberg::Vst::PlugParamIds)
	kLatencyPort = 11,
	kInLeftPort,
	kInRightPort,
	kOutLeftPort,
	kOutRightPort,
	kTruePeakPort, // parameter 11

	kNumPorts
};

static_assert (uint32_t (Steinberg::Vst::kTruePeakId) == uint32_t (kLatencyPort) && Steinberg::Vst::kNumParams == 12,
               "ports 0 to 10 are parameters 0 to 10; a parameter after True Peak needs a port of its own");

/** The port of a parameter. */
constexpr uint32_t portOfParam (Steinberg::Vst::ParamID id)
{
	return id == Steinberg::Vst::kTruePeakId ? uint32_t (kTruePeakPort) : id;
}

/** The parameter of a port; false for the latency and the audio ports. */
constexpr bool paramOfPort (uint32_t port, Steinberg::Vst::ParamID& id)
{
	if (port < kLatencyPort)
		id = port;
	else if (port == kTruePeakPort)
		id = Steinberg::Vst::kTruePeakId;
	else
		return false;
	return true;
}

/** The symbols of the parameter ports, by parameter identifier. */
inline constexpr const char* kParamSymbols[Steinberg::Vst::kNumParams] = {
	"release", "peak_ceiling", "gain", "soft_knee", "look_ahead", "vu_in", "vu_out",
	"over_in", "over_out", "above", "bypass", "true_peak",
};

/** Whether a parameter's port may be left unconnected by a host (those added after the
    first release: a host that knows only the earlier ports still runs the plug-in). */
constexpr bool isOptionalParamPort (Steinberg::Vst::ParamID id) { return id == Steinberg::Vst::kTruePeakId; }

struct FixedPort
{
	uint32_t index;
	const char* symbol;
	const char* name;
};

inline constexpr FixedPort kLatency {kLatencyPort, "latency", "Latency"};
inline constexpr FixedPort kAudioInputs[2] = {{kInLeftPort, "in_left", "Left In"}, {kInRightPort, "in_right", "Right In"}};
inline constexpr FixedPort kAudioOutputs[2] = {{kOutLeftPort, "out_left", "Left Out"},
                                                {kOutRightPort, "out_right", "Right Out"}};

/** Whether a parameter port is an input (a setting) rather than an output (meter or lamp). */
constexpr bool isInputParam (Steinberg::Vst::ParamID id)
{
	return (Steinberg::Vst::kParamTable[id].flags & Steinberg::Vst::ParameterInfo::kIsReadOnly) == 0;
}

/** A value on a setting's port as the plug-in takes it: not a number becomes the default,
    anything else (infinities too) is clamped into the range. */
inline double portPlainValue (const Steinberg::Vst::ParamSpec& spec, float value)
{
	const double v = value;
	if (v != v)
		return spec.defaultPlain;
	return v < spec.minPlain ? spec.minPlain : v > spec.maxPlain ? spec.maxPlain : v;
}

} // namespace lv2
} // namespace kv
