// The parameter list a host must see, as the tests expect it.
#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <string>

/** Text in the SDK's 16-bit characters (char16_t on Linux, wchar_t on Windows). */
using String16 = std::basic_string<Steinberg::char16>;

struct ExpectedInfo
{
	const char* title;
	const char* units;
	Steinberg::int32 stepCount;
	double defaultNormalized;
	Steinberg::int32 flags;
};

inline const ExpectedInfo kExpected[12] = {
    {"Release", "ms", 0, 0.5, 1},    {"Peak Ceiling", "dB", 0, 0.5, 1}, {"Gain", "dB", 0, 0.5, 1},
    {"Soft Knee", "", 1, 0.0, 1},    {"Look Ahead", "", 1, 0.0, 1},     {"VuIn", "dB", 0, 0.0, 2},
    {"VuOut", "dB", 0, 0.0, 2},      {"OverIn", "", 1, 0.0, 2},         {"OverOut", "", 1, 0.0, 2},
    {"Above", "", 1, 0.0, 2},        {"Bypass", "", 1, 0.0, 65537},     {"True Peak", "", 1, 0.0, 1},
};

/** A parameter text (ASCII) as a narrow string. */
inline std::string narrow (const Steinberg::char16* text)
{
	std::string s;
	for (int i = 0; i < 128 && text[i]; ++i)
		s += static_cast<char> (text[i]);
	return s;
}
