#pragma once

#include "../../cdrawcontext.h"

#include <cairo.h>

namespace VSTGUI {

/** A draw context on a cairo surface. Coordinates are scaled to device pixels by the caller's
    transformation; scaleFactor only chooses bitmap resolutions. */
class CairoDrawContext : public CDrawContext
{
public:
	CairoDrawContext (cairo_t* cr, double scaleFactor);
	~CairoDrawContext () noexcept override;

	void setClipRect (const CRect& r) override;
	void translate (CCoord dx, CCoord dy) override;
	double getScaleFactor () const override { return scaleFactor; }

	void drawLine (const CPoint& from, const CPoint& to) override;
	void drawRect (const CRect& r, CDrawStyle style) override;
	void drawRoundRect (const CRect& r, CCoord radius, CDrawStyle style) override;
	void drawEllipse (const CRect& r, CDrawStyle style) override;
	void drawArc (const CRect& r, double startAngle, double endAngle, CDrawStyle style) override;
	void drawBitmap (CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha) override;
	void drawString (UTF8StringPtr text, const CRect& r, CHoriTxtAlign align, bool antialias) override;
	CCoord getStringWidth (UTF8StringPtr text) override;

private:
	void platformSaveState () override;
	void platformRestoreState () override;
	void setSource (const CColor& c);
	void finishPath (CDrawStyle style);

	cairo_t* cr;
	double scaleFactor;
};

namespace Cairo {
/** The face for a font description: the family through fontconfig, falling back to any font
    that fontconfig has; none only when the system has no usable font at all. */
cairo_font_face_t* getFontFace (const CFontDesc& font);
/** Draws text with the library's built-in line font, for systems without any font file. */
void drawFallbackText (cairo_t* cr, const char* text, double x, double baseline, double size);
double fallbackTextWidth (const char* text, double size);
} // namespace Cairo

} // namespace VSTGUI
