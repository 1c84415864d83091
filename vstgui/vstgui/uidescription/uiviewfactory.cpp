/*
 * Turns one element's attributes into a configured view: createView picks the class from the
 * "class" attribute and creates it with an empty rect, returning null for a missing or unknown
 * class. applyAttributes then runs a helper for each view kind that the view turns out to be.
 * Values come through the typed readers of UIAttributes; bitmaps, fonts, colours and tag names are
 * resolved through the description, and tags and listeners through the controller when there is
 * one. A missing or unparsable attribute mostly leaves the view's setting as it is; the view's
 * size is the exception, because it is always set.
 */
#include "uiviewfactory.h"

#include "icontroller.h"
#include "iuidescription.h"
#include "uiattributes.h"
#include "uidescription.h"
#include "../lib/cbitmap.h"
#include "../lib/controls/cbuttons.h"
#include "../lib/controls/cknob.h"
#include "../lib/controls/clevelhistory.h"
#include "../lib/controls/ctextedit.h"
#include "../lib/controls/ctextlabel.h"
#include "../lib/controls/cvumeter.h"
#include "../lib/cviewcontainer.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace VSTGUI {

namespace {

// A missing origin or size counts as 0, 0; the origin is held within ±kMaxViewExtent and the size
// within 0..kMaxViewExtent. Example: size "-5, 20000" becomes 0 by 16384.
CRect viewRect (const UIAttributes& a)
{
	CPoint origin = a.getPointAttribute ("origin").value_or (CPoint ());
	CPoint size = a.getPointAttribute ("size").value_or (CPoint ());
	const auto limit = UIDescription::kMaxViewExtent;
	origin.x = std::clamp (origin.x, -limit, limit);
	origin.y = std::clamp (origin.y, -limit, limit);
	size.x = std::clamp (size.x, 0., limit);
	size.y = std::clamp (size.y, 0., limit);
	return {origin, size};
}

// Without a description there is no way to look up a bitmap name, so the result is null.
CBitmap* bitmapAttr (const UIAttributes& a, const char* name, const IUIDescription* d)
{
	auto* v = a.getAttributeValue (name);
	return (v && d) ? d->getBitmap (v->data ()) : nullptr;
}

// With a description the value may name a colour or be a literal; without one, only a literal
// "#rrggbb" or "#rrggbbaa" works.
bool colorAttr (const UIAttributes& a, const char* name, const IUIDescription* d, CColor& c)
{
	auto* v = a.getAttributeValue (name);
	if (!v)
		return false;
	if (d)
		return d->getColor (v->data (), c);
	return UIDescription::parseColor (*v, c);
}

// Calls set only when the attribute parses as a number, narrowed to T.
template <class T, class Set>
void ifNumber (const UIAttributes& a, const char* name, Set set)
{
	if (auto v = a.getDoubleAttribute (name))
		set (static_cast<T> (*v));
}

template <class Set>
void ifBool (const UIAttributes& a, const char* name, Set set)
{
	if (auto v = a.getBooleanAttribute (name))
		set (*v);
}

// Words are split at whitespace and unknown ones are ignored, so "left top" gives left|top and
// "left,top" gives none; the result replaces the view's flags.
int32_t autosizeFlags (const std::string& text)
{
	std::istringstream words (text);
	int32_t flags = kAutosizeNone;
	std::string w;
	while (words >> w)
	{
		if (w == "left")
			flags |= kAutosizeLeft;
		else if (w == "top")
			flags |= kAutosizeTop;
		else if (w == "right")
			flags |= kAutosizeRight;
		else if (w == "bottom")
			flags |= kAutosizeBottom;
	}
	return flags;
}

void applyView (CView* view, const UIAttributes& a, const IUIDescription* d)
{
	// Always set, so a view without origin or size ends up empty at 0, 0.
	view->setViewSize (viewRect (a), false);
	if (auto* b = bitmapAttr (a, "bitmap", d))
		view->setBackground (b);
	ifBool (a, "transparent", [&] (bool v) { view->setTransparency (v); });
	ifBool (a, "mouse-enabled", [&] (bool v) { view->setMouseEnabled (v); });
	ifBool (a, "visible", [&] (bool v) { view->setVisible (v); });
	ifNumber<float> (a, "opacity", [&] (float v) { view->setAlphaValue (std::clamp (v, 0.f, 1.f)); });
	if (auto* v = a.getAttributeValue ("autosize"))
		view->setAutosizeFlags (autosizeFlags (*v));
}

void applyContainer (CViewContainer* c, const UIAttributes& a, const IUIDescription* d)
{
	CColor color;
	if (colorAttr (a, "background-color", d, color))
		c->setBackgroundColor (color);
}

/** The tag that an attribute names by its control-tag name; -1 when it names none. */
int32_t tagAttr (const UIAttributes& a, const char* name, const IUIDescription* d, IController* controller)
{
	auto* tagName = a.getAttributeValue (name);
	if (!tagName)
		return -1;
	// The description's tag is the default that the controller may replace. Example: a name that
	// the description maps to 3 is passed to the controller with 3, and whatever the controller
	// returns is the tag.
	int32_t tag = d ? d->getTagForName (tagName->data ()) : -1;
	return controller ? controller->getTagForName (tagName->data (), tag) : tag;
}

void applyControl (CControl* control, const UIAttributes& a, const IUIDescription* d,
                   IController* controller)
{
	// The range is set first and the value after it, then bounceValue pulls a value outside the
	// range given here back into it, whatever order the attributes come in.
	ifNumber<float> (a, "min-value", [&] (float v) { control->setMin (v); });
	ifNumber<float> (a, "max-value", [&] (float v) { control->setMax (v); });
	ifNumber<float> (a, "default-value", [&] (float v) { control->setDefaultValue (v); });
	ifNumber<float> (a, "wheel-inc-value", [&] (float v) { control->setWheelInc (v); });
	ifNumber<float> (a, "value", [&] (float v) { control->setValue (v); });
	control->bounceValue ();
	// The listener needs a controller; the tag is set even without one and is -1 when neither the
	// description nor the controller knows the name.
	if (auto* tagName = a.getAttributeValue ("control-tag"))
	{
		if (controller)
			control->setListener (controller->getControlListener (tagName->data ()));
		control->setTag (tagAttr (a, "control-tag", d, controller));
	}
}

void applyKnob (CKnob* k, const UIAttributes& a, const IUIDescription* d)
{
	ifNumber<float> (a, "angle-start", [&] (float v) { k->setStartAngle (v); });
	// angle-range is held within 0..360; a zoom factor below 1 and a knob range of 0 or less are
	// ignored.
	ifNumber<float> (a, "angle-range", [&] (float v) { k->setRangeAngle (std::clamp (v, 0.f, 360.f)); });
	ifNumber<double> (a, "value-inset", [&] (double v) { k->setInsetValue (v); });
	ifNumber<double> (a, "corona-inset", [&] (double v) { k->setCoronaInset (v); });
	ifNumber<double> (a, "handle-line-width", [&] (double v) { k->setHandleLineWidth (v); });
	ifNumber<double> (a, "corona-line-width", [&] (double v) { k->setCoronaLineWidth (v); });
	ifNumber<float> (a, "zoom-factor", [&] (float v) { if (v >= 1.f) k->setZoomFactor (v); });
	ifNumber<double> (a, "knob-range", [&] (double v) { if (v > 0.) k->setKnobRange (v); });
	CColor c;
	if (colorAttr (a, "corona-color", d, c))
		k->setCoronaColor (c);
	if (colorAttr (a, "handle-color", d, c))
		k->setColorHandle (c);
	if (colorAttr (a, "handle-shadow-color", d, c))
		k->setColorShadowHandle (c);
	// Starts from the current draw style: each boolean that is present sets or clears its bit, and
	// an absent one leaves it. Example: with corona drawing on, corona-drawing="false" clears only
	// that bit.
	int32_t style = k->getDrawStyle ();
	auto flag = [&] (const char* name, int32_t bit) {
		ifBool (a, name, [&] (bool v) { style = v ? (style | bit) : (style & ~bit); });
	};
	flag ("circle-drawing", CKnob::kHandleCircleDrawing);
	flag ("corona-drawing", CKnob::kCoronaDrawing);
	flag ("corona-from-center", CKnob::kCoronaFromCenter);
	flag ("skip-handle-drawing", CKnob::kSkipHandleDrawing);
	k->setDrawStyle (style);
}

void applyParamDisplay (CParamDisplay* p, const UIAttributes& a, const IUIDescription* d)
{
	// Needs a description to look up the font; a name it does not know passes null to setFont.
	if (auto* f = a.getAttributeValue ("font"); f && d)
		p->setFont (d->getFont (f->data ()));
	CColor c;
	if (colorAttr (a, "font-color", d, c))
		p->setFontColor (c);
	if (colorAttr (a, "back-color", d, c))
		p->setBackColor (c);
	if (colorAttr (a, "frame-color", d, c))
		p->setFrameColor (c);
	if (auto* al = a.getAttributeValue ("text-alignment"))
		p->setHoriAlign (*al == "left" ? kLeftText : *al == "right" ? kRightText : kCenterText);
	int32_t style = p->getStyle ();
	auto flag = [&] (const char* name, int32_t bit) {
		ifBool (a, name, [&] (bool v) { style = v ? (style | bit) : (style & ~bit); });
	};
	flag ("style-no-frame", CParamDisplay::kNoFrame);
	flag ("style-no-text", CParamDisplay::kNoTextStyle);
	flag ("style-no-draw", CParamDisplay::kNoDrawStyle);
	flag ("style-round-rect", CParamDisplay::kRoundRectStyle);
	p->setStyle (style);
	ifNumber<double> (a, "round-rect-radius", [&] (double v) { p->setRoundRectRadius (v); });
	ifNumber<double> (a, "frame-width", [&] (double v) { p->setFrameWidth (v); });
	if (auto inset = a.getPointAttribute ("text-inset"))
		p->setTextInset (*inset);
	// Held within 0..12 before narrowing to uint8_t.
	if (auto prec = a.getIntegerAttribute ("value-precision"))
		p->setPrecision (static_cast<uint8_t> (std::clamp (*prec, 0, 12)));
}

void applyVuMeter (CVuMeter* m, const UIAttributes& a, const IUIDescription* d)
{
	// applyView has already made this bitmap the background, so here it moves to the on bitmap and
	// the background is cleared.
	if (auto* b = bitmapAttr (a, "bitmap", d))
	{
		m->setOnBitmap (b);
		m->setBackground (nullptr);
	}
	if (auto* b = bitmapAttr (a, "off-bitmap", d))
		m->setOffBitmap (b);
	if (auto n = a.getIntegerAttribute ("num-led"))
		m->setNbLed (std::clamp (*n, 1, 1024));
	// Any value other than horizontal makes the meter vertical.
	if (auto* o = a.getAttributeValue ("orientation"))
		m->setStyle (*o == "horizontal" ? CVuMeter::kHorizontal : CVuMeter::kVertical);
	ifNumber<float> (a, "decrease-step-value",
	                 [&] (float v) { m->setDecreaseStepValue (std::clamp (v, 0.f, 1.f)); });
}

/** Two dB values "a, b" whose difference is a number too. */
template <class Set>
void ifRange (const UIAttributes& a, const char* name, Set set)
{
	// Example: "-60, 0" gives x -60 and y 0; a pair whose difference is infinite or NaN is not
	// passed on.
	if (auto p = a.getPointAttribute (name); p && std::isfinite (p->y - p->x))
		set (DbRange {p->x, p->y});
}

template <class Set>
void ifColor (const UIAttributes& a, const char* name, const IUIDescription* d, Set set)
{
	CColor c;
	if (colorAttr (a, name, d, c))
		set (c);
}

void applyLimiterDisplay (CLimiterDisplay* v, const UIAttributes& a, const IUIDescription* d,
                          IController* controller)
{
	// Every input gets a tag, and it is -1 when its attribute is missing.
	for (int32_t i = 0; i < CLimiterDisplay::kNumInputs; ++i)
	{
		const auto input = static_cast<CLimiterDisplay::Input> (i);
		v->setInputTag (input, tagAttr (a, CLimiterDisplay::tagAttributeName (input), d, controller));
	}
	ifRange (a, "level-range", [&] (DbRange r) { v->setLevelRange (r); });
	ifRange (a, "gain-range", [&] (DbRange r) { v->setGainRange (r); });
	ifRange (a, "ceiling-range", [&] (DbRange r) { v->setCeilingRange (r); });

	// The attributes of each derived kind apply only to a view of that kind; the input tags and
	// ranges above apply to every limiter display.
	if (auto* meter = dynamic_cast<CGainReductionMeter*> (v))
	{
		ifNumber<double> (a, "range", [&] (double r) { meter->setRange (r); });
		if (auto n = a.getIntegerAttribute ("num-led"))
			meter->setNbLed (std::clamp (*n, 1, 1024));
		ifColor (a, "on-color", d, [&] (const CColor& c) { meter->setOnColor (c); });
		ifColor (a, "off-color", d, [&] (const CColor& c) { meter->setOffColor (c); });
	}
	if (auto* readout = dynamic_cast<CGainReductionReadout*> (v))
	{
		// Negative hold times become 0.
		ifNumber<double> (a, "hold-time", [&] (double s) { readout->setHoldTime (std::max (0., s)); });
		if (auto* f = a.getAttributeValue ("font"); f && d)
			readout->setFont (d->getFont (f->data ()));
		ifColor (a, "font-color", d, [&] (const CColor& c) { readout->setFontColor (c); });
	}
	if (auto* history = dynamic_cast<CLevelHistory*> (v))
	{
		ifNumber<double> (a, "seconds", [&] (double s) { history->setSeconds (s); });
		ifRange (a, "display-range", [&] (DbRange r) { history->setDisplayRange (r.atZero, r.atOne); });
		ifNumber<double> (a, "grid-step", [&] (double s) { history->setGridStep (s); });
		ifNumber<double> (a, "scale-width", [&] (double w) { history->setScaleWidth (w); });
		if (auto* f = a.getAttributeValue ("font"); f && d)
			history->setFont (d->getFont (f->data ()));
		// The colour set is read, patched per attribute and written back once, so colours that are
		// not given keep their values; font-color goes to the label colour.
		auto colors = history->getColors ();
		ifColor (a, "back-color", d, [&] (const CColor& c) { colors.back = c; });
		ifColor (a, "grid-color", d, [&] (const CColor& c) { colors.grid = c; });
		ifColor (a, "drive-color", d, [&] (const CColor& c) { colors.drive = c; });
		ifColor (a, "output-color", d, [&] (const CColor& c) { colors.output = c; });
		ifColor (a, "reduction-color", d, [&] (const CColor& c) { colors.reduction = c; });
		ifColor (a, "ceiling-color", d, [&] (const CColor& c) { colors.ceiling = c; });
		ifColor (a, "font-color", d, [&] (const CColor& c) { colors.label = c; });
		history->setColors (colors);
	}
}

} // namespace

// The same twelve names that createView tests; the two lists must be kept in step.
std::vector<std::string> UIViewFactory::getClassNames ()
{
	return {"CView",       "CViewContainer",        "CKnob",         "COnOffButton",
	        "CParamDisplay", "CTextEdit",          "CTextLabel",    "CVuMeter",
	        "CLamp",       "CGainReductionMeter",   "CGainReductionReadout", "CLevelHistory"};
}

CView* UIViewFactory::createView (const UIAttributes& a, const IUIDescription* d,
                                  IController* controller)
{
	auto* className = a.getAttributeValue ("class");
	if (!className)
		return nullptr;
	const std::string& cls = *className;
	// Views start with an empty rect; applyAttributes sets the real one.
	const CRect r;
	CView* view = nullptr;
	if (cls == "CViewContainer")
		view = new CViewContainer (r);
	else if (cls == "CView")
		view = new CView (r);
	else if (cls == "CKnob")
		view = new CKnob (r, nullptr, -1, nullptr);
	else if (cls == "COnOffButton")
		view = new COnOffButton (r);
	else if (cls == "CParamDisplay")
		view = new CParamDisplay (r);
	else if (cls == "CTextEdit")
		view = new CTextEdit (r);
	else if (cls == "CTextLabel")
		view = new CTextLabel (r);
	else if (cls == "CVuMeter")
		view = new CVuMeter (r, nullptr, nullptr, 100);
	else if (cls == "CLamp")
		view = new CLamp (r);
	else if (cls == "CGainReductionMeter")
		view = new CGainReductionMeter (r);
	else if (cls == "CGainReductionReadout")
		view = new CGainReductionReadout (r);
	else if (cls == "CLevelHistory")
		view = new CLevelHistory (r);
	// An unknown class leaves view null, so null is returned with nothing created.
	if (view)
		applyAttributes (view, a, d, controller);
	return view;
}

void UIViewFactory::applyAttributes (CView* view, const UIAttributes& a,
                                     const IUIDescription* d, IController* controller)
{
	if (!view)
		return;
	// Each block runs for every kind the view is, in this order, so the generic view settings come
	// first and a later block can override them, as applyVuMeter does with the background.
	applyView (view, a, d);
	if (auto* c = view->asViewContainer ())
		applyContainer (c, a, d);
	if (auto* control = dynamic_cast<CControl*> (view))
		applyControl (control, a, d, controller);
	if (auto* knob = dynamic_cast<CKnob*> (view))
		applyKnob (knob, a, d);
	if (auto* display = dynamic_cast<CParamDisplay*> (view))
		applyParamDisplay (display, a, d);
	if (auto* label = dynamic_cast<CTextLabel*> (view))
	{
		if (auto* title = a.getAttributeValue ("title"))
			label->setText (*title);
	}
	if (auto* meter = dynamic_cast<CVuMeter*> (view))
		applyVuMeter (meter, a, d);
	if (auto* display = dynamic_cast<CLimiterDisplay*> (view))
		applyLimiterDisplay (display, a, d, controller);
}

} // namespace VSTGUI
