/*
 * Builds an EditorLayout from a UI description file. read() parses the file, creates the "view"
 * template with a RecordingController that hands out sub-controllers, and walks the view tree. The
 * walk records frame rectangles of tagged controls, the about area, the gain-reduction meter and
 * readout, and the level history. The remaining methods derive geometry from that layout: a meter
 * pixel at a dB, a control by tag and class, the zoomed knob area and side strips, the zoom that
 * fits, and a shape's size.
 */
#include "layout.h"

#include "headless.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/clevelhistory.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/controls/cvumeter.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/uidescription/uidescription.h"

#include <algorithm>
#include <cmath>

namespace KVTest {

using namespace VSTGUI;

namespace {

// The first match wins, so CTextLabel is tested before CParamDisplay, which it derives from.
std::string classOf (CView* v)
{
	if (dynamic_cast<CKnob*> (v))
		return "CKnob";
	if (dynamic_cast<COnOffButton*> (v))
		return "COnOffButton";
	if (dynamic_cast<CVuMeter*> (v))
		return "CVuMeter";
	if (dynamic_cast<CLamp*> (v))
		return "CLamp";
	if (dynamic_cast<CTextLabel*> (v))
		return "CTextLabel";
	if (dynamic_cast<CParamDisplay*> (v))
		return "CParamDisplay";
	return "CView";
}

CRect frameRect (CView* v)
{
	// Moves only the top left into frame coordinates; the size is kept as it is.
	CPoint topLeft = v->getViewSize ().getTopLeft ();
	v->localToFrame (topLeft);
	return CRect (topLeft, v->getViewSize ().getSize ());
}

void walk (CView* v, bool inAbout, EditorLayout& layout)
{
	if (auto* c = v->asViewContainer ())
	{
		// A container with its own controller marks itself and everything below it as the about
		// part; containers themselves are never recorded.
		const bool about = inAbout || c->getOwnedController () != nullptr;
		c->forEachChild ([&] (CView* child) { walk (child, about, layout); });
		return;
	}
	const std::string cls = classOf (v);
	if (inAbout)
	{
		// Within the about part only the on/off button and the text label are kept; a later one of
		// the same class overwrites an earlier one.
		if (cls == "COnOffButton")
			layout.aboutButton = frameRect (v);
		else if (cls == "CTextLabel")
			layout.aboutLabel = frameRect (v);
		return;
	}
	// Only controls with a tag of 0 or more are recorded. The multimap keeps several classes under
	// one tag.
	if (auto* control = dynamic_cast<CControl*> (v); control && control->getTag () >= 0)
		layout.controls.emplace (control->getTag (), std::make_pair (cls, frameRect (v)));
	if (auto* meter = dynamic_cast<CGainReductionMeter*> (v))
	{
		layout.reductionMeter = frameRect (v);
		layout.reductionRange = meter->getRange ();
		layout.reductionSegments = meter->getNbLed ();
		// Packs the 8-bit channels into 0xRRGGBB and drops alpha, matching Image pixels.
		auto rgb = [] (const CColor& c) { return static_cast<uint32_t> ((c.red << 16) | (c.green << 8) | c.blue); };
		layout.reductionOn = rgb (meter->getOnColor ());
		layout.reductionOff = rgb (meter->getOffColor ());
	}
	if (dynamic_cast<CGainReductionReadout*> (v))
		layout.reductionReadout = frameRect (v);
	if (auto* history = dynamic_cast<CLevelHistory*> (v))
	{
		layout.levelHistory = frameRect (v);
		const CRect plot = history->getPlotRect ();
		layout.historySeconds = history->getSeconds ();
		// Shifts the plot from the view's parent coordinates into frame coordinates by the same
		// offset that the view itself got.
		layout.historyPlot = CRect (plot).offset (layout.levelHistory.left - v->getViewSize ().left,
		                                          layout.levelHistory.top - v->getViewSize ().top);
	}
}

} // namespace

CRect EditorLayout::reductionMeterPixel (double dB, double scale) const
{
	// dB is a fraction of the range below the meter's top. With range 20 and height 160, 6 dB lies
	// 48 units down. The result is then scaled and floored to a device pixel.
	const double y = reductionMeter.top + dB / reductionRange * reductionMeter.getHeight ();
	const CPoint p (std::floor (reductionMeter.getCenter ().x * scale), std::floor (y * scale));
	return CRect (p, CPoint (1., 1.));
}

CRect EditorLayout::find (int tag, const std::string& className) const
{
	// Returns the first control of the class under the tag, or an empty rectangle.
	auto range = controls.equal_range (tag);
	for (auto it = range.first; it != range.second; ++it)
		if (it->second.first == className)
			return it->second.second;
	return {};
}

EditorLayout::Zoomed EditorLayout::zoomed (double zoom, int width, int height) const
{
	Zoomed z;
	for (auto& [tag, control] : controls)
		if (control.first == "CKnob")
			z.knobs.unite (CRect (control.second).scale (zoom));
	// The edge pixels that the layout's last column and row share with the strips are left out.
	const CRect drawn (0, 0, std::floor (size.x * zoom), std::floor (size.y * zoom));
	for (const CRect& strip : {CRect (drawn.right + 1, 0, width, height), CRect (0, drawn.bottom + 1, width, height)})
		if (strip.left < width && strip.top < height)
			z.strips.push_back (strip);
	return z;
}

double EditorLayout::fittingZoom (int width, int height) const
{
	// Takes the smaller of the two ratios and clamps it. A 1000 x 450 window over 400 x 300 gives
	// min(2.5, 1.5) = 1.5.
	return std::clamp (std::min (width / size.x, height / size.y), 0.5, 2.);
}

CPoint EditorLayout::sizeOf (const Shape& shape) const
{
	// Rounds to the nearest pixel; a 1.5 x 1 shape of a 400 x 300 layout gives 600 x 300.
	return CPoint (std::lround (size.x * shape.width), std::lround (size.y * shape.height));
}

bool EditorLayout::read (const std::string& uidescPath, EditorLayout& layout, std::string& error)
{
	UIDescription description (uidescPath.data ());
	if (!description.parse ())
	{
		error = "cannot read " + uidescPath;
		return false;
	}
	RecordingController controller;
	// Each sub-controller request gets its own new RecordingController named "sub".
	controller.makeSubController = [] (const char*) { return new RecordingController ("sub"); };
	CView* root = description.createView ("view", &controller);
	if (!root)
	{
		error = "no template \"view\" in " + uidescPath;
		return false;
	}
	// The layout's size is the root view's size, which the zoom methods use.
	layout.size = root->getViewSize ().getSize ();
	walk (root, false, layout);
	// Drops the created view once the walk has copied everything it needs.
	root->forget ();
	return true;
}

} // namespace KVTest
