/*
 * Two display-only indicators that ignore the mouse and redraw only when their picture changes.
 * CVuMeter rounds its normalized value to a count of lit segments. It paints that share of the
 * view from the on bitmap and the rest from the off bitmap, or in plain colors unless both bitmaps
 * are set. An optional decrease step limits how fast its value falls. CLamp shows one of two
 * states from its value.
 */
#include "cvumeter.h"

#include "../cdrawcontext.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CVuMeter::CVuMeter (const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, int32_t nbLed,
                    int32_t style)
: CControl (size), onBitmap (onBitmap), offBitmap (offBitmap), nbLed (nbLed), style (style)
{
	setMouseEnabled (false);
	setValue (0.f);
}

void CVuMeter::setOnBitmap (CBitmap* b)
{
	onBitmap = b;
	setDirty ();
}

void CVuMeter::setOffBitmap (CBitmap* b)
{
	offBitmap = b;
	setDirty ();
}

void CVuMeter::setNbLed (int32_t n)
{
	nbLed = n;
	setDirty ();
}

void CVuMeter::setStyle (int32_t s)
{
	style = s;
	setDirty ();
}

int32_t CVuMeter::getLitSegments () const
{
	const int32_t count = std::max<int32_t> (1, nbLed);
	// Rounds to the nearest segment: with 10 segments a normalized 0.74 lights 7 and 0.75 lights
	// 8; nbLed below 1 counts as 1.
	return static_cast<int32_t> (std::floor (getValueNormalized () * count + 0.5f));
}

void CVuMeter::setValue (float val)
{
	if (std::isnan (val))
		return;
	// Clamped whether min lies below or above max.
	val = std::clamp (val, std::min (vmin, vmax), std::max (vmin, vmax));
	// A falling value drops by at most decreaseValue times the range per call: with range 0 to 1,
	// step 0.1, value 0.8 and input 0.2, the result is 0.7.
	if (val < value && decreaseValue < 1.f)
		val = std::max (val, value - decreaseValue * getRange ());
	if (val == value)
		return;
	// Redrawn only when the picture changes: levels arrive far more often than segments move.
	const int32_t before = getLitSegments ();
	value = val;
	if (getLitSegments () != before)
		setDirty ();
}

void CVuMeter::draw (CDrawContext* context)
{
	const CRect& r = getViewSize ();
	const int32_t count = std::max<int32_t> (1, nbLed);
	const double fraction = static_cast<double> (getLitSegments ()) / count;
	const bool vertical = !(style & kHorizontal);

	CRect lit (r);
	CRect unlit (r);
	CPoint litOffset;
	if (vertical)
	{
		const CCoord h = std::round (r.getHeight () * fraction);
		lit.top = r.bottom - h;
		unlit.bottom = lit.top;
		// The on bitmap is read from the same offset as the lit area, so its lower part shows:
		// height 100 and fraction 0.3 give a 30-high lit strip read from y 70.
		litOffset = CPoint (0., r.getHeight () - h);
	}
	else
	{
		const CCoord w = std::round (r.getWidth () * fraction);
		lit.right = r.left + w;
		unlit.left = lit.right;
	}

	if (offBitmap && onBitmap)
	{
		if (!unlit.isEmpty ())
			offBitmap->draw (context, unlit, CPoint (unlit.left - r.left, unlit.top - r.top));
		if (!lit.isEmpty ())
			onBitmap->draw (context, lit, litOffset);
	}
	else
	{
		// Without pictures: a dark well, lit from the bottom (or left).
		context->setFillColor (CColor (20, 22, 24));
		context->drawRect (r, kDrawFilled);
		if (!lit.isEmpty ())
		{
			context->setFillColor (CColor (90, 200, 110));
			context->drawRect (lit, kDrawFilled);
		}
	}
	setDirty (false);
}

//------------------------------------------------------------------------
CLamp::CLamp (const CRect& size, int32_t tag, CBitmap* background)
: CControl (size, nullptr, tag, background)
{
	setMouseEnabled (false);
}

void CLamp::setValue (float val)
{
	if (std::isnan (val))
		return;
	const bool before = isLit ();
	value = std::clamp (val, std::min (vmin, vmax), std::max (vmin, vmax));
	if (isLit () != before)
		setDirty ();
}

void CLamp::draw (CDrawContext* context)
{
	const CRect& r = getViewSize ();
	if (background)
		background->draw (context, r, CPoint (0., isLit () ? r.getHeight () : 0.));
	else
	{
		CRect dot (r);
		dot.inset (1., 1.);
		context->setFillColor (isLit () ? CColor (255, 70, 50) : CColor (60, 30, 28));
		context->drawEllipse (dot, kDrawFilled);
	}
	setDirty (false);
}

} // namespace VSTGUI
