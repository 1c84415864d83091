// Parameter identifiers and the one table of their ranges, defaults, flags
// and mappings, shared by the processor, the controller and the editor
// (whose control tags are these numbers).
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vsttypes.h"
#include "pluginterfaces/base/fstrdefs.h"

namespace Steinberg {
namespace Vst {

enum PlugParamIds : ParamID
{
	kReleaseId = 0,
	kPeakCeilingId = 1,
	kGainId = 2,
	kSoftKneeId = 3,
	kLookAheadId = 4,
	kVuInId = 5,
	kVuOutId = 6,
	kOverInId = 7,
	kOverOutId = 8,
	kAboveId = 9,
	kBypassId = 10,
	// Beyond the eleven above: hold the true peak (between samples) under the ceiling.
	kTruePeakId = 11,

	kNumParams = 12
};

// Plain ranges of the continuous parameters.
constexpr double kReleaseMinMs = 50.0;
constexpr double kReleaseMaxMs = 5000.0;
constexpr double kReleaseDefaultMs = 500.0;
constexpr double kLnReleaseRatio = 4.605170185988092; // ln (5000 / 50) = ln 100
constexpr double kCeilingMinDb = -12.0;
constexpr double kCeilingMaxDb = 0.0;
constexpr double kCeilingDefaultDb = -6.0;
constexpr double kGainMinDb = -20.0;
constexpr double kGainMaxDb = 20.0;
constexpr double kGainDefaultDb = 0.0;

// Switches are on above this normalized value (soft knee is read by truncation instead).
constexpr double kSwitchThreshold = 0.5;

/** How a parameter is built and shown. */
enum class ParamKind
{
	kExpRange,   // exponential range, milliseconds
	kRange,      // linear range
	kToggle      // plain two-state parameter
};

struct ParamSpec
{
	ParamID id;
	const char16* title;
	const char16* units;
	ParamKind kind;
	double minPlain;
	double maxPlain;
	double defaultPlain;     // for toggles: the default normalized value
	int32 stepCount;
	int32 flags;
	int32 precision;         // -1: not set by the controller (class default)
};

inline constexpr ParamSpec kParamTable[kNumParams] = {
	{kReleaseId, STR16 ("Release"), STR16 ("ms"), ParamKind::kExpRange, kReleaseMinMs, kReleaseMaxMs, kReleaseDefaultMs, 0, ParameterInfo::kCanAutomate, 0},
	{kPeakCeilingId, STR16 ("Peak Ceiling"), STR16 ("dB"), ParamKind::kRange, kCeilingMinDb, kCeilingMaxDb, kCeilingDefaultDb, 0, ParameterInfo::kCanAutomate, 1},
	{kGainId, STR16 ("Gain"), STR16 ("dB"), ParamKind::kRange, kGainMinDb, kGainMaxDb, kGainDefaultDb, 0, ParameterInfo::kCanAutomate, 1},
	{kSoftKneeId, STR16 ("Soft Knee"), STR16 (""), ParamKind::kToggle, 0.0, 1.0, 0.0, 1, ParameterInfo::kCanAutomate, -1},
	{kLookAheadId, STR16 ("Look Ahead"), STR16 (""), ParamKind::kToggle, 0.0, 1.0, 0.0, 1, ParameterInfo::kCanAutomate, -1},
	{kVuInId, STR16 ("VuIn"), STR16 ("dB"), ParamKind::kRange, 0.0, 1.0, 0.0, 0, ParameterInfo::kIsReadOnly, -1},
	{kVuOutId, STR16 ("VuOut"), STR16 ("dB"), ParamKind::kRange, 0.0, 1.0, 0.0, 0, ParameterInfo::kIsReadOnly, -1},
	{kOverInId, STR16 ("OverIn"), STR16 (""), ParamKind::kToggle, 0.0, 1.0, 0.0, 1, ParameterInfo::kIsReadOnly, -1},
	{kOverOutId, STR16 ("OverOut"), STR16 (""), ParamKind::kToggle, 0.0, 1.0, 0.0, 1, ParameterInfo::kIsReadOnly, -1},
	{kAboveId, STR16 ("Above"), STR16 (""), ParamKind::kToggle, 0.0, 1.0, 0.0, 1, ParameterInfo::kIsReadOnly, -1},
	{kBypassId, STR16 ("Bypass"), STR16 (""), ParamKind::kToggle, 0.0, 1.0, 0.0, 1, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, -1},
	{kTruePeakId, STR16 ("True Peak"), STR16 (""), ParamKind::kToggle, 0.0, 1.0, 0.0, 1, ParameterInfo::kCanAutomate, -1},
};

} // namespace Vst
} // namespace Steinberg
