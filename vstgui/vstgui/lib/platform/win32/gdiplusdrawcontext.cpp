/*
 * Draws shapes, bitmaps and text onto a GDI+ Graphics for the library's draw context. Each shape
 * is built as a GraphicsPath and handed to finishPath, which fills and strokes it with the current
 * colours, line width and global alpha. Text uses a GDI+ font when the description's family, or a
 * fallback, can be resolved; otherwise the line font strokes it, with fixed ascent and descent
 * ratios. Saved states are a stack of GDI+ states that platformSaveState and platformRestoreState
 * push and pop in pairs.
 */
#include "gdiplusdrawcontext.h"

#include "gdiplusbitmap.h"
#include "../common/linefont.h"
#include "../../cbitmap.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace VSTGUI {

namespace {

using Gdiplus::REAL;

REAL real (double v) { return static_cast<REAL> (v); }
Gdiplus::RectF rectF (const CRect& r)
{
	return {real (r.left), real (r.top), real (r.getWidth ()), real (r.getHeight ())};
}

/** Typographic layout: no padding around the text, trailing spaces counted, one line. */
std::unique_ptr<Gdiplus::StringFormat> lineFormat ()
{
	// GenericTypographic drops the padding that GDI+ adds around strings by default, so a measured
	// width is the text's own.
	auto format = std::make_unique<Gdiplus::StringFormat> (Gdiplus::StringFormat::GenericTypographic ());
	format->SetFormatFlags (format->GetFormatFlags () | Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
	                        Gdiplus::StringFormatFlagsNoWrap);
	return format;
}

/** The GDI+ font for a description, or none (then the line font draws). */
struct ResolvedFont
{
	// Each step that fails leaves font null. Callers then use the line font instead.
	explicit ResolvedFont (const CFontDesc& desc)
	{
		const std::wstring name = GdiPlus::resolveFamily (desc);
		if (name.empty ())
			return;
		family = std::make_unique<Gdiplus::FontFamily> (name.c_str ());
		if (family->GetLastStatus () != Gdiplus::Ok)
			return;
		style = Gdiplus::FontStyleRegular;
		if (desc.getStyle () & kBoldFace)
			style |= Gdiplus::FontStyleBold;
		if (desc.getStyle () & kItalicFace)
			style |= Gdiplus::FontStyleItalic;
		font = std::make_unique<Gdiplus::Font> (family.get (), real (desc.getSize ()), style,
		                                        Gdiplus::UnitPixel);
		// The second try happens only when a bold or italic style was asked for.
		if (font->GetLastStatus () != Gdiplus::Ok && style != Gdiplus::FontStyleRegular)
		{
			// A family without that style still shows the text, upright and regular.
			style = Gdiplus::FontStyleRegular;
			font = std::make_unique<Gdiplus::Font> (family.get (), real (desc.getSize ()), style,
			                                        Gdiplus::UnitPixel);
		}
		if (font->GetLastStatus () != Gdiplus::Ok)
			font.reset ();
	}
	double ascent (double size) const
	{
		// Cell ascent in font units is scaled to the size, with at least 1 as the em height to
		// avoid dividing by zero. Example: ascent 1800 of em 2048 at size 12 gives about 10.55.
		// Only call this when font is set, since family is then known to be valid.
		return size * family->GetCellAscent (style) / std::max<UINT16> (1, family->GetEmHeight (style));
	}
	double descent (double size) const
	{
		return size * family->GetCellDescent (style) / std::max<UINT16> (1, family->GetEmHeight (style));
	}

	std::unique_ptr<Gdiplus::FontFamily> family;
	std::unique_ptr<Gdiplus::Font> font;
	INT style {Gdiplus::FontStyleRegular};
};

double measure (Gdiplus::Graphics* g, const std::wstring& text, const ResolvedFont& f)
{
	auto format = lineFormat ();
	Gdiplus::RectF box;
	if (g->MeasureString (text.c_str (), static_cast<INT> (text.size ()), f.font.get (),
	                      Gdiplus::PointF (0.f, 0.f), format.get (), &box) != Gdiplus::Ok)
		return 0.;
	return box.Width;
}

} // namespace

GdiplusDrawContext::GdiplusDrawContext (Gdiplus::Graphics* graphics, double scaleFactor)
: g (graphics), scaleFactor (scaleFactor)
{
	// The context starts with the normal font, so drawString has one before any font is set.
	font = getNormalFont ();
	g->SetSmoothingMode (Gdiplus::SmoothingModeAntiAlias);
	// Half-pixel offset puts pixel edges on whole coordinates, so a rectangle on whole numbers
	// fills whole pixels.
	g->SetPixelOffsetMode (Gdiplus::PixelOffsetModeHalf);
	g->SetCompositingQuality (Gdiplus::CompositingQualityHighQuality);
}

GdiplusDrawContext::~GdiplusDrawContext () noexcept
{
	restoreAllStates ();
}

void GdiplusDrawContext::platformSaveState () { graphicsStates.push_back (g->Save ()); }

void GdiplusDrawContext::platformRestoreState ()
{
	// A restore without a matching save does nothing.
	if (graphicsStates.empty ())
		return;
	g->Restore (graphicsStates.back ());
	graphicsStates.pop_back ();
}

// Intersecting means a clip can only narrow. A wider one needs a restore of an earlier state.
void GdiplusDrawContext::setClipRect (const CRect& r) { g->IntersectClip (rectF (r)); }

void GdiplusDrawContext::translate (CCoord dx, CCoord dy) { g->TranslateTransform (real (dx), real (dy)); }

void GdiplusDrawContext::finishPath (Gdiplus::GraphicsPath& path, CDrawStyle style, bool roundCaps)
{
	// The fill comes first so the stroke is drawn on top of it.
	if (style == kDrawFilled || style == kDrawFilledAndStroked)
	{
		Gdiplus::SolidBrush brush (GdiPlus::toColor (fillColor, globalAlpha));
		g->FillPath (&brush, &path);
	}
	// A line width of zero or less draws no outline.
	if ((style == kDrawStroked || style == kDrawFilledAndStroked) && lineWidth > 0.)
	{
		Gdiplus::Pen pen (GdiPlus::toColor (frameColor, globalAlpha), real (lineWidth));
		if (roundCaps)
			pen.SetLineCap (Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapRound);
		g->DrawPath (&pen, &path);
	}
}

void GdiplusDrawContext::drawLine (const CPoint& from, const CPoint& to)
{
	Gdiplus::GraphicsPath path;
	path.AddLine (real (from.x), real (from.y), real (to.x), real (to.y));
	finishPath (path, kDrawStroked, true);
}

void GdiplusDrawContext::drawRect (const CRect& r, CDrawStyle style)
{
	Gdiplus::GraphicsPath path;
	path.AddRectangle (rectF (r));
	finishPath (path, style);
}

void GdiplusDrawContext::drawRoundRect (const CRect& r, CCoord radius, CDrawStyle style)
{
	// The radius is kept between zero and half the shorter side. Example: a 40 × 20 rectangle with
	// radius 15 gets radius 10. A radius of zero or less draws a plain rectangle.
	radius = std::max (0., std::min (radius, std::min (r.getWidth (), r.getHeight ()) / 2.));
	if (radius <= 0.)
		return drawRect (r, style);
	const REAL d = real (2. * radius);
	Gdiplus::GraphicsPath path;
	// The corners go clockwise from the top right, each a quarter turn in degrees; CloseFigure
	// joins the last corner to the first.
	path.AddArc (real (r.right) - d, real (r.top), d, d, 270.f, 90.f);
	path.AddArc (real (r.right) - d, real (r.bottom) - d, d, d, 0.f, 90.f);
	path.AddArc (real (r.left), real (r.bottom) - d, d, d, 90.f, 90.f);
	path.AddArc (real (r.left), real (r.top), d, d, 180.f, 90.f);
	path.CloseFigure ();
	finishPath (path, style);
}

void GdiplusDrawContext::drawEllipse (const CRect& r, CDrawStyle style)
{
	if (r.isEmpty ())
		return;
	Gdiplus::GraphicsPath path;
	path.AddEllipse (rectF (r));
	finishPath (path, style);
}

void GdiplusDrawContext::drawArc (const CRect& r, double startAngle, double endAngle, CDrawStyle style)
{
	if (r.isEmpty ())
		return;
	// Like cairo: an end before the start goes round once more; never more than a full turn.
	double sweep = endAngle - startAngle;
	// Example: start 300 and end 30 give a sweep of −270, which becomes 90.
	while (sweep < 0.)
		sweep += 360.;
	sweep = std::min (sweep, 360.);
	Gdiplus::GraphicsPath path;
	// A stroked arc is an open curve. Filled styles use a pie, which closes through the ellipse's
	// centre.
	if (style == kDrawStroked)
		path.AddArc (rectF (r), real (startAngle), real (sweep));
	else
		path.AddPie (rectF (r), real (startAngle), real (sweep));
	finishPath (path, style, true);
}

void GdiplusDrawContext::drawBitmap (CBitmap* bitmap, const CRect& dest, const CPoint& offset,
                                     float alpha)
{
	if (!bitmap || dest.isEmpty ())
		return;
	auto* pb = dynamic_cast<GdiplusBitmap*> (bitmap->getBestPlatformBitmapForScaleFactor (scaleFactor));
	if (!pb || !pb->getBitmap ())
		return;
	// The part of the picture (in its pixels) that lands inside dest.
	const double s = pb->getScaleFactor ();
	const CPoint pixels = pb->getSize ();
	// Offset and dest are in points, and the picture is in its own pixels, hence the
	// multiplication by s. Example: s = 2, offset x 10 and dest 50 wide on a 100-pixel picture
	// give source 20 to 100. That lands at dest.left and is 40 points wide.
	const double sx = offset.x * s;
	const double sy = offset.y * s;
	const double left = std::max (sx, 0.);
	const double top = std::max (sy, 0.);
	const double right = std::min (sx + dest.getWidth () * s, pixels.x);
	const double bottom = std::min (sy + dest.getHeight () * s, pixels.y);
	if (right <= left || bottom <= top)
		return;
	const Gdiplus::RectF target (real (dest.left + (left - sx) / s), real (dest.top + (top - sy) / s),
	                             real ((right - left) / s), real ((bottom - top) / s));

	Gdiplus::ImageAttributes attributes;
	// Edge pixels are not blended with transparency outside the picture.
	attributes.SetWrapMode (Gdiplus::WrapModeTileFlipXY);
	const float a = std::clamp (alpha * globalAlpha, 0.f, 1.f);
	if (a < 1.f)
	{
		Gdiplus::ColorMatrix m {};
		// An identity matrix with alpha scaled by a affects only transparency.
		for (int i = 0; i < 5; ++i)
			m.m[i][i] = 1.f;
		m.m[3][3] = a;
		attributes.SetColorMatrix (&m);
	}
	// Clip and interpolation mode are changed only for this draw, then put back.
	const auto state = g->Save ();
	g->IntersectClip (rectF (dest));
	g->SetInterpolationMode (Gdiplus::InterpolationModeHighQualityBilinear);
	g->DrawImage (pb->getBitmap (), target, real (left), real (top), real (right - left),
	              real (bottom - top), Gdiplus::UnitPixel, &attributes);
	g->Restore (state);
}

void GdiplusDrawContext::drawString (UTF8StringPtr text, const CRect& r, CHoriTxtAlign align,
                                     bool antialias)
{
	if (!text || !*text || !font)
		return;
	const double size = font->getSize ();
	const std::wstring wide = GdiPlus::widen (text);
	ResolvedFont f (*font);
	const bool useFont = f.font && !wide.empty ();
	// Width and metrics come from the same source that will draw, so alignment matches the drawn
	// text.
	const double width = useFont ? measure (g, wide, f) : LineFont::textWidth (text, size);
	const double ascent = useFont ? f.ascent (size) : size * 0.76;
	const double descent = useFont ? f.descent (size) : size * 0.24;

	double x = r.left;
	if (align == kCenterText)
		x = r.left + (r.getWidth () - width) / 2.;
	else if (align == kRightText)
		x = r.right - width;
	// Centres the ascent-plus-descent box in r. Example: height 20 and the line font at size 12
	// give ascent 9.12 and descent 2.88, so the baseline is 4 + 9.12 = 13.12 below r.top.
	const double baseline = r.top + (r.getHeight () - (ascent + descent)) / 2. + ascent;

	const auto color = GdiPlus::toColor (fontColor, globalAlpha);
	if (useFont)
	{
		// The hint is put back afterwards so other text drawn on this Graphics is unaffected.
		const auto hint = g->GetTextRenderingHint ();
		g->SetTextRenderingHint (antialias ? Gdiplus::TextRenderingHintAntiAlias
		                                   : Gdiplus::TextRenderingHintSingleBitPerPixelGridFit);
		Gdiplus::SolidBrush brush (color);
		auto format = lineFormat ();
		g->DrawString (wide.c_str (), static_cast<INT> (wide.size ()), f.font.get (),
		               Gdiplus::PointF (real (x), real (baseline - ascent)), format.get (), &brush);
		g->SetTextRenderingHint (hint);
		return;
	}
	Gdiplus::Pen pen (color, real (LineFont::strokeWidth (size)));
	pen.SetLineCap (Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapRound);
	pen.SetLineJoin (Gdiplus::LineJoinRound);
	// The line font hands over each stroke as a polyline, drawn with round ends and joins.
	LineFont::forEachStroke (text, x, baseline, size, [&] (const CPoint* points, size_t count) {
		std::vector<Gdiplus::PointF> line;
		for (size_t i = 0; i < count; ++i)
			line.emplace_back (real (points[i].x), real (points[i].y));
		g->DrawLines (&pen, line.data (), static_cast<INT> (line.size ()));
	});
}

CCoord GdiplusDrawContext::getStringWidth (UTF8StringPtr text)
{
	if (!text || !*text || !font)
		return 0.;
	const std::wstring wide = GdiPlus::widen (text);
	ResolvedFont f (*font);
	// This falls back the same way drawString does, so the width agrees with what it draws.
	if (!f.font || wide.empty ())
		return LineFont::textWidth (text, font->getSize ());
	return measure (g, wide, f);
}

} // namespace VSTGUI
