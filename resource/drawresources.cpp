// Draws the editor's bitmaps with cairo, at 1x and 2x ("name_2x.png"), into the folder given
// on the command line. Run at build time; the layout that uses them is plug.uidesc.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb
{
	double r, g, b;
};

constexpr Rgb hex (unsigned v)
{
	return {((v >> 16) & 0xff) / 255., ((v >> 8) & 0xff) / 255., (v & 0xff) / 255.};
}

// One palette for the whole panel (plug.uidesc repeats the text colours).
constexpr Rgb kPanelTop = hex (0x2b2e34);
constexpr Rgb kPanelBottom = hex (0x1d1f23);
constexpr Rgb kHeaderTop = hex (0x1b1d21);
constexpr Rgb kHeaderBottom = hex (0x141619);
constexpr Rgb kSectionTop = hex (0x25282d);
constexpr Rgb kSectionBottom = hex (0x1f2125);
constexpr Rgb kEdgeDark = hex (0x0e0f11);
constexpr Rgb kWell = hex (0x0c0d0f);
constexpr Rgb kScaleText = hex (0x7d848d);
constexpr Rgb kScaleTick = hex (0x4a5058);
constexpr Rgb kButtonText = hex (0xa9afb7);
constexpr Rgb kButtonTextOn = hex (0xf0f2f4);
constexpr Rgb kAccent = hex (0x35c2d6);
constexpr Rgb kHistoryOutput = hex (0x2ca6b8);
constexpr Rgb kAmber = hex (0xffb020);
constexpr Rgb kRed = hex (0xff3b30);
constexpr Rgb kMeterGreen = hex (0x3ddc6a);
constexpr Rgb kMeterYellow = hex (0xf2d03b);
constexpr Rgb kMeterRed = hex (0xff4a3c);

constexpr const char* kFont = "DejaVu Sans";

// Geometry shared with plug.uidesc.
constexpr int kWidth = 720;
constexpr int kHeight = 492;
constexpr int kHeaderHeight = 50;
constexpr int kFooterTop = 458;
constexpr int kMeterWidth = 16;
constexpr int kMeterHeight = 172;
constexpr int kMeterTop = 106;
constexpr int kMeterSegments = 43;
constexpr int kMeterX[] = {30, 558};
constexpr int kKnobSize = 88;
// The gain-reduction meter beside the output meter (0 dB at the top, kReductionRange below),
// its readout above it, and the level history under the controls.
constexpr int kReductionX = 628;
constexpr int kReductionHeight = 160;
constexpr int kReductionRange = 20;
constexpr double kReadout[] = {620, 85, 68, 16};
constexpr double kHistorySection[] = {16.5, 300.5, 688, 146};
constexpr double kHistoryPlot[] = {26, 322, 642, 116};

void setColor (cairo_t* cr, Rgb c, double a = 1.) { cairo_set_source_rgba (cr, c.r, c.g, c.b, a); }

void roundRect (cairo_t* cr, double x, double y, double w, double h, double r)
{
	cairo_new_sub_path (cr);
	cairo_arc (cr, x + w - r, y + r, r, -kPi / 2., 0.);
	cairo_arc (cr, x + w - r, y + h - r, r, 0., kPi / 2.);
	cairo_arc (cr, x + r, y + h - r, r, kPi / 2., kPi);
	cairo_arc (cr, x + r, y + r, r, kPi, 1.5 * kPi);
	cairo_close_path (cr);
}

void verticalGradient (cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom)
{
	cairo_pattern_t* p = cairo_pattern_create_linear (0., y0, 0., y1);
	cairo_pattern_add_color_stop_rgb (p, 0., top.r, top.g, top.b);
	cairo_pattern_add_color_stop_rgb (p, 1., bottom.r, bottom.g, bottom.b);
	cairo_set_source (cr, p);
	cairo_pattern_destroy (p);
}

enum class Align { kLeft, kCenter, kRight };

void text (cairo_t* cr, const char* s, double x, double y, double size, Rgb c, Align align,
           bool bold = true, double spacing = 0.)
{
	cairo_select_font_face (cr, kFont, CAIRO_FONT_SLANT_NORMAL,
	                        bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size (cr, size);
	// Letter-spaced text is laid out a character at a time.
	double width = 0.;
	std::string str (s);
	for (size_t i = 0; i < str.size (); ++i)
	{
		cairo_text_extents_t te;
		cairo_text_extents (cr, str.substr (i, 1).data (), &te);
		width += te.x_advance + (i + 1 < str.size () ? spacing : 0.);
	}
	double px = x;
	if (align == Align::kCenter)
		px = x - width / 2.;
	else if (align == Align::kRight)
		px = x - width;
	setColor (cr, c);
	for (size_t i = 0; i < str.size (); ++i)
	{
		cairo_move_to (cr, px, y);
		cairo_show_text (cr, str.substr (i, 1).data ());
		cairo_text_extents_t te;
		cairo_text_extents (cr, str.substr (i, 1).data (), &te);
		px += te.x_advance + spacing;
	}
}

/** A raised section: gradient face, dark edge, a faint light line along the top. */
void section (cairo_t* cr, double x, double y, double w, double h)
{
	roundRect (cr, x, y, w, h, 7.);
	verticalGradient (cr, y, y + h, kSectionTop, kSectionBottom);
	cairo_fill_preserve (cr);
	setColor (cr, kEdgeDark);
	cairo_set_line_width (cr, 1.);
	cairo_stroke (cr);
	cairo_move_to (cr, x + 7., y + 1.5);
	cairo_line_to (cr, x + w - 7., y + 1.5);
	cairo_set_source_rgba (cr, 1., 1., 1., 0.06);
	cairo_stroke (cr);
}

/** A recess, for the meters and the value fields. */
void well (cairo_t* cr, double x, double y, double w, double h, double r)
{
	roundRect (cr, x, y, w, h, r);
	setColor (cr, kWell);
	cairo_fill (cr);
	cairo_move_to (cr, x + r, y + h + 0.5);
	cairo_line_to (cr, x + w - r, y + h + 0.5);
	cairo_set_source_rgba (cr, 1., 1., 1., 0.07);
	cairo_set_line_width (cr, 1.);
	cairo_stroke (cr);
}

/** A meter's well and the scale beside it: ticks at even steps from its top to its bottom,
    every other one longer and numbered with the dB of its step. */
void meterWithScale (cairo_t* cr, int x, int height, int steps, int dbPerStep)
{
	well (cr, x - 3, kMeterTop - 3, kMeterWidth + 6, height + 6, 3.);
	cairo_set_line_width (cr, 1.);
	for (int i = 0; i <= steps; ++i)
	{
		const double y = std::round (kMeterTop + height * static_cast<double> (i) / steps) + 0.5;
		const bool major = i % 2 == 0;
		setColor (cr, kScaleTick);
		cairo_move_to (cr, x + kMeterWidth + 5, y);
		cairo_line_to (cr, x + kMeterWidth + (major ? 11 : 8), y);
		cairo_stroke (cr);
		if (major)
		{
			char label[8];
			std::snprintf (label, sizeof (label), "%d", -i * dbPerStep);
			text (cr, label, x + kMeterWidth + 37, y + 3.5, 9., kScaleText, Align::kRight, false);
		}
	}
}

/** A swatch and its word in the history's legend; returns where the next one starts. */
double legendEntry (cairo_t* cr, double x, double y, const char* word, Rgb c, double alpha, bool line)
{
	// On the plot's own dark ground, so that the translucent colours look as they do there.
	cairo_rectangle (cr, x - 1., y - 8., 14., 10.);
	setColor (cr, kWell);
	cairo_fill (cr);
	if (line)
		cairo_rectangle (cr, x, y - 3.5, 12., 1.);
	else
		cairo_rectangle (cr, x + 1., y - 6., 10., 6.);
	cairo_set_source_rgba (cr, c.r, c.g, c.b, alpha);
	cairo_fill (cr);
	const double start = x + 17.;
	cairo_select_font_face (cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
	cairo_set_font_size (cr, 8.5);
	cairo_text_extents_t te;
	cairo_text_extents (cr, word, &te);
	text (cr, word, start, y, 8.5, kScaleText, Align::kLeft, true);
	return start + te.x_advance + 14.;
}

/** The well around the history's plot and the legend of what it draws (plug.uidesc gives
    the view the same colours). */
void drawHistoryFrame (cairo_t* cr)
{
	const double* p = kHistoryPlot;
	well (cr, p[0] - 3, p[1] - 3, p[2] + 6, p[3] + 6, 3.);
	double x = 368.;
	const double y = kHistorySection[1] + 15.;
	x = legendEntry (cr, x, y, "IN + GAIN", kAccent, 0.35, false);
	x = legendEntry (cr, x, y, "OUT", kHistoryOutput, 1., false);
	x = legendEntry (cr, x, y, "REDUCTION", kAmber, 0.75, false);
	legendEntry (cr, x, y, "CEILING", kRed, 1., true);
}

void drawBackground (cairo_t* cr)
{
	cairo_rectangle (cr, 0, 0, kWidth, kHeight);
	verticalGradient (cr, 0, kHeight, kPanelTop, kPanelBottom);
	cairo_fill (cr);

	// Header band with its edges.
	cairo_rectangle (cr, 0, 0, kWidth, kHeaderHeight);
	verticalGradient (cr, 0, kHeaderHeight, kHeaderTop, kHeaderBottom);
	cairo_fill (cr);
	cairo_set_line_width (cr, 1.);
	setColor (cr, kEdgeDark);
	cairo_move_to (cr, 0, kHeaderHeight - 0.5);
	cairo_line_to (cr, kWidth, kHeaderHeight - 0.5);
	cairo_stroke (cr);
	cairo_set_source_rgba (cr, 1., 1., 1., 0.07);
	cairo_move_to (cr, 0, kHeaderHeight + 0.5);
	cairo_line_to (cr, kWidth, kHeaderHeight + 0.5);
	cairo_stroke (cr);
	// An accent stroke under the product name.
	setColor (cr, kAccent);
	roundRect (cr, 22, 41, 26, 2.5, 1.2);
	cairo_fill (cr);

	// Footer separator.
	setColor (cr, kEdgeDark);
	cairo_move_to (cr, 16, kFooterTop - 0.5);
	cairo_line_to (cr, kWidth - 16, kFooterTop - 0.5);
	cairo_stroke (cr);
	cairo_set_source_rgba (cr, 1., 1., 1., 0.05);
	cairo_move_to (cr, 16, kFooterTop + 0.5);
	cairo_line_to (cr, kWidth - 16, kFooterTop + 0.5);
	cairo_stroke (cr);

	// Sections: input meter, controls, output meters, level history.
	section (cr, 16.5, 62.5, 80, 226);
	section (cr, 108.5, 62.5, 424, 226);
	section (cr, 544.5, 62.5, 160, 226);
	section (cr, kHistorySection[0], kHistorySection[1], kHistorySection[2], kHistorySection[3]);

	// The level meters' scales: a tick every 6 dB, numbers every 12; the reduction meter's: a
	// tick every 2 dB, numbers every 4, and the well of its readout.
	for (int x : kMeterX)
		meterWithScale (cr, x, kMeterHeight, 10, 6);
	meterWithScale (cr, kReductionX, kReductionHeight, kReductionRange / 2, 2);
	well (cr, kReadout[0], kReadout[1], kReadout[2], kReadout[3], 3.);
	drawHistoryFrame (cr);

	// Value fields under the knobs.
	for (int cx : {178, 320, 462})
		well (cr, cx - 50, 182, 100, 22, 4.);
}

void drawKnob (cairo_t* cr)
{
	const double c = kKnobSize / 2.;
	// The track that the value arc lights up.
	cairo_set_line_cap (cr, CAIRO_LINE_CAP_ROUND);
	cairo_set_line_width (cr, 5.);
	setColor (cr, kWell);
	cairo_arc (cr, c, c, 38., 135. * kPi / 180., 405. * kPi / 180.);
	cairo_stroke (cr);
	// Ends of the range.
	cairo_set_line_width (cr, 1.5);
	setColor (cr, kScaleTick);
	for (double a : {135., 405.})
	{
		const double r = a * kPi / 180.;
		cairo_move_to (cr, c + std::cos (r) * 32., c + std::sin (r) * 32.);
		cairo_line_to (cr, c + std::cos (r) * 34.5, c + std::sin (r) * 34.5);
		cairo_stroke (cr);
	}

	// Soft shadow under the body.
	for (int i = 6; i >= 1; --i)
	{
		cairo_arc (cr, c, c + 2., 28. + i * 0.8, 0., 2. * kPi);
		cairo_set_source_rgba (cr, 0., 0., 0., 0.07);
		cairo_fill (cr);
	}
	// Body: lit from above.
	cairo_pattern_t* body = cairo_pattern_create_linear (0., c - 28., 0., c + 28.);
	cairo_pattern_add_color_stop_rgb (body, 0., 0.33, 0.35, 0.38);
	cairo_pattern_add_color_stop_rgb (body, 1., 0.15, 0.16, 0.18);
	cairo_arc (cr, c, c, 28., 0., 2. * kPi);
	cairo_set_source (cr, body);
	cairo_fill (cr);
	cairo_pattern_destroy (body);
	// Rim.
	cairo_pattern_t* rim = cairo_pattern_create_linear (0., c - 28., 0., c + 28.);
	cairo_pattern_add_color_stop_rgba (rim, 0., 1., 1., 1., 0.28);
	cairo_pattern_add_color_stop_rgba (rim, 1., 0., 0., 0., 0.5);
	cairo_arc (cr, c, c, 27.5, 0., 2. * kPi);
	cairo_set_source (cr, rim);
	cairo_set_line_width (cr, 1.);
	cairo_stroke (cr);
	cairo_pattern_destroy (rim);
	// Cap.
	cairo_pattern_t* cap = cairo_pattern_create_linear (0., c - 21., 0., c + 21.);
	cairo_pattern_add_color_stop_rgb (cap, 0., 0.22, 0.235, 0.255);
	cairo_pattern_add_color_stop_rgb (cap, 1., 0.27, 0.285, 0.31);
	cairo_arc (cr, c, c, 21., 0., 2. * kPi);
	cairo_set_source (cr, cap);
	cairo_fill (cr);
}

/** A push button with a lamp and a caption; off picture on top, on picture below. */
void drawButton (cairo_t* cr, double w, double h, const char* caption, Rgb lamp, bool on)
{
	roundRect (cr, 0.5, 0.5, w - 1., h - 1., 5.);
	if (on)
		verticalGradient (cr, 0, h, hex (0x24272c), hex (0x2e3237));
	else
		verticalGradient (cr, 0, h, hex (0x3a3e45), hex (0x2b2e33));
	cairo_fill_preserve (cr);
	setColor (cr, kEdgeDark);
	cairo_set_line_width (cr, 1.);
	cairo_stroke (cr);
	if (!on)
	{
		cairo_move_to (cr, 5., 1.5);
		cairo_line_to (cr, w - 5., 1.5);
		cairo_set_source_rgba (cr, 1., 1., 1., 0.1);
		cairo_stroke (cr);
	}
	const double lx = 14., ly = h / 2.;
	if (on)
	{
		cairo_pattern_t* glow = cairo_pattern_create_radial (lx, ly, 1., lx, ly, 10.);
		cairo_pattern_add_color_stop_rgba (glow, 0., lamp.r, lamp.g, lamp.b, 0.55);
		cairo_pattern_add_color_stop_rgba (glow, 1., lamp.r, lamp.g, lamp.b, 0.);
		cairo_arc (cr, lx, ly, 10., 0., 2. * kPi);
		cairo_set_source (cr, glow);
		cairo_fill (cr);
		cairo_pattern_destroy (glow);
	}
	cairo_arc (cr, lx, ly, 3.5, 0., 2. * kPi);
	if (on)
		setColor (cr, lamp);
	else
		cairo_set_source_rgba (cr, lamp.r * 0.25, lamp.g * 0.25, lamp.b * 0.25, 1.);
	cairo_fill_preserve (cr);
	cairo_set_source_rgba (cr, 0., 0., 0., 0.6);
	cairo_set_line_width (cr, 1.);
	cairo_stroke (cr);
	text (cr, caption, (w + 22.) / 2., h / 2. + 3.5, 9.5, on ? kButtonTextOn : kButtonText,
	      Align::kCenter, true, 0.4);
}

void drawAboutButton (cairo_t* cr, double size, bool on)
{
	const double c = size / 2.;
	cairo_arc (cr, c, c, c - 1.5, 0., 2. * kPi);
	if (on)
	{
		setColor (cr, kAccent);
		cairo_fill (cr);
	}
	else
	{
		setColor (cr, hex (0x5d636c));
		cairo_set_line_width (cr, 1.5);
		cairo_stroke (cr);
	}
	text (cr, "i", c, c + 4.5, 13., on ? hex (0x0f1113) : hex (0x9aa0a8), Align::kCenter, true);
}

/** An indicator with its word in it; off picture on top, lit picture below. */
void drawLamp (cairo_t* cr, double w, double h, const char* caption, Rgb color, bool on,
               double fontSize)
{
	roundRect (cr, 0.5, 0.5, w - 1., h - 1., 3.);
	if (on)
	{
		cairo_pattern_t* p = cairo_pattern_create_linear (0., 0., 0., h);
		cairo_pattern_add_color_stop_rgb (p, 0., std::min (1., color.r * 1.1), std::min (1., color.g * 1.1),
		                                  std::min (1., color.b * 1.1));
		cairo_pattern_add_color_stop_rgb (p, 1., color.r * 0.8, color.g * 0.8, color.b * 0.8);
		cairo_set_source (cr, p);
		cairo_fill_preserve (cr);
		cairo_pattern_destroy (p);
	}
	else
	{
		cairo_set_source_rgba (cr, color.r * 0.16, color.g * 0.16, color.b * 0.16, 1.);
		cairo_fill_preserve (cr);
	}
	setColor (cr, kEdgeDark);
	cairo_set_line_width (cr, 1.);
	cairo_stroke (cr);
	const Rgb textColor = on ? hex (0x1a0d08) : Rgb {color.r * 0.45, color.g * 0.45, color.b * 0.45};
	text (cr, caption, w / 2., h / 2. + fontSize * 0.36, fontSize, textColor, Align::kCenter, true, 0.8);
}

void drawMeter (cairo_t* cr, bool on)
{
	const double segment = static_cast<double> (kMeterHeight) / kMeterSegments;
	for (int i = 0; i < kMeterSegments; ++i)
	{
		const double top = kMeterHeight - (i + 1) * segment;
		const double db = (static_cast<double> (i + 1) / kMeterSegments - 1.) * 60.;
		const Rgb c = db > -3. ? kMeterRed : db > -12. ? kMeterYellow : kMeterGreen;
		cairo_rectangle (cr, 0, top, kMeterWidth, segment - 1.);
		if (on)
			setColor (cr, c);
		else
			cairo_set_source_rgba (cr, c.r * 0.14, c.g * 0.14, c.b * 0.14, 1.);
		cairo_fill (cr);
	}
}

/** An opaque picture is written without an alpha channel: drawn under the views at every
    redraw, it is then a plain copy instead of a blend. */
bool write (const std::string& folder, const std::string& name, int w, int h,
            const std::function<void (cairo_t*)>& draw, bool opaque = false)
{
	for (int scale : {1, 2})
	{
		cairo_surface_t* s =
		    cairo_image_surface_create (opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w * scale, h * scale);
		cairo_t* cr = cairo_create (s);
		cairo_scale (cr, scale, scale);
		draw (cr);
		cairo_destroy (cr);
		const std::string path = folder + "/" + name + (scale == 2 ? "_2x" : "") + ".png";
		const bool ok = cairo_surface_write_to_png (s, path.data ()) == CAIRO_STATUS_SUCCESS;
		cairo_surface_destroy (s);
		if (!ok)
		{
			std::fprintf (stderr, "cannot write %s\n", path.data ());
			return false;
		}
	}
	return true;
}

/** Two pictures stacked: off above on. */
std::function<void (cairo_t*)> stacked (double h, std::function<void (cairo_t*, bool)> draw)
{
	return [=] (cairo_t* cr) {
		draw (cr, false);
		cairo_save (cr);
		cairo_translate (cr, 0., h);
		draw (cr, true);
		cairo_restore (cr);
	};
}

} // namespace

int main (int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
		return 2;
	}
	const std::string out = argv[1];
	bool ok = write (out, "background", kWidth, kHeight, drawBackground, true);
	ok = ok && write (out, "knob", kKnobSize, kKnobSize, drawKnob);
	ok = ok && write (out, "meter_on", kMeterWidth, kMeterHeight, [] (cairo_t* cr) { drawMeter (cr, true); });
	ok = ok && write (out, "meter_off", kMeterWidth, kMeterHeight, [] (cairo_t* cr) { drawMeter (cr, false); });
	struct Button
	{
		const char* name;
		const char* caption;
		double w, h;
		Rgb lamp;
	};
	for (const Button& b : {Button {"button_softknee", "SOFT KNEE", 112, 30, kAccent},
	                        Button {"button_lookahead", "LOOK AHEAD", 112, 30, kAccent},
	                        Button {"button_truepeak", "TRUE PEAK", 112, 30, kAccent},
	                        Button {"button_bypass", "BYPASS", 92, 26, kRed}})
	{
		ok = ok && write (out, b.name, static_cast<int> (b.w), static_cast<int> (b.h * 2),
		                  stacked (b.h, [b] (cairo_t* cr, bool on) {
			                  drawButton (cr, b.w, b.h, b.caption, b.lamp, on);
		                  }));
	}
	ok = ok && write (out, "button_about", 22, 44,
	                  stacked (22, [] (cairo_t* cr, bool on) { drawAboutButton (cr, 22, on); }));
	ok = ok && write (out, "lamp_over", 40, 28, stacked (14, [] (cairo_t* cr, bool on) {
		                  drawLamp (cr, 40, 14, "OVER", kRed, on, 8.);
	                  }));
	ok = ok && write (out, "lamp_limit", 96, 44, stacked (22, [] (cairo_t* cr, bool on) {
		                  drawLamp (cr, 96, 22, "LIMITING", kAmber, on, 9.5);
	                  }));
	return ok ? 0 : 1;
}
