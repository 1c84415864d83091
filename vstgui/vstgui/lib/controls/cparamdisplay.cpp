/*
 * Draws a control's value as text over an optional bitmap or filled background, with an optional
 * frame. Each setter stores its property and calls setDirty, so the next draw shows the change.
 * draw runs drawBack and then drawText with the string from getDisplayText, which subclasses may
 * override to show other text. The style bits can leave out the text, the frame or all drawing.
 */
#include "cparamdisplay.h"

#include <cstdio>

namespace VSTGUI {

CParamDisplay::CParamDisplay (const CRect& size, CBitmap* background, int32_t style)
: CControl (size, nullptr, -1, background), font (getNormalFont ()), style (style)
{
	// Shows values; never takes the mouse from what lies below.
	setMouseEnabled (false);
}

void CParamDisplay::setFont (CFontRef f)
{
	// A null font falls back to the normal font, so font is never null when drawText or a subclass
	// uses it.
	font = f ? f : getNormalFont ();
	setDirty ();
}

void CParamDisplay::setFontColor (const CColor& c)
{
	fontColor = c;
	setDirty ();
}

void CParamDisplay::setBackColor (const CColor& c)
{
	backColor = c;
	setDirty ();
}

void CParamDisplay::setFrameColor (const CColor& c)
{
	frameColor = c;
	setDirty ();
}

void CParamDisplay::setHoriAlign (CHoriTxtAlign a)
{
	horiAlign = a;
	setDirty ();
}

void CParamDisplay::setStyle (int32_t s)
{
	style = s;
	setDirty ();
}

void CParamDisplay::setRoundRectRadius (CCoord r)
{
	roundRectRadius = r;
	setDirty ();
}

void CParamDisplay::setFrameWidth (CCoord w)
{
	frameWidth = w;
	setDirty ();
}

void CParamDisplay::setTextInset (const CPoint& p)
{
	textInset = p;
	setDirty ();
}

void CParamDisplay::setPrecision (uint8_t p)
{
	precision = p;
	setDirty ();
}

void CParamDisplay::setValueToStringFunction (ValueToStringFunction f)
{
	valueToString = std::move (f);
	setDirty ();
}

std::string CParamDisplay::getDisplayText () const
{
	std::string text;
	// A formatter that returns false is ignored, along with anything it wrote, and the value is
	// printed with precision decimals instead: 0.5 at precision 2 gives 0.50.
	if (valueToString && valueToString (getValue (), text, const_cast<CParamDisplay*> (this)))
		return text;
	char buffer[64];
	std::snprintf (buffer, sizeof (buffer), "%.*f", static_cast<int> (precision), getValue ());
	return buffer;
}

void CParamDisplay::drawBack (CDrawContext* context)
{
	const CRect& r = getViewSize ();
	// A background bitmap wins over the color fill, and a backColor with alpha 0 skips the fill;
	// the frame below is drawn over either.
	if (background)
		background->draw (context, r);
	else if (!transparent && backColor.alpha)
	{
		context->setFillColor (backColor);
		if (style & kRoundRectStyle)
			context->drawRoundRect (r, roundRectRadius, kDrawFilled);
		else
			context->drawRect (r, kDrawFilled);
	}
	if (!(style & kNoFrame) && frameColor.alpha && frameWidth > 0.)
	{
		CRect fr (r);
		// Insetting by half the line width keeps the stroke inside the view: a 2-pixel frame is
		// centered 1 pixel in from each edge.
		fr.inset (frameWidth / 2., frameWidth / 2.);
		context->setFrameColor (frameColor);
		context->setLineWidth (frameWidth);
		if (style & kRoundRectStyle)
			context->drawRoundRect (fr, roundRectRadius, kDrawStroked);
		else
			context->drawRect (fr, kDrawStroked);
	}
}

void CParamDisplay::drawText (CDrawContext* context, const std::string& text)
{
	if ((style & kNoTextStyle) || text.empty ())
		return;
	CRect textRect (getViewSize ());
	textRect.inset (textInset.x, textInset.y);
	context->setFont (font);
	context->setFontColor (fontColor);
	context->drawString (text.data (), textRect, horiAlign);
}

void CParamDisplay::draw (CDrawContext* context)
{
	if (!(style & kNoDrawStyle))
	{
		drawBack (context);
		drawText (context, getDisplayText ());
	}
	// Cleared even when kNoDrawStyle skips drawing, so the view does not stay dirty.
	setDirty (false);
}

} // namespace VSTGUI
