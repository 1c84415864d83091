/*
 * Collects up to five tag values, one per input, through IMultiTagView, stores them in 0..1, and
 * turns them into dB in getReading through the configured ranges. The frame's idle call reaches
 * update with steady clock seconds. The segment meter uses that to count lit segments, and the
 * readout uses it to hold the largest sustained reduction as text. snapX and snapY align edges to
 * device pixels through the view's frame origin.
 */
#include "climiterdisplay.h"

#include "../cdrawcontext.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace VSTGUI {

//------------------------------------------------------------------------
const char* CLimiterDisplay::tagAttributeName (Input input)
{
	switch (input)
	{
		case kInputLevel: return "input-level-tag";
		case kOutputLevel: return "output-level-tag";
		case kGain: return "gain-tag";
		case kCeiling: return "ceiling-tag";
		case kBypass: return "bypass-tag";
		// Any other value, kNumInputs included, gets an empty name.
		default: return "";
	}
}

CLimiterDisplay::CLimiterDisplay (const CRect& size) : CView (size)
{
	// -1 marks an input with no tag; getReading treats a missing gain tag as 0 dB gain.
	tags.fill (-1);
	// Idle calls are what drive update; these views take no mouse input unless a subclass turns it
	// back on.
	setWantsIdle (true);
	setMouseEnabled (false);
}

double CLimiterDisplay::clockSeconds ()
{
	// The steady clock's epoch is unspecified, so only differences of these values mean anything.
	return std::chrono::duration<double> (std::chrono::steady_clock::now ().time_since_epoch ()).count ();
}

void CLimiterDisplay::setInputTag (Input input, int32_t tag)
{
	if (input >= 0 && input < kNumInputs)
		tags[static_cast<size_t> (input)] = tag;
}

int32_t CLimiterDisplay::getTagOfInput (int32_t input) const
{
	return input >= 0 && input < kNumInputs ? tags[static_cast<size_t> (input)] : -1;
}

void CLimiterDisplay::setTagValue (int32_t input, float value)
{
	// Unknown inputs and NaN are ignored; other values are clamped to 0..1.
	if (input < 0 || input >= kNumInputs || std::isnan (value))
		return;
	values[static_cast<size_t> (input)] = std::clamp (value, 0.f, 1.f);
	// Only the two level inputs count as a sign that audio is running.
	if (input == kInputLevel || input == kOutputLevel)
		levelArrived = true;
}

LimiterReading CLimiterDisplay::getReading () const
{
	LimiterReading r;
	r.inputDb = levelRange.toDb (values[kInputLevel]);
	r.outputDb = levelRange.toDb (values[kOutputLevel]);
	// At floor means a stored value of 0, whatever dB the range gives for it.
	r.inputAtFloor = values[kInputLevel] <= 0.f;
	r.outputAtFloor = values[kOutputLevel] <= 0.f;
	r.gainDb = tags[kGain] >= 0 ? gainRange.toDb (values[kGain]) : 0.;
	r.ceilingDb = ceilingRange.toDb (values[kCeiling]);
	// Bypass is a switch: anything above one half counts as on.
	r.bypassed = values[kBypass] > 0.5f;
	return r;
}

CPoint CLimiterDisplay::frameOrigin () const
{
	CPoint origin;
	return localToFrame (origin);
}

CCoord CLimiterDisplay::snapY (CCoord y, double scale) const
{
	const CCoord oy = frameOrigin ().y;
	// Example: frame origin y 10.3, scale 2, y 5.0: (15.3 * 2) = 30.6 rounds to 31, which gives
	// 15.5 in frame units and 5.2 locally.
	return std::round ((y + oy) * scale) / scale - oy;
}

CCoord CLimiterDisplay::snapX (CCoord x, double scale) const
{
	const CCoord ox = frameOrigin ().x;
	return std::round ((x + ox) * scale) / scale - ox;
}

//------------------------------------------------------------------------
CGainReductionMeter::CGainReductionMeter (const CRect& size) : CLimiterDisplay (size) {}

void CGainReductionMeter::setRange (double dB)
{
	if (dB > 0.)
	{
		rangeDb = dB;
		setDirty ();
	}
}

void CGainReductionMeter::setNbLed (int32_t n)
{
	// At least one segment, since draw and getShownReduction divide by nbLed.
	nbLed = std::max (1, n);
	setDirty ();
}

void CGainReductionMeter::update (double)
{
	// The flag is cleared even though the meter does not use it.
	takeLevelArrival ();
	const double share = std::min (1., getReading ().reductionDb () / rangeDb);
	// Example: 5 dB of reduction on a 20 dB range with 40 segments lights 10. A negative reduction
	// gives a count below 0, which lights none.
	const auto now = static_cast<int32_t> (std::floor (share * nbLed + 0.5));
	if (now != lit)
	{
		lit = now;
		setDirty ();
	}
}

void CGainReductionMeter::draw (CDrawContext* context)
{
	const CRect& r = getViewSize ();
	const double scale = context->getScaleFactor ();
	const CCoord pitch = r.getHeight () / nbLed;
	// A gap of one unit between segments, as the level meters have.
	const CCoord gap = std::min (1., pitch / 2.);
	for (int32_t i = 0; i < nbLed; ++i)
	{
		const CCoord top = snapY (r.top + i * pitch, scale);
		const CCoord bottom = snapY (r.top + (i + 1) * pitch - gap, scale);
		context->setFillColor (i < lit ? onColor : offColor);
		// Each segment is at least one device pixel high.
		context->drawRect (CRect (r.left, top, r.right, std::max (bottom, top + 1. / scale)), kDrawFilled);
	}
	setDirty (false);
}

//------------------------------------------------------------------------
CGainReductionReadout::CGainReductionReadout (const CRect& size) : CLimiterDisplay (size)
{
	// Mouse input is turned back on for the reset click; show (0.) sets the first text.
	setMouseEnabled (true);
	show (0.);
}

void CGainReductionReadout::setFont (CFontRef f)
{
	font = f;
	setDirty ();
}

void CGainReductionReadout::setFontColor (const CColor& c)
{
	fontColor = c;
	setDirty ();
}

std::string CGainReductionReadout::getText () const { return text; }

void CGainReductionReadout::show (double reduction)
{
	char buffer[32];
	// A reduction is a negative gain; the smallest step shown is no reduction at all.
	if (reduction < 0.05)
		std::snprintf (buffer, sizeof (buffer), "0.0 dB");
	else
		std::snprintf (buffer, sizeof (buffer), "-%.1f dB", reduction);
	// The view is redrawn only when the text changes.
	if (text != buffer)
	{
		text = buffer;
		setDirty ();
	}
}

double CGainReductionReadout::sustained (double now, double current)
{
	recent.push_back ({now, current});
	// A reading stands until the next one: the window begins with the last reading at or before
	// its start, however far apart the updates come (a busy host's loop).
	while (recent.size () > 1 && recent[1].time <= now - kSustain)
		recent.pop_front ();
	double least = current;
	for (auto& s : recent)
		least = std::min (least, s.reduction);
	return least;
}

void CGainReductionReadout::update (double now)
{
	takeLevelArrival ();
	lastUpdate = now;
	const double current = sustained (now, getReading ().reductionDb ());
	// A larger or equal value replaces the held one at once; a smaller one waits until the hold
	// time has run out.
	if (current >= held || now - heldSince > holdSeconds)
	{
		held = current;
		heldSince = now;
	}
	show (held);
}

void CGainReductionReadout::reset ()
{
	recent.clear ();
	held = getReading ().reductionDb ();
	// reset gets no clock time, so the hold counts from the last update.
	heldSince = lastUpdate;
	show (held);
}

CMouseEventResult CGainReductionReadout::onMouseDown (CPoint&, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	reset ();
	return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CGainReductionReadout::draw (CDrawContext* context)
{
	context->setFont (font ? font.get () : getNormalFont ());
	context->setFontColor (fontColor);
	context->drawString (text.data (), getViewSize (), kCenterText);
	setDirty (false);
}

} // namespace VSTGUI
