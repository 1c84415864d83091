// The controller's continuous parameters: a linear range whose display shows
// values within 5e-5 of zero as zero (so a ceiling of -0.00001 dB reads
// "0.0", not "-0.0"), and an exponential range for times such as the
// release (50 ms to 5000 ms, 500 ms in the middle).
#pragma once

#include "plugparamids.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace Steinberg {
namespace Vst {

class KVRangeParameter : public RangeParameter
{
public:
	KVRangeParameter (const TChar* title, ParamID tag, const TChar* units, ParamValue minPlain,
	                  ParamValue maxPlain, ParamValue defaultValuePlain, int32 flags);
	~KVRangeParameter () override;

	void toString (ParamValue valueNormalized, String128 string) const SMTG_OVERRIDE;
	bool fromString (const TChar* string, ParamValue& valueNormalized) const SMTG_OVERRIDE;
};

class KVExpRangeParameter : public RangeParameter
{
public:
	KVExpRangeParameter (const TChar* title, ParamID tag, const TChar* units, ParamValue minPlain,
	                     ParamValue maxPlain, ParamValue defaultValuePlain, int32 flags);
	~KVExpRangeParameter () override;

	void toString (ParamValue valueNormalized, String128 string) const SMTG_OVERRIDE;
	bool fromString (const TChar* string, ParamValue& valueNormalized) const SMTG_OVERRIDE;
	/** min * e^(ln (max / min) * x); not clamped. */
	ParamValue toPlain (ParamValue valueNormalized) const SMTG_OVERRIDE;
	/** ln (v / min) / ln (max / min); not clamped. A value of zero or below gives 0. */
	ParamValue toNormalized (ParamValue plainValue) const SMTG_OVERRIDE;
};

/** The controller's object for a row of the parameter table: the exponential or linear range
    class for the continuous ones, with the table's display precision, and the SDK's plain
    parameter for the toggles. The caller owns the one reference; throws std::bad_alloc. */
Parameter* createParameter (const ParamSpec& spec);

namespace ParamText {
/** Prints a plain value with 'precision' decimals ("%.*lf"); empty when it does not fit. */
void printPlain (double plain, int32 precision, String128 string);
/** Reads a decimal number in plain units from the start of the text (trailing units and
    the like are ignored). False for text that holds no number, is not a number, or is
    absurdly long. */
bool scanPlain (const TChar* string, double& plain);
} // namespace ParamText

} // namespace Vst
} // namespace Steinberg
