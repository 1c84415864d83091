// The LV2 plug-in's ports. Control ports 0 to 10 are the parameters of the same
// numbers (plugparamids.h), in the units that the user sees (ms, dB, toggles), so
// that a UI binds a control to the port of its parameter's identifier. Then the
// latency and the audio. Hosts store the symbols in their projects: they never change.
#pragma once

#include "plugparamids.h"

#include <cstdint>

namespace kv {
namespace lv2 {

enum PortIndex : uint32_t
{
	// 0 .. kNumParams - 1: the parameters (Steinberg::Vst::PlugParamIds)
	kLatencyPort = Steinberg::Vst::kNumParams,
	kInLeftPort,
	kInRightPort,
	kOutLeftPort,
	kOutRightPort,

	kNumPorts
};

/** The symbols of the parameter ports, by parameter identifier. */
inline constexpr const char* kParamSymbols[Steinberg::Vst::kNumParams] = {
	"release", "peak_ceiling", "gain", "soft_knee", "look_ahead", "vu_in", "vu_out",
	"over_in", "over_out", "above", "bypass",
};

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
