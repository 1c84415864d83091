#pragma once

#include "../../cdrawcontext.h"
#include "gdiplussupport.h"

#include <string>
#include <vector>

namespace VSTGUI {

/** A draw context on a GDI+ Graphics. Coordinates are scaled to device pixels by the
    caller's transformation; scaleFactor only chooses bitmap resolutions. Pixel edges lie on
    whole coordinates, as with cairo, so a rectangle on whole numbers fills whole pixels. */
class GdiplusDrawContext : public CDrawContext
{
public:
	GdiplusDrawContext (Gdiplus::Graphics* graphics, double scaleFactor);
	~GdiplusDrawContext () noexcept override;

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
	void finishPath (Gdiplus::GraphicsPath& path, CDrawStyle style, bool roundCaps = false);

	Gdiplus::Graphics* g;
	double scaleFactor;
	std::vector<Gdiplus::GraphicsState> graphicsStates;
};

namespace GdiPlus {
/** A family that exists on this system for the font: its own when present, else a common
    sans-serif one, else any installed family; empty when there is no font at all (text is
    then drawn with the built-in line font). GDI+ must be running. */
std::wstring resolveFamily (const CFontDesc& font);
} // namespace GdiPlus

} // namespace VSTGUI
