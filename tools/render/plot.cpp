/*
 * Draws a fixed-size PNG chart of one render from PlotData: three stacked panels share a time
 * axis, showing per-column input and output peak level with the ceiling, short-term loudness with
 * an optional target, and gain reduction hanging down from 0 dB. writePlot first derives each
 * panel's value range from the data, then draws the three frames, then the data clipped to each
 * panel, then the legends. Each legend is measured in a discarded group so it can be
 * right-aligned. The image is then streamed into the PendingFile's open descriptor, which stays
 * open and owned by the caller. Panel::y clamps every value to its panel, so silent columns (dbOf
 * gives -infinity) land on the panel's floor.
 */
#include "plot.h"

#include "pendingfile.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace kvrender {

namespace {

// Layout, in pixels.
constexpr int kWidth = kPlotColumns + 140;
// kWidth leaves 80 pixels left of the plot for labels and titles and 60 to its right, so the data
// area is kPlotColumns pixels wide and one column maps to one pixel when counts match.
constexpr int kHeight = 900;
constexpr double kLeft = 80.0;
constexpr double kRight = kLeft + kPlotColumns;
constexpr double kLevelTop = 78.0;
constexpr double kLevelBottom = 440.0;
constexpr double kLoudnessTop = 490.0;
constexpr double kLoudnessBottom = 660.0;
constexpr double kReductionTop = 700.0;
constexpr double kReductionBottom = 840.0;

// The level panel's bottom; peaks below it, including silence, are drawn at this floor.
constexpr double kFloorDb = -60.0;

struct Rgb
{
	double r, g, b;
};
constexpr Rgb kInputColour {0.55, 0.64, 0.78};
constexpr Rgb kInputOutline {0.30, 0.40, 0.58};
constexpr Rgb kOutputColour {0.93, 0.49, 0.12};
constexpr Rgb kCeilingColour {0.80, 0.10, 0.15};
constexpr Rgb kReductionColour {0.45, 0.25, 0.62};
constexpr Rgb kTargetColour {0.13, 0.55, 0.27};
constexpr Rgb kInk {0.15, 0.15, 0.18};
constexpr Rgb kGrid {0.88, 0.88, 0.90};

void colour (cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba (cr, c.r, c.g, c.b, alpha); }

double dbOf (double level) { return level > 0.0 ? 20.0 * std::log10 (level) : -INFINITY; }

/** A tick step of 1, 2 or 5 times a power of ten giving about 'wanted' ticks. */
double niceStep (double span, int wanted)
{
	// Worked example: span 47 s, wanted 10 gives raw 4.7 and power 1, and the first multiple not
	// below 4.7 is 5, so ticks fall every 5 s.
	const double raw = span / std::max (1, wanted);
	const double power = std::pow (10.0, std::floor (std::log10 (raw)));
	for (double m : {1.0, 2.0, 5.0, 10.0})
		if (raw <= m * power)
			return m * power;
	return 10.0 * power;
}

void text (cairo_t* cr, const std::string& s, double x, double y, double size, double alignX, double alignY,
           bool bold = false)
{
	cairo_select_font_face (cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
	                        bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size (cr, size);
	cairo_text_extents_t ext;
	cairo_text_extents (cr, s.c_str (), &ext);
	cairo_move_to (cr, x - ext.x_advance * alignX - ext.x_bearing * (1.0 - alignX) * 0.0,
	               y - ext.y_bearing - ext.height * alignY);
	cairo_show_text (cr, s.c_str ());
}

void verticalText (cairo_t* cr, const std::string& s, double x, double y, double size)
{
	cairo_save (cr);
	cairo_translate (cr, x, y);
	cairo_rotate (cr, -M_PI / 2);
	text (cr, s, 0, 0, size, 0.5, 0.5);
	cairo_restore (cr);
}

std::string label (double value, double step)
{
	char buf[32];
	// Decimals follow the tick step, so step 5 prints "10" and step 0.5 prints "2.5".
	const int decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : 2;
	std::snprintf (buf, sizeof (buf), "%.*f", decimals, value);
	return buf;
}

struct Panel
{
	double top, bottom;
	double lo, hi; // value range, lo at the bottom
	double y (double v) const
	{
		// Clamping keeps out-of-range and infinite values on the panel edge, with lo at the bottom
		// pixel and hi at the top.
		const double t = (std::clamp (v, lo, hi) - lo) / (hi - lo);
		return bottom - t * (bottom - top);
	}
};

void frame (cairo_t* cr, const Panel& p, double step, const std::string& axisTitle, double seconds, bool timeLabels,
            bool magnitudes = false)
{
	cairo_set_line_width (cr, 1.0);
	// Horizontal grid and value labels.
	for (double v = std::ceil (p.lo / step) * step; v <= p.hi + 1e-9; v += step)
	{
		colour (cr, kGrid);
		// Rounding and adding 0.5 puts a 1-pixel line on a pixel centre so it is drawn sharp, not
		// smeared over two rows.
		cairo_move_to (cr, kLeft, std::round (p.y (v)) + 0.5);
		cairo_line_to (cr, kRight, std::round (p.y (v)) + 0.5);
		cairo_stroke (cr);
		colour (cr, kInk);
		// With 'magnitudes' the reduction panel's negative values are labelled as positive dB,
		// since reduction hangs below 0.
		text (cr, label (magnitudes ? std::fabs (v) : v, step), kLeft - 8, p.y (v), 12, 1.0, 0.5);
	}
	// Vertical grid and time labels.
	const double tStep = niceStep (std::max (seconds, 1e-3), 10);
	for (double t = 0.0; t <= seconds + 1e-9; t += tStep)
	{
		// With zero seconds every grid line sits at the left edge instead of dividing by zero.
		const double x = std::round (kLeft + (kRight - kLeft) * (seconds > 0 ? t / seconds : 0)) + 0.5;
		colour (cr, kGrid);
		cairo_move_to (cr, x, p.top);
		cairo_line_to (cr, x, p.bottom);
		cairo_stroke (cr);
		if (timeLabels)
		{
			colour (cr, kInk);
			text (cr, label (t, tStep), x, p.bottom + 8, 12, 0.5, 0.0);
		}
	}
	colour (cr, kInk);
	cairo_rectangle (cr, kLeft + 0.5, p.top + 0.5, kRight - kLeft, p.bottom - p.top);
	cairo_stroke (cr);
	verticalText (cr, axisTitle, 24, (p.top + p.bottom) / 2, 13);
}

/** An envelope as a filled area from the panel's floor, one column per pixel. */
template <typename Value>
void area (cairo_t* cr, const Panel& p, size_t count, Value value, double baseline)
{
	// Each value gets a flat step 'width' wide, so the outline is a staircase closed down to the
	// baseline for filling.
	const double width = (kRight - kLeft) / static_cast<double> (count);
	cairo_move_to (cr, kLeft, p.y (baseline));
	for (size_t i = 0; i < count; ++i)
	{
		const double y = p.y (value (i));
		cairo_line_to (cr, kLeft + width * static_cast<double> (i), y);
		cairo_line_to (cr, kLeft + width * static_cast<double> (i + 1), y);
	}
	cairo_line_to (cr, kRight, p.y (baseline));
	cairo_close_path (cr);
}

/** The top of an envelope as a line through the columns' centres. */
template <typename Value>
void contour (cairo_t* cr, const Panel& p, size_t count, Value value)
{
	// The contour passes through column centres, so it follows the same values as area () but as a
	// smooth line, not steps.
	const double width = (kRight - kLeft) / static_cast<double> (count);
	for (size_t i = 0; i < count; ++i)
	{
		const double x = kLeft + width * (static_cast<double> (i) + 0.5);
		if (i == 0)
			cairo_move_to (cr, x, p.y (value (i)));
		else
			cairo_line_to (cr, x, p.y (value (i)));
	}
}

/** A series as a line, value i at the end of its step; broken where it has no value. */
void series (cairo_t* cr, const Panel& p, const std::vector<float>& values, double step, double seconds)
{
	bool drawing = false;
	for (size_t i = 0; i < values.size (); ++i)
	{
		// Value i covers the step ending at (i+1)*step, so the first point sits one step in, not
		// at 0. Points past 'seconds' and non-finite values lift the pen. Callers only reach this
		// with seconds above 0, which keeps the division below finite.
		const double t = static_cast<double> (i + 1) * step;
		if (!std::isfinite (values[i]) || t > seconds + 1e-9)
		{
			drawing = false;
			continue;
		}
		const double x = kLeft + (kRight - kLeft) * t / seconds;
		const double y = p.y (values[i]);
		if (drawing)
			cairo_line_to (cr, x, y);
		else
			cairo_move_to (cr, x, y);
		drawing = true;
	}
}

/** Draws one legend entry starting at x; returns its width. */
double legendEntry (cairo_t* cr, double x, double y, Rgb c, const std::string& name, bool line, bool dashed = true)
{
	if (line)
	{
		colour (cr, c);
		cairo_set_line_width (cr, 2.0);
		const double dash[] = {6.0, 4.0};
		// A dash count of 0 turns dashing off, so one array serves both solid and dashed entries.
		cairo_set_dash (cr, dash, dashed ? 2 : 0, 0);
		cairo_move_to (cr, x, y);
		cairo_line_to (cr, x + 22, y);
		cairo_stroke (cr);
		cairo_set_dash (cr, nullptr, 0, 0);
	}
	else
	{
		colour (cr, c, 0.85);
		cairo_rectangle (cr, x, y - 6, 22, 12);
		cairo_fill (cr);
	}
	colour (cr, kInk);
	text (cr, name, x + 30, y, 12, 0.0, 0.5);
	cairo_text_extents_t ext;
	cairo_text_extents (cr, name.c_str (), &ext);
	// The width covers the 22-pixel swatch, an 8-pixel gap and the name's advance, so callers can
	// chain entries.
	return 30 + ext.x_advance;
}

cairo_status_t writeToFd (void* closure, const unsigned char* data, unsigned int length)
{
	// The closure points to an int holding the descriptor, and writes loop until every byte is
	// written. Any short-circuiting result of 0 or less turns into a cairo write error, which
	// writePlot reports.
	const int fd = *static_cast<int*> (closure);
	while (length > 0)
	{
		const ssize_t n = ::write (fd, data, length);
		if (n <= 0)
			return CAIRO_STATUS_WRITE_ERROR;
		data += n;
		length -= static_cast<unsigned int> (n);
	}
	return CAIRO_STATUS_SUCCESS;
}

} // namespace

bool writePlot (PendingFile& pending, const PlotData& data, std::string& error)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_RGB24, kWidth, kHeight);
	cairo_t* cr = cairo_create (surface);
	cairo_set_source_rgb (cr, 1, 1, 1);
	cairo_paint (cr);

	colour (cr, kInk);
	text (cr, data.title, kLeft, 18, 17, 0.0, 0.0, true);
	colour (cr, kInk, 0.75);
	text (cr, data.subtitle, kLeft, 44, 12.5, 0.0, 0.0);

	const auto& cols = data.columns;
	double peakDb = kFloorDb;
	double maxReduction = 0.0;
	for (const auto& c : cols)
	{
		peakDb = std::max ({peakDb, dbOf (c.inputPeak), dbOf (c.outputPeak)});
		maxReduction = std::max (maxReduction, c.gainReductionDb);
	}
	// The level top is the peak plus 1 dB rounded up to 6 dB, and never below 0. For example, a
	// peak of -3.2 gives 0, and a peak of 2.5 gives 6.
	const double top = std::max (0.0, std::ceil ((peakDb + 1.0) / 6.0) * 6.0);
	const Panel level {kLevelTop, kLevelBottom, kFloorDb, top};
	// The reduction span gets 10% headroom and at least 3 dB. For example, 4.2 dB gives ceil(4.62)
	// = 5, and niceStep(5, 6) then gives 1 dB ticks.
	const double reductionSpan = std::max (3.0, std::ceil (maxReduction * 1.1));
	// Gain reduction hangs down from 0 dB.
	const Panel reduction {kReductionTop, kReductionBottom, -reductionSpan, 0.0};

	// The loudness panel spans what the two series reach, in steps of 6 LU.
	double loudest = -INFINITY, quietest = INFINITY;
	for (const auto* values : {&data.inputShortTerm, &data.outputShortTerm})
		for (float v : *values)
			if (std::isfinite (v))
			{
				loudest = std::max (loudest, static_cast<double> (v));
				quietest = std::min (quietest, static_cast<double> (v));
			}
	// The target joins the range so its line always falls inside the panel, even if neither series
	// reaches it.
	if (data.targetLufs)
	{
		loudest = std::max (loudest, *data.targetLufs);
		quietest = std::min (quietest, *data.targetLufs);
	}
	double loudTop = 0.0, loudBottom = -60.0;
	if (std::isfinite (loudest))
	{
		loudTop = std::ceil ((loudest + 1.0) / 6.0) * 6.0;
		// The range runs between 18 and 48 LU. For example, loudest -8.3 gives top -6, and
		// quietest -35.4 rounds down to -42, which stays between -54 and -24, so the panel spans
		// -42 to -6. With no finite values, the default -60 to 0 applies.
		loudBottom = std::max (loudTop - 48.0, std::min (loudTop - 18.0, std::floor ((quietest - 1.0) / 6.0) * 6.0));
	}
	const Panel loudness {kLoudnessTop, kLoudnessBottom, loudBottom, loudTop};

	frame (cr, level, 6.0, "Level (dBFS, peak)", data.seconds, false);
	frame (cr, loudness, 6.0, "Short-term (LUFS)", data.seconds, false);
	frame (cr, reduction, niceStep (reductionSpan, 6), "Gain reduction (dB)", data.seconds, true, true);
	colour (cr, kInk);
	text (cr, "Time (s)", (kLeft + kRight) / 2, kReductionBottom + 30, 13, 0.5, 0.0);

	// The level and reduction data depend on columns, since area () and contour () divide by the
	// column count.
	if (!cols.empty ())
	{
		cairo_save (cr);
		cairo_rectangle (cr, kLeft, level.top, kRight - kLeft, level.bottom - level.top);
		cairo_clip (cr);
		// The input is filled first and the output over it, so where limiting lowers the output
		// the input shows above it.
		area (cr, level, cols.size (), [&] (size_t i) { return dbOf (cols[i].inputPeak); }, kFloorDb);
		colour (cr, kInputColour, 0.75);
		cairo_fill (cr);
		area (cr, level, cols.size (), [&] (size_t i) { return dbOf (cols[i].outputPeak); }, kFloorDb);
		colour (cr, kOutputColour, 0.80);
		cairo_fill (cr);
		// The input's contour stays visible where the output covers it.
		contour (cr, level, cols.size (), [&] (size_t i) { return dbOf (cols[i].inputPeak); });
		colour (cr, kInputOutline, 0.9);
		cairo_set_line_width (cr, 1.0);
		cairo_set_line_join (cr, CAIRO_LINE_JOIN_ROUND);
		cairo_stroke (cr);
		cairo_restore (cr);

		cairo_save (cr);
		cairo_rectangle (cr, kLeft, reduction.top, kRight - kLeft, reduction.bottom - reduction.top);
		cairo_clip (cr);
		area (cr, reduction, cols.size (), [&] (size_t i) { return -cols[i].gainReductionDb; }, 0.0);
		colour (cr, kReductionColour, 0.35);
		cairo_fill_preserve (cr);
		colour (cr, kReductionColour);
		cairo_set_line_width (cr, 1.0);
		cairo_stroke (cr);
		cairo_restore (cr);
	}

	// The loudness series map time by dividing by seconds, so they are skipped for an empty
	// render.
	if (data.seconds > 0.0)
	{
		cairo_save (cr);
		cairo_rectangle (cr, kLeft, loudness.top, kRight - kLeft, loudness.bottom - loudness.top);
		cairo_clip (cr);
		cairo_set_line_join (cr, CAIRO_LINE_JOIN_ROUND);
		if (data.targetLufs)
		{
			colour (cr, kTargetColour);
			cairo_set_line_width (cr, 1.5);
			const double dash[] = {6.0, 4.0};
			cairo_set_dash (cr, dash, 2, 0);
			cairo_move_to (cr, kLeft, loudness.y (*data.targetLufs));
			cairo_line_to (cr, kRight, loudness.y (*data.targetLufs));
			cairo_stroke (cr);
			cairo_set_dash (cr, nullptr, 0, 0);
		}
		series (cr, loudness, data.inputShortTerm, data.loudnessStep, data.seconds);
		colour (cr, kInputOutline);
		cairo_set_line_width (cr, 1.5);
		cairo_stroke (cr);
		series (cr, loudness, data.outputShortTerm, data.loudnessStep, data.seconds);
		colour (cr, kOutputColour);
		cairo_set_line_width (cr, 2.0);
		cairo_stroke (cr);
		cairo_restore (cr);
	}

	// The ceiling: what no output peak may pass (with the hard knee).
	if (!data.bypass)
	{
		colour (cr, kCeilingColour);
		cairo_set_line_width (cr, 2.0);
		const double dash[] = {6.0, 4.0};
		cairo_set_dash (cr, dash, 2, 0);
		cairo_move_to (cr, kLeft, level.y (data.ceilingDb));
		cairo_line_to (cr, kRight, level.y (data.ceilingDb));
		cairo_stroke (cr);
		cairo_set_dash (cr, nullptr, 0, 0);
	}

	// Legend, above the level panel on the right.
	char gainText[64];
	std::snprintf (gainText, sizeof (gainText), "input %+.1f dB gain", data.gainDb);
	char ceilingText[64];
	std::snprintf (ceilingText, sizeof (ceilingText), "ceiling %.1f dB", data.ceilingDb);
	// Right-aligned: measured first with nothing drawn, then drawn.
	const std::string inputName = data.gainDb != 0.0 ? gainText : "input";
	constexpr double kGap = 22.0;
	double widths = 0.0;
	{
		cairo_save (cr);
		// The entries are drawn into a throwaway group only to learn their total width. Nothing
		// reaches the surface, and save/restore undoes the source and line settings they change.
		cairo_push_group (cr);
		widths += legendEntry (cr, 0, 0, kInputColour, inputName, false) + kGap;
		widths += legendEntry (cr, 0, 0, kOutputColour, "output", false);
		if (!data.bypass)
			widths += kGap + legendEntry (cr, 0, 0, kCeilingColour, ceilingText, true);
		cairo_pattern_destroy (cairo_pop_group (cr));
		cairo_restore (cr);
	}
	double lx = kRight - widths;
	const double inputX = lx;
	lx += legendEntry (cr, lx, 64, kInputColour, inputName, false) + kGap;
	colour (cr, kInputOutline);
	cairo_set_line_width (cr, 1.0);
	// The swatch spans y 58 to 70 (64 minus 6), and the 0.5 offsets give it a crisp outline
	// matching the input contour's colour.
	cairo_rectangle (cr, inputX + 0.5, 58.5, 22, 12);
	cairo_stroke (cr);
	lx += legendEntry (cr, lx, 64, kOutputColour, "output", false) + kGap;
	if (!data.bypass)
		legendEntry (cr, lx, 64, kCeilingColour, ceilingText, true);
	{
		cairo_push_group (cr);
		const double w = legendEntry (cr, 0, 0, kReductionColour, "gain reduction", false);
		cairo_pattern_destroy (cairo_pop_group (cr));
		legendEntry (cr, kRight - w, kReductionTop - 16, kReductionColour, "gain reduction", false);
	}
	{
		// The loudness panel's legend: lines, right-aligned above it.
		char targetText[64];
		// targetText is filled and read only under the same condition, so it is never used unset.
		if (data.targetLufs)
			std::snprintf (targetText, sizeof (targetText), "target %.1f LUFS", *data.targetLufs);
		const std::string inputLine = data.gainDb != 0.0 ? "input + gain, short-term" : "input, short-term";
		cairo_push_group (cr);
		double w = legendEntry (cr, 0, 0, kInputOutline, inputLine, true) + kGap +
		           legendEntry (cr, 0, 0, kOutputColour, "output, short-term", true);
		if (data.targetLufs)
			w += kGap + legendEntry (cr, 0, 0, kTargetColour, targetText, true);
		cairo_pattern_destroy (cairo_pop_group (cr));
		double x = kRight - w;
		// The input and output samples are solid, like the series strokes, while the target sample
		// keeps the default dash, like its line.
		x += legendEntry (cr, x, kLoudnessTop - 16, kInputOutline, inputLine, true, false) + kGap;
		x += legendEntry (cr, x, kLoudnessTop - 16, kOutputColour, "output, short-term", true, false) + kGap;
		if (data.targetLufs)
			legendEntry (cr, x, kLoudnessTop - 16, kTargetColour, targetText, true);
	}

	// The drawing context must be gone and the surface flushed before the PNG encoder reads the
	// pixels.
	cairo_destroy (cr);
	cairo_surface_flush (surface);
	int fd = pending.fd ();
	const cairo_status_t status = cairo_surface_write_to_png_stream (surface, writeToFd, &fd);
	cairo_surface_destroy (surface);
	// Text pulled fonts into cairo's and fontconfig's caches, which live until the process
	// ends; with every cairo object gone they can be given back now (leak checkers see no
	// leak, and the next plot simply loads them again).
	cairo_debug_reset_static_data ();
	// The caches are only released after the surface is destroyed and the status is saved, so the
	// error path below does not depend on them.
	FcFini ();
	if (status != CAIRO_STATUS_SUCCESS)
	{
		error = "writing the plot '" + pending.finalPath () + "' failed: " + cairo_status_to_string (status);
		return false;
	}
	return true;
}

} // namespace kvrender
