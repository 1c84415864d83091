// Where the editor's controls are, read from the bundle's own plug.uidesc with the GUI
// library's reader, so that the tests click where the user would.
#pragma once

#include "vstgui/lib/crect.h"

#include <map>
#include <string>
#include <vector>

namespace KVTest {

struct EditorLayout
{
	VSTGUI::CPoint size;
	/** Frame rectangles of the controls bound to each parameter, by class ("CKnob", ...). */
	std::multimap<int, std::pair<std::string, VSTGUI::CRect>> controls;
	VSTGUI::CRect aboutButton;
	VSTGUI::CRect aboutLabel;
	/** The gain-reduction meter (with the dB at its bottom and its segments), its readout and
	    the level history with its plot. */
	VSTGUI::CRect reductionMeter;
	double reductionRange {0.};
	int reductionSegments {0};
	uint32_t reductionOn {0};  // its lit and dark segments' colours, 0xRRGGBB
	uint32_t reductionOff {0};
	VSTGUI::CRect reductionReadout;
	VSTGUI::CRect levelHistory;
	VSTGUI::CRect historyPlot;
	double historySeconds {0.}; // the time that the plot's width shows

	/** The device pixel (as a 1 x 1 rectangle) in the middle of the reduction meter, dB below its
	    top, at a scale. */
	VSTGUI::CRect reductionMeterPixel (double dB, double scale = 1.) const;

	/** The rectangle of the control of this class for this tag; empty if there is none. */
	VSTGUI::CRect find (int tag, const std::string& className) const;

	/** What a window of width x height shows when the layout is drawn at zoom in its top left
	    corner: where the knobs are, and the strips of the window beside the layout. */
	struct Zoomed
	{
		VSTGUI::CRect knobs;
		std::vector<VSTGUI::CRect> strips;
	};
	Zoomed zoomed (double zoom, int width, int height) const;
	/** The largest zoom (50 to 200 %) at which the layout fits into width x height. */
	double fittingZoom (int width, int height) const;

	/** A window's shape in layout widths and heights, as a host's user may drag it. */
	struct Shape
	{
		double width;
		double height;
		const char* what;
	};
	/** The shape's size in whole pixels. */
	VSTGUI::CPoint sizeOf (const Shape& shape) const;

	static bool read (const std::string& uidescPath, EditorLayout& layout, std::string& error);
};

} // namespace KVTest
