/*
 * Keeps a scrolling history of limiter levels in a ring of columns indexed by a running count.
 * update, driven by the steady clock, works out how many columns are due at the rate period and
 * hands them to addColumns. addColumns takes one reading, scrolls the already drawn plot left by
 * whole device pixels and stores the reading in the ring. drawRect then paints the grid, the
 * stored columns with the newest at the plot's right edge, and the labels. layoutColumns must run
 * whenever the seconds or the plot's width change, because ring size and period depend on both.
 */
#include "clevelhistory.h"

#include "../cdrawcontext.h"
#include "../cframe.h"

#include <cmath>
#include <cstdio>

namespace VSTGUI {

namespace {
// setDisplayRange keeps bottomDb at or above -kMaxSpanDb (-1000), so this value always fails the
// c.drive > bottomDb and c.output > bottomDb tests in drawColumns.
constexpr float kNoLevel = -1e9f; // below every scale: nothing is drawn
}

// Sizing the ring here makes ring.size () at least 3 (ceil of a width of at least 1, plus 2)
// before update or drawing divide by it.
CLevelHistory::CLevelHistory (const CRect& size) : CLimiterDisplay (size) { layoutColumns (); }

// A non-positive duration is ignored; layoutColumns recomputes period even when the ring keeps its
// size.
void CLevelHistory::setSeconds (double s)
{
	if (s > 0.)
	{
		seconds = s;
		layoutColumns ();
	}
}

// Only a non-empty range inside ±kMaxSpanDb is accepted, so topDb - bottomDb stays positive for
// the divisions in yOf, gridStep and the reduction depth.
void CLevelHistory::setDisplayRange (double bottom, double top)
{
	if (top > bottom && bottom >= -kMaxSpanDb && top <= kMaxSpanDb)
	{
		bottomDb = bottom;
		topDb = top;
		setDirty ();
	}
}

// gridStep may still widen this to a hundredth of the range.
void CLevelHistory::setGridStep (double dB)
{
	if (dB > 0.)
	{
		gridDb = dB;
		setDirty ();
	}
}

// Changing the label strip changes the plot's width, so the ring and period are laid out again.
void CLevelHistory::setScaleWidth (CCoord w)
{
	scaleWidth = std::clamp (w, 0., getWidth ());
	layoutColumns ();
	setDirty ();
}

void CLevelHistory::setFont (CFontRef f)
{
	font = f;
	setDirty ();
}

void CLevelHistory::setColors (const Colors& c)
{
	colors = c;
	setDirty ();
}

// For example, a view from x 0 to 200 with scaleWidth 30 gives a plot from 0 to 170; a wider strip
// never makes it negative.
CRect CLevelHistory::getPlotRect () const
{
	CRect plot (getViewSize ());
	plot.right = std::max (plot.left, plot.right - scaleWidth);
	return plot;
}

// Only the plot counts, because drawGrid fills the plot with colors.back but nothing fills the
// label strip.
bool CLevelHistory::coversOpaquely (const CRect& rect) const
{
	return alphaValue >= 1.f && colors.back.alpha == 255 && getPlotRect ().contains (rect);
}

void CLevelHistory::setViewSize (const CRect& rect, bool doInvalid)
{
	CLimiterDisplay::setViewSize (rect, doInvalid);
	layoutColumns ();
}

// Example: a plot 170 wide showing 6 seconds gives period = 6 / 170 ≈ 0.035 s and capacity 172.
// The newest min(total, old size, new size) columns keep their running index k and move from slot
// k % old size to k % capacity. On the first call the ring is empty, so nothing is copied.
void CLevelHistory::layoutColumns ()
{
	// One column per unit of the plot's width; the ring holds what the plot can show.
	const CCoord width = std::max (1., getPlotRect ().getWidth ());
	period = seconds / width;
	const auto capacity = static_cast<size_t> (std::ceil (width)) + 2;
	if (capacity == ring.size ())
		return;
	// New slots are marked empty and carry no level.
	std::vector<Column> resized (capacity, Column {kNoLevel, kNoLevel, 0.f, 0.f, true});
	const int64_t kept = std::min<int64_t> (total, static_cast<int64_t> (std::min (capacity, ring.size ())));
	for (int64_t k = total - kept; k < total; ++k)
		resized[static_cast<size_t> (k) % capacity] = ring[static_cast<size_t> (k) % ring.size ()];
	ring = std::move (resized);
}

// A level at the floor, or any level while bypassed, becomes kNoLevel so no bar is drawn for it;
// reduction and ceiling are always stored.
CLevelHistory::Column CLevelHistory::columnNow () const
{
	const LimiterReading r = getReading ();
	Column c {};
	c.empty = false;
	c.drive = r.inputAtFloor || r.bypassed ? kNoLevel : static_cast<float> (r.driveDb ());
	c.output = r.outputAtFloor || r.bypassed ? kNoLevel : static_cast<float> (r.outputDb);
	c.reduction = static_cast<float> (r.reductionDb ());
	c.ceiling = static_cast<float> (r.ceilingDb);
	return c;
}

void CLevelHistory::update (double now)
{
	const auto ceiling = static_cast<float> (getReading ().ceilingDb);
	// While the ring is not yet full, part of the plot is still unwritten and drawColumns draws
	// shownCeiling there, so that area must be repainted.
	if (ceiling != shownCeiling)
	{
		// The columns not yet written show the ceiling as it is now.
		shownCeiling = ceiling;
		if (total < static_cast<int64_t> (ring.size ()))
			invalidRect (getPlotRect ());
	}
	if (takeLevelArrival ())
		lastArrival = now;
	// The history runs only while a level arrived within the last kPauseAfter (0.25 s).
	running = lastArrival >= 0. && now - lastArrival <= kPauseAfter;
	if (!running)
	{
		// -1 marks a pause, so the next run starts counting from its own now.
		nextStep = -1.;
		return;
	}
	// A steady rate of this clock; after a pause the history goes on from now.
	if (nextStep < 0.)
		nextStep = now;
	// Columns are batched. With period 0.01, this waits until 0.035 s past nextStep, and the loop
	// below then finds four due columns, at +0, +0.01, +0.02 and +0.03. If period exceeds
	// kStepSeconds, the threshold is negative and no wait happens here.
	if (now - nextStep < kStepSeconds - period)
		return;
	int32_t due = 0;
	const auto most = static_cast<int32_t> (ring.size ());
	// At most one ring's worth of columns per call, since more would only overwrite each other.
	while (nextStep <= now && due < most)
	{
		++due;
		nextStep += period;
	}
	if (nextStep <= now)
		nextStep = now + period; // far behind (a stalled loop): on from now
	if (due > 0)
		addColumns (due);
}

void CLevelHistory::addColumns (int32_t count)
{
	// All count columns get the same reading.
	const Column c = columnNow ();
	CFrame* frame = getFrame ();
	if (frame && isAttached () && isVisible ())
	{
		// The picture moves left by the new columns' width, in whole device pixels; the frame
		// makes the strip left at the right invalid, which draws the new columns.
		const double scale = frame->getDeviceScale ();
		// Edges are rounded device pixels, so the shift is whole pixels. At scale 1.25, total 3
		// and count 1, it is round (5) - round (3.75) = 1 device pixel, and the scroll below is
		// 0.8 local units.
		const double shift = columnEdge (total + count, scale) - columnEdge (total, scale);
		CRect plot = getPlotRect ();
		CPoint topLeft = plot.getTopLeft ();
		localToFrame (topLeft);
		// scrollRect takes frame coordinates, so the plot is moved to the view's frame position.
		plot.moveTo (topLeft);
		frame->scrollRect (plot, CPoint (-shift / scale, 0.));
	}
	for (int32_t i = 0; i < count; ++i)
		ring[static_cast<size_t> (total + i) % ring.size ()] = c;
	total += count;
}

CCoord CLevelHistory::yOf (double db) const
{
	const CRect plot = getPlotRect ();
	// Example: top 6, bottom -30 and a plot 180 high place -12 dB at share 0.5, 90 below the top;
	// levels outside the range are pinned to the edges.
	const double share = (topDb - db) / (topDb - bottomDb);
	return plot.top + std::clamp (share, 0., 1.) * plot.getHeight ();
}

void CLevelHistory::drawRect (CDrawContext* context, const CRect& updateRect)
{
	ConcatClip clip (context, updateRect);
	const double scale = context->getScaleFactor ();
	const CRect plot = getPlotRect ();
	// Grid and columns are drawn only when the update area reaches into the plot, and labels only
	// when it reaches past the plot's right edge.
	if (CRect (plot).bound (updateRect).getWidth () > 0.)
	{
		drawGrid (context, plot, scale);
		drawColumns (context, plot, updateRect, scale);
	}
	if (updateRect.right > plot.right)
		drawLabels (context, plot);
	setDirty (false);
}

void CLevelHistory::drawGrid (CDrawContext* context, const CRect& plot, double scale)
{
	context->setFillColor (colors.back);
	context->drawRect (plot, kDrawFilled);
	context->setFillColor (colors.grid);
	const double step = gridStep ();
	for (int i = 1; i <= kMaxGridLines; ++i)
	{
		// i starts at 1, so the top edge gets no line, and the tolerance leaves out a line at the
		// bottom edge; each line is one device pixel high.
		const double db = topDb - i * step;
		if (db <= bottomDb + 1e-9)
			break;
		const CCoord y = snapY (yOf (db), scale);
		context->drawRect (CRect (plot.left, y, plot.right, y + 1. / scale), kDrawFilled);
	}
}

void CLevelHistory::drawColumns (CDrawContext* context, const CRect& plot, const CRect& updateRect, double scale)
{
	// Columns stand on whole device pixels inside the plot, the newest at its right edge, so
	// that the pixels that a step moves are the ones that drawing them anew would give.
	const CCoord ox = frameOrigin ().x;
	// Plot edges are rounded inward and the update area outward, all in the frame's device pixels,
	// with a small tolerance for floating error.
	const double left = std::ceil ((plot.left + ox) * scale - 1e-6);
	const double right = std::floor ((plot.right + ox) * scale + 1e-6);
	const double clipLeft = std::max (left, std::floor ((updateRect.left + ox) * scale));
	const double clipRight = std::min (right, std::ceil ((updateRect.right + ox) * scale));
	if (clipRight <= clipLeft)
		return;
	auto toLocal = [&] (double x) { return x / scale - ox; };
	const double end = columnEdge (total, scale);
	// leftEdge (total) equals right, so the newest column, total - 1, ends at the plot's right
	// edge.
	auto leftEdge = [&] (int64_t k) { return right - (end - columnEdge (k, scale)); };

	// Only the last ring.size () columns are still stored.
	const int64_t oldest = std::max<int64_t> (0, total - static_cast<int64_t> (ring.size ()));
	int64_t k = total - 1;
	// Columns right of the update area are skipped; if all are skipped, or none exist, emptyRight
	// becomes the plot's right edge.
	while (k >= oldest && leftEdge (k) >= clipRight)
		--k;
	// Left of the oldest stored column nothing was written.
	double emptyRight = k >= oldest ? std::max (left, leftEdge (oldest)) : right;
	while (k >= oldest)
	{
		const double x1 = leftEdge (k + 1);
		// Columns are visited from newest to oldest, so the first one ending left of the update
		// area ends the loop.
		if (x1 <= clipLeft)
			break;
		// Neighbours with the same values are one rectangle.
		const Column& c = ring[static_cast<size_t> (k) % ring.size ()];
		int64_t first = k;
		// The run stops at the update area's left edge so merging does no work outside it.
		while (first - 1 >= oldest && ring[static_cast<size_t> (first - 1) % ring.size ()] == c &&
		       leftEdge (first) > clipLeft)
			--first;
		const double x0 = std::max (left, leftEdge (first));
		if (x1 > x0)
		{
			const CCoord l = toLocal (x0);
			const CCoord r = toLocal (x1);
			if (c.drive > bottomDb)
			{
				context->setFillColor (colors.drive);
				context->drawRect (CRect (l, yOf (c.drive), r, plot.bottom), kDrawFilled);
			}
			// Output is drawn after drive, so it covers the drive bar where both reach.
			if (c.output > bottomDb)
			{
				context->setFillColor (colors.output);
				context->drawRect (CRect (l, yOf (c.output), r, plot.bottom), kDrawFilled);
			}
			const CCoord y = snapY (yOf (c.ceiling), scale);
			context->setFillColor (colors.ceiling);
			context->drawRect (CRect (l, y, r, y + 1. / scale), kDrawFilled);
			if (c.reduction > 0.f)
			{
				// Example: a 9 dB reduction on a 36 dB range in a plot 180 high hangs 45 units
				// down from the top, never past the bottom.
				const CCoord depth = c.reduction / (topDb - bottomDb) * plot.getHeight ();
				context->setFillColor (colors.reduction);
				context->drawRect (CRect (l, plot.top, r, std::min (plot.bottom, plot.top + depth)), kDrawFilled);
			}
		}
		k = first - 1;
	}
	// Where nothing was written yet: the ceiling as it is now.
	if (emptyRight > clipLeft)
	{
		const CCoord y = snapY (yOf (shownCeiling), scale);
		context->setFillColor (colors.ceiling);
		context->drawRect (CRect (toLocal (left), y, toLocal (emptyRight), y + 1. / scale), kDrawFilled);
	}
}

void CLevelHistory::drawLabels (CDrawContext* context, const CRect& plot)
{
	const CRect& view = getViewSize ();
	context->setFont (font ? font.get () : getNormalFont ());
	context->setFontColor (colors.label);
	// Without a font the label height assumes size 10, which gives 14.
	const CCoord height = (font ? font->getSize () : 10.) + 4.;
	const CCoord room = height + 4.; // a little air between two labels
	// Every grid line that has room for its label, counted from 0 dB.
	const double step = gridStep ();
	const CCoord spacing = step / (topDb - bottomDb) * plot.getHeight ();
	// every is how many grid lines one label needs. With spacing 10 and room 18 it is 2, so only
	// every second line from 0 dB gets a label.
	const auto every = std::clamp<long> (static_cast<long> (std::ceil (room / std::max (1e-3, spacing))), 1,
	                                     kMaxGridLines);
	for (int i = 0; i <= kMaxGridLines; ++i)
	{
		const double db = topDb - i * step;
		// Unlike the grid, labels include both the top and the bottom edge.
		if (db < bottomDb - 1e-9)
			break;
		// A negative remainder is also non-zero, so with every 2 the line at -6 dB is skipped and
		// the one at -12 dB is labelled.
		if (std::lround (db / step) % every != 0)
			continue;
		char text[16];
		const long rounded = std::lround (db);
		// Positive values get an explicit plus sign.
		std::snprintf (text, sizeof (text), rounded > 0 ? "+%ld" : "%ld", rounded);
		// The label's box is kept inside the view, so labels at the top and bottom edges are not
		// cut off.
		const CCoord y = std::clamp (yOf (db), view.top + height / 2., view.bottom - height / 2.);
		context->drawString (text, CRect (plot.right, y - height / 2., view.right, y + height / 2.), kRightText);
	}
}

} // namespace VSTGUI
