// Arbitrary text into the UI description reader, as if "plug.uidesc" in the
// bundle were damaged or replaced: parsed; the resources looked up by the
// names the shipped file uses; the first few templates built with a
// controller that accepts every view and hands out a sub-controller to every
// view that asks for one; each tree attached to a frame without a window,
// drawn into an image, clicked, dragged, scrolled, double-clicked (text fields
// open), typed into and right-clicked, then closed. Bitmaps
// come from the bundle's Resources folder, as in the editor. Fails on a crash,
// a sanitizer report, a leak (the font library's own caches aside) or a run
// over the time limit.
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/lib/platform/linux/cairodrawcontext.h"
#include "vstgui/lib/platform/platformfactory.h"
#include "vstgui/uidescription/icontroller.h"
#include "vstgui/uidescription/uidescription.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <string>

using namespace VSTGUI;

// The font library keeps what it builds while reading its configuration until the
// process ends; that is not the reader's to free.
extern "C" __attribute__ ((visibility ("default"))) const char* __lsan_default_suppressions ()
{
	return "leak:libfontconfig.so\n";
}

namespace {

constexpr size_t kTemplatesBuilt = 4;
constexpr int kCanvas = 256; // drawn area: enough to reach every view near the origin

struct Editor : VSTGUIEditorInterface
{
	int32_t getKnobMode () const override { return kLinearMode; }
};

/** Accepts every view; every sub-controller it hands out is another one of its kind,
    owned by the view that asked (the reader hands it over). */
class FuzzController : public IController
{
public:
	void valueChanged (CControl*) override {}
	IController* getSubController (UTF8StringPtr, const IUIDescription*) override { return new FuzzController; }
};

// Names that the shipped description uses, and some that it does not.
constexpr const char* kNames[] = {"background", "knob", "meter_on", "lamp_over", "title", "value", "panel",
                                  "accent", "Gain", "Bypass", "view", "~ NormalFont", "", "#ff000080", "missing"};

/** Draws the whole frame into an image, as a window would show it. */
void drawAll (CFrame* frame)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kCanvas, kCanvas);
	cairo_t* cr = cairo_create (surface);
	{
		SharedPointer<CDrawContext> context (new CairoDrawContext (cr, 1.0), false);
		frame->platformDrawRect (context, CRect (0, 0, kCanvas, kCanvas));
	}
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
}

void exercise (CView* view)
{
	Editor editor;
	auto* frame = new CFrame (CRect (0, 0, kCanvas, kCanvas), &editor);
	frame->open (nullptr);
	if (!frame->addView (view))
		view->forget ();
	drawAll (frame);

	const CButtonState left (kLButton);
	for (const CPoint& p : {CPoint (20, 20), CPoint (60, 80), CPoint (150, 40)})
	{
		frame->platformOnMouseDown (p, left);
		frame->platformOnMouseMoved (CPoint (p.x + 3, p.y - 40), left);
		frame->platformOnMouseUp (CPoint (p.x + 3, p.y - 40), left);
		frame->platformOnMouseWheel (p, kMouseWheelAxisY, 1.5f, CButtonState ());
	}
	// Keys for whatever was clicked last, and for a text field that a double-click opened
	// (drawn open, then closed by a key or by the frame going).
	for (const CPoint& p : {CPoint (20, 20), CPoint (60, 80), CPoint (150, 40)})
	{
		frame->platformOnMouseDown (p, left);
		frame->platformOnMouseUp (p, left);
		frame->platformOnMouseDown (p, left);
		frame->platformOnMouseUp (p, left);
		for (VstKeyCode key : {VstKeyCode {U'-', VKEY_NONE, 0}, VstKeyCode {U'\u00e9', VKEY_NONE, 0},
		                       VstKeyCode {0, VKEY_LEFT, MODIFIER_SHIFT}, VstKeyCode {0, VKEY_BACK, 0},
		                       VstKeyCode {0, VKEY_UP, 0}, VstKeyCode {0, VKEY_DOWN, MODIFIER_SHIFT}})
		{
			frame->platformOnKeyDown (key);
			frame->platformOnKeyUp (key);
		}
		drawAll (frame);
		VstKeyCode enter {0, p.x < 100 ? VKEY_RETURN : VKEY_ESCAPE, 0};
		frame->platformOnKeyDown (enter);
		frame->platformOnMouseDown (p, CButtonState (kRButton));
	}
	frame->platformOnMouseDown (CPoint (60, 80), left);
	frame->platformOnMouseDown (CPoint (60, 80), left);
	frame->platformOnMouseExited (CPoint (-1, -1), CButtonState ());
	frame->platformOnIdle ();
	frame->close ();
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
	setResourceFolder (KV_FUZZ_RESOURCES);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	auto description = UIDescription::fromText (std::string (reinterpret_cast<const char*> (data), size));
	if (!description->parse ())
		return 0;
	for (const char* name : kNames)
	{
		CColor color;
		description->getColor (name, color);
		description->getFont (name);
		description->getBitmap (name);
		description->getTagForName (name);
		description->getViewAttributes (name);
	}
	const auto names = description->getTemplateNames ();
	FuzzController controller;
	for (size_t i = 0; i < std::min (names.size (), kTemplatesBuilt); ++i)
		if (CView* view = description->createView (names[i].c_str (), &controller))
			exercise (view);
	return 0;
}
