/*
 * Builds the controller's parameter objects from table rows and converts their values to and from
 * text. setUp gives both range classes the same starting info, and createParameter picks the class
 * by the row's kind. Typed text passes through scanPlain, is clamped to the plain range in
 * readClamped, and is then normalized by the object's own toNormalized. Display goes through
 * toPlain and printPlain with the object's precision.
 */
#include "kvparameter.h"

#include "pluginterfaces/base/ustring.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Steinberg {
namespace Vst {

namespace {

constexpr double kNearZero = 0.00005;

// Typed text longer than this is refused rather than read.
constexpr int32 kMaxTextLength = 1024;

/** The state every range parameter starts from, then the table's values. */
void setUp (ParameterInfo& info, ParamValue& minPlain, ParamValue& maxPlain,
            const TChar* title, ParamID tag, const TChar* units, ParamValue min, ParamValue max,
            int32 flags)
{
	minPlain = min;
	maxPlain = max;
	if (title)
		UString (info.title, str16BufferSize (String128)).assign (title);
	if (units)
		UString (info.units, str16BufferSize (String128)).assign (units);
	info.flags = flags;
	info.id = tag;
	// A step count of zero marks the parameter as continuous.
	info.stepCount = 0;
	info.unitId = kRootUnitId;
}

/** Text entry as a range parameter reads it: a number in plain units, clamped into the
    range, then mapped with the parameter's own conversion. */
bool readClamped (const RangeParameter& p, const TChar* string, ParamValue& valueNormalized)
{
	double plain = 0.0;
	if (!ParamText::scanPlain (string, plain))
		return false;
	if (plain < p.getMin ())
		plain = p.getMin ();
	else if (plain > p.getMax ())
		plain = p.getMax ();
	// toNormalized is virtual, so the exponential class maps with its logarithm here: release
	// 50..5000 typed as 500 gives ln 10 / ln 100 = 0.5.
	valueNormalized = p.toNormalized (plain);
	return true;
}

} // namespace

namespace ParamText {

void printPlain (double plain, int32 precision, String128 string)
{
	char text[128];
	const int n = std::snprintf (text, sizeof (text), "%.*lf", static_cast<int> (precision), plain);
	// snprintf returns the length it wanted, so 128 or more means the text was cut; an empty
	// string is shown rather than a truncated number.
	if (n < 0 || n >= static_cast<int> (sizeof (text)))
	{
		string[0] = 0;
		return;
	}
	// Copies the terminating zero as well (i reaches n); each byte is widened through unsigned
	// char, and n below 128 keeps the copy inside String128.
	for (int i = 0; i <= n; ++i)
		string[i] = static_cast<char16> (static_cast<unsigned char> (text[i]));
}

bool scanPlain (const TChar* string, double& plain)
{
	if (!string)
		return false;
	char text[kMaxTextLength + 1];
	int32 length = 0;
	for (; string[length]; ++length)
	{
		// The check comes before the write, so at most kMaxTextLength characters land in text and
		// its last slot stays free for the terminator.
		if (length == kMaxTextLength)
			return false;
		// A number is plain ASCII; anything else ends it.
		const char16 c = string[length];
		// The loop stops at zero, so c is never 0 here; '\x01' is no digit, so strtod stops at the
		// first non-ASCII character.
		text[length] = c > 0 && c < 0x80 ? static_cast<char> (c) : '\x01';
	}
	text[length] = 0;
	char* end = nullptr;
	const double value = std::strtod (text, &end);
	// Text such as "inf" passes as infinity and is clamped to the range's end by readClamped.
	if (end == text || std::isnan (value))
		return false;
	plain = value;
	return true;
}

} // namespace ParamText

//------------------------------------------------------------------------
KVRangeParameter::KVRangeParameter (const TChar* title, ParamID tag, const TChar* units,
                                    ParamValue minPlain, ParamValue maxPlain,
                                    ParamValue defaultValuePlain, int32 flags)
{
	setUp (info, this->minPlain, this->maxPlain, title, tag, units, minPlain, maxPlain, flags);
	// The default is set both as the current value and as the reported default.
	info.defaultNormalizedValue = valueNormalized = KVRangeParameter::toNormalized (defaultValuePlain);
}

KVRangeParameter::~KVRangeParameter () = default;

void KVRangeParameter::toString (ParamValue valueNormalized, String128 string) const
{
	double plain = toPlain (valueNormalized);
	// Also catches a value that is not a number: it prints as zero.
	if (!(std::fabs (plain) >= kNearZero))
		plain = 0.0;
	ParamText::printPlain (plain, precision, string);
}

bool KVRangeParameter::fromString (const TChar* string, ParamValue& valueNormalized) const
{
	return readClamped (*this, string, valueNormalized);
}

//------------------------------------------------------------------------
KVExpRangeParameter::KVExpRangeParameter (const TChar* title, ParamID tag, const TChar* units,
                                          ParamValue minPlain, ParamValue maxPlain,
                                          ParamValue defaultValuePlain, int32 flags)
{
	setUp (info, this->minPlain, this->maxPlain, title, tag, units, minPlain, maxPlain, flags);
	info.defaultNormalizedValue = valueNormalized =
	    KVExpRangeParameter::toNormalized (defaultValuePlain);
}

KVExpRangeParameter::~KVExpRangeParameter () = default;

void KVExpRangeParameter::toString (ParamValue valueNormalized, String128 string) const
{
	ParamText::printPlain (toPlain (valueNormalized), precision, string);
}

bool KVExpRangeParameter::fromString (const TChar* string, ParamValue& valueNormalized) const
{
	return readClamped (*this, string, valueNormalized);
}

ParamValue KVExpRangeParameter::toPlain (ParamValue valueNormalized) const
{
	const double min = getMin ();
	// With min 50, max 5000 and x 0.5: 50 * e^(ln 100 * 0.5) = 50 * 10 = 500.
	return min * std::exp (std::log (getMax () / min) * valueNormalized);
}

ParamValue KVExpRangeParameter::toNormalized (ParamValue plainValue) const
{
	const double min = getMin ();
	// Written as !(> 0) so that NaN also gives 0.
	if (!(plainValue > 0.0))
		return 0.0;
	return std::log (plainValue / min) / std::log (getMax () / min);
}

//------------------------------------------------------------------------
Parameter* createParameter (const ParamSpec& spec)
{
	// Toggles get no units and take their step count from the table row.
	if (spec.kind == ParamKind::kToggle)
		return new Parameter (spec.title, spec.id, nullptr, spec.defaultPlain, spec.stepCount, spec.flags,
		                      kRootUnitId, nullptr);
	RangeParameter* p = nullptr;
	if (spec.kind == ParamKind::kExpRange)
		p = new KVExpRangeParameter (spec.title, spec.id, spec.units, spec.minPlain, spec.maxPlain,
		                             spec.defaultPlain, spec.flags);
	else
		p = new KVRangeParameter (spec.title, spec.id, spec.units, spec.minPlain, spec.maxPlain, spec.defaultPlain,
		                          spec.flags);
	// A negative precision keeps the range class's own precision.
	if (spec.precision >= 0)
		p->setPrecision (spec.precision);
	return p;
}

} // namespace Vst
} // namespace Steinberg
