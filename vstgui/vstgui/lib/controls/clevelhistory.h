#pragma once

#include "climiterdisplay.h"

#include <algorithm>
#include <vector>

namespace VSTGUI {

/** The last seconds of a limiter's levels: input + gain and output level against the ceiling
    line, and the gain reduction hanging from the top, on one dB scale whose labels stand at
    the right. One column per unit of width, added at a steady rate of the frame's clock (not
    at the pace at which values arrive); it stands still while no levels arrive (the host's
    transport stopped) and goes on when they return. A step moves the drawn picture
    (CFrame::scrollRect) and draws only the new columns. */
class CLevelHistory : public CLimiterDisplay
{
public:
	/** Without a level for this long, the history stands still. */
	static constexpr double kPauseAfter = 0.25;
	/** Columns are added in steps of at least this much time: a few wide moves cost less than
	    many narrow ones (at the frame's 25 ms rate, a step every other redraw). */
	static constexpr double kStepSeconds = 0.045;

	explicit CLevelHistory (const CRect& size);

	/** The time that the plot's width shows. */
	void setSeconds (double s);
	double getSeconds () const { return seconds; }
	/** The dB at the plot's bottom and top edges (within +-kMaxSpanDb), and between grid lines
	    (at most kMaxGridLines of them: a finer step is widened). */
	static constexpr double kMaxSpanDb = 1000.;
	static constexpr int kMaxGridLines = 100;
	void setDisplayRange (double bottomDb, double topDb);
	void setGridStep (double dB);
	/** Width at the right for the scale's labels. */
	void setScaleWidth (CCoord w);
	void setFont (CFontRef f);

	struct Colors
	{
		CColor back {12, 13, 15};
		CColor grid {34, 37, 42};
		CColor drive {53, 194, 214, 80};
		CColor output {53, 194, 214};
		CColor reduction {255, 176, 32, 190};
		CColor ceiling {255, 59, 48};
		CColor label {125, 132, 141};
	};
	void setColors (const Colors& c);
	const Colors& getColors () const { return colors; }

	/** The plot (without the labels), in the view's container coordinates. */
	CRect getPlotRect () const;
	/** Columns added since the view was made. */
	int64_t getColumnCount () const { return total; }
	bool isRunning () const { return running; }

	void update (double now) override;
	void drawRect (CDrawContext* context, const CRect& updateRect) override;
	void setViewSize (const CRect& rect, bool invalid = true) override;
	bool coversOpaquely (const CRect& rect) const override;

private:
	struct Column
	{
		float drive, output, reduction, ceiling;
		bool empty;
		bool operator== (const Column& c) const
		{
			return drive == c.drive && output == c.output && reduction == c.reduction &&
			       ceiling == c.ceiling && empty == c.empty;
		}
	};
	Column columnNow () const;
	void addColumns (int32_t count);
	/** Device pixels from the first column's left edge to column k's. */
	static double columnEdge (int64_t k, double scale) { return std::round (static_cast<double> (k) * scale); }
	CCoord yOf (double db) const;
	double gridStep () const { return std::max (gridDb, (topDb - bottomDb) / kMaxGridLines); }
	void drawGrid (CDrawContext* context, const CRect& plot, double scale);
	void drawColumns (CDrawContext* context, const CRect& plot, const CRect& updateRect, double scale);
	void drawLabels (CDrawContext* context, const CRect& plot);
	void layoutColumns ();

	double seconds {6.};
	double bottomDb {-30.};
	double topDb {6.};
	double gridDb {6.};
	CCoord scaleWidth {30.};
	Colors colors;
	SharedPointer<CFontDesc> font;

	std::vector<Column> ring;
	int64_t total {0};
	double period {0.01};
	double nextStep {-1.};
	double lastArrival {-1.};
	bool running {false};
	float shownCeiling {0.f};
};

} // namespace VSTGUI
