// kv Tarvic's factory presets: the one table from which the build writes them as
// .vstpreset files (writefactorypresets.cpp) and against which the tests read them back.
// Settings in plain units; the README explains the choices.
#pragma once

#include "plugparamids.h"

namespace kvpreset {

struct FactoryPreset
{
	const char* name; // the file's name, which hosts show
	double gainDb;
	double ceilingDb;
	double releaseMs;
	bool softKnee;
	bool lookAhead;
	bool bypass;
	bool truePeak;    // the ceiling holds the true peak, not only the samples
	const char* description; // one line, in the file's meta information
};

inline constexpr FactoryPreset kFactoryPresets[] = {
	{"Transparent Safety", 0.0, -1.0, 500.0, false, true, false, false,
	 "Catches stray peaks at -1 dB and leaves everything below untouched"},
	{"Mastering", 3.0, -0.3, 300.0, true, true, false, false,
	 "Finished mixes: 3 dB more level, rounded knee, clean look-ahead limiting at -0.3 dB"},
	{"Loud Mix", 6.0, -0.5, 100.0, true, true, false, false,
	 "As loud as it stays clean: 6 dB into a fast look-ahead limiter at -0.5 dB"},
	{"Drum Bus", 4.0, -3.0, 50.0, false, false, false, false,
	 "Shaves the spikes off drums with a hard edge, recovers between hits, -3 dB ceiling"},
	{"Broadcast Safe", 0.0, -1.0, 800.0, false, true, false, true,
	 "True peak held at -1 dBTP with a hard knee and a slow release, for EBU R 128 delivery"},
	{"Spoken Word", 6.0, -2.0, 150.0, true, true, false, false,
	 "Voice and podcasts: 6 dB more level, shouts and plosives held under -2 dB"},
};

namespace detail {
constexpr bool within (Steinberg::Vst::ParamID id, double plain)
{
	return plain >= Steinberg::Vst::kParamTable[id].minPlain && plain <= Steinberg::Vst::kParamTable[id].maxPlain;
}
constexpr bool allWithinRange ()
{
	using namespace Steinberg::Vst;
	for (const auto& p : kFactoryPresets)
		if (!within (kGainId, p.gainDb) || !within (kPeakCeilingId, p.ceilingDb) || !within (kReleaseId, p.releaseMs))
			return false;
	return true;
}
} // namespace detail
static_assert (detail::allWithinRange (), "a factory preset's setting lies outside its parameter's range");

} // namespace kvpreset
