/*
 * Draws the library's shapes, bitmaps and text with cairo onto whatever surface the given cairo_t
 * targets. Each shape method builds a cairo path and hands it to finishPath, which fills and/or
 * strokes it with the context's colours and line width and then clears the path. Bitmaps use the
 * platform image that suits the context's scale, shrunk by that image's own factor. Text uses a
 * fontconfig face and falls back to the built-in line font when there is none.
 */
#include "cairodrawcontext.h"

#include "cairobitmap.h"
#include "../../cbitmap.h"

#include <cmath>

namespace VSTGUI {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// The cairo_t gets an extra reference for the context's lifetime; the destructor drops it.
CairoDrawContext::CairoDrawContext (cairo_t* cr, double scaleFactor)
: cr (cairo_reference (cr)), scaleFactor (scaleFactor)
{
	font = getNormalFont ();
}

CairoDrawContext::~CairoDrawContext () noexcept
{
	// Saved states still open are unwound before the reference is dropped.
	restoreAllStates ();
	cairo_destroy (cr);
}

void CairoDrawContext::platformSaveState () { cairo_save (cr); }

void CairoDrawContext::platformRestoreState () { cairo_restore (cr); }

void CairoDrawContext::setClipRect (const CRect& r)
{
	// cairo_clip intersects with the clip already set, so this can only narrow it; only restoring
	// a saved state widens it again.
	cairo_rectangle (cr, r.left, r.top, r.getWidth (), r.getHeight ());
	cairo_clip (cr);
}

void CairoDrawContext::translate (CCoord dx, CCoord dy) { cairo_translate (cr, dx, dy); }

void CairoDrawContext::setSource (const CColor& c)
{
	// globalAlpha scales every colour's alpha: a colour at alpha 0.5 drawn with globalAlpha 0.5
	// comes out at 0.25.
	cairo_set_source_rgba (cr, c.normRed (), c.normGreen (), c.normBlue (),
	                       c.normAlpha () * globalAlpha);
}

void CairoDrawContext::finishPath (CDrawStyle style)
{
	if (style == kDrawFilled || style == kDrawFilledAndStroked)
	{
		setSource (fillColor);
		// When filling and stroking, the fill keeps the path so the stroke below traces the same
		// outline.
		if (style == kDrawFilledAndStroked)
			cairo_fill_preserve (cr);
		else
			cairo_fill (cr);
	}
	if (style == kDrawStroked || style == kDrawFilledAndStroked)
	{
		setSource (frameColor);
		cairo_set_line_width (cr, lineWidth);
		cairo_stroke (cr);
	}
	// Drops whatever path is left over, so the next shape starts from nothing.
	cairo_new_path (cr);
}

void CairoDrawContext::drawLine (const CPoint& from, const CPoint& to)
{
	cairo_move_to (cr, from.x, from.y);
	cairo_line_to (cr, to.x, to.y);
	// Round caps apply to this line only and are set back to butt, so other strokes keep square
	// ends.
	cairo_set_line_cap (cr, CAIRO_LINE_CAP_ROUND);
	finishPath (kDrawStroked);
	cairo_set_line_cap (cr, CAIRO_LINE_CAP_BUTT);
}

void CairoDrawContext::drawRect (const CRect& r, CDrawStyle style)
{
	cairo_rectangle (cr, r.left, r.top, r.getWidth (), r.getHeight ());
	finishPath (style);
}

void CairoDrawContext::drawRoundRect (const CRect& r, CCoord radius, CDrawStyle style)
{
	// The radius is clamped to half the shorter side and to zero or more: a 40 by 10 rect asked
	// for radius 8 gets 5, which makes its short ends fully round.
	radius = std::max (0., std::min (radius, std::min (r.getWidth (), r.getHeight ()) / 2.));
	// A new sub-path keeps the first arc from being joined by a line to any earlier current point.
	cairo_new_sub_path (cr);
	// The corners go clockwise from the top right; with y pointing down, -π/2 to 0 is the
	// top-right quarter.
	cairo_arc (cr, r.right - radius, r.top + radius, radius, -kPi / 2., 0.);
	cairo_arc (cr, r.right - radius, r.bottom - radius, radius, 0., kPi / 2.);
	cairo_arc (cr, r.left + radius, r.bottom - radius, radius, kPi / 2., kPi);
	cairo_arc (cr, r.left + radius, r.top + radius, radius, kPi, 3. * kPi / 2.);
	cairo_close_path (cr);
	finishPath (style);
}

void CairoDrawContext::drawEllipse (const CRect& r, CDrawStyle style)
{
	if (r.isEmpty ())
		return;
	cairo_save (cr);
	// A unit circle scaled to the half-width and half-height gives the ellipse; restoring before
	// finishPath keeps the stroke width unstretched, since the path stays as drawn while the
	// matrix goes back.
	cairo_translate (cr, r.left + r.getWidth () / 2., r.top + r.getHeight () / 2.);
	cairo_scale (cr, r.getWidth () / 2., r.getHeight () / 2.);
	cairo_new_sub_path (cr);
	cairo_arc (cr, 0., 0., 1., 0., 2. * kPi);
	cairo_restore (cr);
	finishPath (style);
}

void CairoDrawContext::drawArc (const CRect& r, double startAngle, double endAngle, CDrawStyle style)
{
	if (r.isEmpty ())
		return;
	cairo_save (cr);
	cairo_translate (cr, r.left + r.getWidth () / 2., r.top + r.getHeight () / 2.);
	cairo_scale (cr, r.getWidth () / 2., r.getHeight () / 2.);
	// Filled styles start at the centre and close back to it, making a pie slice; a plain stroke
	// draws just the arc.
	if (style != kDrawStroked)
		cairo_move_to (cr, 0., 0.);
	// Angles come in degrees; with y down they turn clockwise, so 0 to 90 runs from the right edge
	// to the bottom.
	cairo_arc (cr, 0., 0., 1., startAngle * kPi / 180., endAngle * kPi / 180.);
	if (style != kDrawStroked)
		cairo_close_path (cr);
	cairo_restore (cr);
	cairo_set_line_cap (cr, CAIRO_LINE_CAP_ROUND);
	finishPath (style);
	cairo_set_line_cap (cr, CAIRO_LINE_CAP_BUTT);
}

void CairoDrawContext::drawBitmap (CBitmap* bitmap, const CRect& dest, const CPoint& offset,
                                   float alpha)
{
	if (!bitmap || dest.isEmpty ())
		return;
	// Anything other than a CairoBitmap is skipped.
	auto* pb = dynamic_cast<CairoBitmap*> (bitmap->getBestPlatformBitmapForScaleFactor (scaleFactor));
	if (!pb || !pb->getSurface ())
		return;
	cairo_save (cr);
	cairo_rectangle (cr, dest.left, dest.top, dest.getWidth (), dest.getHeight ());
	cairo_clip (cr);
	// The offset point of the image lands at dest's top left, and 1/factor shrinks it: a 200-pixel
	// image of factor 2 covers 100 units.
	cairo_translate (cr, dest.left - offset.x, dest.top - offset.y);
	const double s = 1. / pb->getScaleFactor ();
	cairo_scale (cr, s, s);
	cairo_set_source_surface (cr, pb->getSurface (), 0., 0.);
	cairo_pattern_set_filter (cairo_get_source (cr), CAIRO_FILTER_GOOD);
	cairo_paint_with_alpha (cr, alpha * globalAlpha);
	cairo_restore (cr);
}

void CairoDrawContext::drawString (UTF8StringPtr text, const CRect& r, CHoriTxtAlign align,
                                   bool antialias)
{
	if (!text || !*text || !font)
		return;
	const double size = font->getSize ();
	cairo_save (cr);
	setSource (fontColor);
	double width = 0.;
	// Estimates used only when no face exists: at size 12 the ascent is 9.12 and the descent 2.88.
	double ascent = size * 0.76;
	double descent = size * 0.24;
	cairo_font_face_t* face = Cairo::getFontFace (*font);
	if (face)
	{
		cairo_set_font_face (cr, face);
		cairo_set_font_size (cr, size);
		cairo_font_options_t* options = cairo_font_options_create ();
		cairo_font_options_set_antialias (options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
		// Metrics are not hinted, so advances are not rounded to whole pixels.
		cairo_font_options_set_hint_metrics (options, CAIRO_HINT_METRICS_OFF);
		cairo_set_font_options (cr, options);
		cairo_font_options_destroy (options);
		cairo_text_extents_t te;
		cairo_text_extents (cr, text, &te);
		cairo_font_extents_t fe;
		cairo_font_extents (cr, &fe);
		width = te.x_advance;
		ascent = fe.ascent;
		descent = fe.descent;
	}
	else
		width = Cairo::fallbackTextWidth (text, size);

	double x = r.left;
	if (align == kCenterText)
		x = r.left + (r.getWidth () - width) / 2.;
	else if (align == kRightText)
		x = r.right - width;
	// The line box is centred vertically: top 0, height 20, ascent 9.12 and descent 2.88 give a
	// baseline at 4 + 9.12 = 13.12.
	const double baseline = r.top + (r.getHeight () - (ascent + descent)) / 2. + ascent;
	if (face)
	{
		cairo_move_to (cr, x, baseline);
		cairo_show_text (cr, text);
	}
	else
		Cairo::drawFallbackText (cr, text, x, baseline, size);
	cairo_restore (cr);
}

CCoord CairoDrawContext::getStringWidth (UTF8StringPtr text)
{
	if (!text || !*text || !font)
		return 0.;
	cairo_font_face_t* face = Cairo::getFontFace (*font);
	if (!face)
		return Cairo::fallbackTextWidth (text, font->getSize ());
	// The face and size are set only inside a save, so measuring leaves the context's font state
	// as it was.
	cairo_save (cr);
	cairo_set_font_face (cr, face);
	cairo_set_font_size (cr, font->getSize ());
	cairo_text_extents_t te;
	cairo_text_extents (cr, text, &te);
	cairo_restore (cr);
	return te.x_advance;
}

} // namespace VSTGUI
