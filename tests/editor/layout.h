// Where the editor's controls are, read from the bundle's own plug.uidesc with the GUI
// library's reader, so that the tests click where the user would.
#pragma once

#include "vstgui/lib/crect.h"

#include <map>
#include <string>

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
	VSTGUI::CRect reductionReadout;
	VSTGUI::CRect levelHistory;
	VSTGUI::CRect historyPlot;

	/** The rectangle of the control of this class for this tag; empty if there is none. */
	VSTGUI::CRect find (int tag, const std::string& className) const;

	static bool read (const std::string& uidescPath, EditorLayout& layout, std::string& error);
};

} // namespace KVTest
