#include "vst3editor.h"

#include "../lib/controls/ccontrol.h"
#include "../lib/controls/coptionmenu.h"
#include "../lib/controls/cparamdisplay.h"
#include "../lib/controls/ctextedit.h"
#include "../lib/controls/imultitagview.h"
#include "../lib/platform/platformfactory.h"
#include "../uidescription/uiattributes.h"

#if !defined(_WIN32)
#include "../lib/platform/linux/x11platform.h"
#endif

#include "base/source/fstring.h"
#include "base/source/updatehandler.h"
#include "pluginterfaces/base/keycodes.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Steinberg {
// Supplied by the module entry. Weak, so that programs that link the editor without a module
// entry (tests) still link; they get no resource folder from it.
std::string getModuleFilePath () __attribute__ ((weak));
} // namespace Steinberg

namespace VSTGUI {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Behind the window while the layout draws, and all there is when it cannot be read.
constexpr CColor kEmptyWindowColor {38, 40, 44, 255};

/** The bundle's resource folder, found once from the module's own path:
    <bundle>/Contents/<platform>/<module> gives <bundle>/Contents/Resources/. */
void initResourceFolder ()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	if (!getResourceFolder ().empty ())
		return;
	if (!&Steinberg::getModuleFilePath)
		return;
	const std::string folder = resourceFolderForModule (Steinberg::getModuleFilePath ());
	if (!folder.empty ())
		setResourceFolder (folder);
}

std::string toUtf8 (const TChar* text)
{
	Steinberg::String s (text);
	s.toMultiByte (kCP_Utf8);
	return s.text8 () ? s.text8 () : "";
}

/** UTF-8 text into a 128-character UTF-16 buffer of the SDK, cut to fit. */
void toString128 (const std::string& utf8, String128 out)
{
	Steinberg::String s;
	s.fromUTF8 (utf8.data ());
	const char16* wide = s.text16 ();
	size_t i = 0;
	for (; wide && wide[i] && i + 1 < 128; ++i)
		out[i] = wide[i];
	out[i] = 0;
}

bool sameSize (const ViewRect& a, const ViewRect& b)
{
	return a.getWidth () == b.getWidth () && a.getHeight () == b.getHeight ();
}

/** The zoom chosen last in this loaded module: editors opened later start with it. */
double& moduleZoom ()
{
	static double zoom = 1.;
	return zoom;
}

/** A key as a host passes it to onKeyDown: a character, one of the SDK's virtual key codes, or
    both. False when it is neither. */
bool keyFromHost (char16 character, int16 keyCode, int16 modifiers, VstKeyCode& key)
{
	// The SDK's codes and the library's virtual keys are the same numbers; only the ones
	// that exist on both sides pass.
	static_assert (int (KEY_BACK) == int (VKEY_BACK) && int (KEY_SPACE) == int (VKEY_SPACE) &&
	                   int (KEY_ENTER) == int (VKEY_ENTER) && int (KEY_DELETE) == int (VKEY_DELETE),
	               "the SDK's key codes and the library's virtual keys differ");
	key = {};
	if (keyCode >= KEY_BACK && keyCode <= KEY_DELETE)
		key.virt = static_cast<uint8_t> (keyCode);
	if (character >= 0x20 && character != 0x7f && !(character >= 0xd800 && character < 0xe000))
		key.character = character;
	if (key.virt == VKEY_SPACE)
		key.character = U' ';
	if (modifiers & kShiftKey)
		key.modifier |= MODIFIER_SHIFT;
	if (modifiers & kAlternateKey)
		key.modifier |= MODIFIER_ALTERNATE;
	if (modifiers & kCommandKey)
		key.modifier |= MODIFIER_COMMAND;
	if (modifiers & kControlKey)
		key.modifier |= MODIFIER_CONTROL;
	return key.virt != VKEY_NONE || key.character != 0;
}

#if !defined(_WIN32)
/** The host's run loop as the X11 back end wants it. Each registration gets a small object
    of its own that the host holds; it forgets its target when unregistered, so a late call
    from the host does nothing. */
class RunLoopAdapter : public X11::IRunLoop
{
public:
	explicit RunLoopAdapter (Linux::IRunLoop* runLoop) : runLoop (runLoop) {}

	bool registerEventHandler (int fd, X11::IEventHandler* handler) override
	{
		auto h = owned (new EventHandler (handler));
		if (runLoop->registerEventHandler (h, fd) != kResultTrue)
			return false;
		eventHandlers.push_back (h);
		return true;
	}
	bool unregisterEventHandler (X11::IEventHandler* handler) override
	{
		return unregister (eventHandlers, handler, [this] (EventHandler* h) {
			runLoop->unregisterEventHandler (h);
		});
	}
	bool registerTimer (uint64_t intervalMs, X11::ITimerHandler* handler) override
	{
		auto h = owned (new TimerHandler (handler));
		if (runLoop->registerTimer (h, intervalMs) != kResultTrue)
			return false;
		timerHandlers.push_back (h);
		return true;
	}
	bool unregisterTimer (X11::ITimerHandler* handler) override
	{
		return unregister (timerHandlers, handler, [this] (TimerHandler* h) {
			runLoop->unregisterTimer (h);
		});
	}

private:
	class EventHandler : public FObject, public Linux::IEventHandler
	{
	public:
		explicit EventHandler (X11::IEventHandler* target) : target (target) {}
		void PLUGIN_API onFDIsSet (Linux::FileDescriptor) override
		{
			if (target)
				target->onEvent ();
		}
		X11::IEventHandler* target;
		OBJ_METHODS (EventHandler, FObject)
		DEFINE_INTERFACES
			DEF_INTERFACE (Linux::IEventHandler)
		END_DEFINE_INTERFACES (FObject)
		REFCOUNT_METHODS (FObject)
	};
	class TimerHandler : public FObject, public Linux::ITimerHandler
	{
	public:
		explicit TimerHandler (X11::ITimerHandler* target) : target (target) {}
		void PLUGIN_API onTimer () override
		{
			if (target)
				target->onTimer ();
		}
		X11::ITimerHandler* target;
		OBJ_METHODS (TimerHandler, FObject)
		DEFINE_INTERFACES
			DEF_INTERFACE (Linux::ITimerHandler)
		END_DEFINE_INTERFACES (FObject)
		REFCOUNT_METHODS (FObject)
	};

	template <class List, class Target, class Unregister>
	static bool unregister (List& list, Target* target, Unregister unreg)
	{
		auto it = std::find_if (list.begin (), list.end (), [&] (auto& h) { return h->target == target; });
		if (it == list.end ())
			return false;
		auto h = *it;
		list.erase (it);
		h->target = nullptr;
		unreg (h);
		return true;
	}

	IPtr<Linux::IRunLoop> runLoop;
	std::vector<IPtr<EventHandler>> eventHandlers;
	std::vector<IPtr<TimerHandler>> timerHandlers;
};
#endif

} // namespace

//------------------------------------------------------------------------
/** One parameter and the controls that show it. Changes of the parameter arrive through the
    SDK's dependency mechanism; those made on another thread wait for the next idle call. */
class VST3Editor::ParameterBinding : public FObject
{
public:
	ParameterBinding (Parameter* p, std::thread::id uiThread) : parameter (p), uiThread (uiThread)
	{
		parameter->addDependent (this);
	}
	~ParameterBinding () override { parameter->removeDependent (this); }

	void PLUGIN_API update (FUnknown*, int32 message) override
	{
		if (message != IDependent::kChanged)
			return;
		if (std::this_thread::get_id () != uiThread)
			pending = true;
		else
			pushValue ();
	}

	void pushValue ()
	{
		pending = false;
		const auto value = static_cast<float> (parameter->getNormalized ());
		auto copy = controls;
		for (auto* c : copy)
		{
			if (std::find (controls.begin (), controls.end (), c) != controls.end () && !c->isEditing ())
				c->setValueNormalized (value);
		}
		for (auto& [reader, input] : readers)
			reader->setTagValue (input, value);
	}

	bool empty () const { return controls.empty () && readers.empty (); }

	ParamID getID () const { return parameter->getInfo ().id; }

	IPtr<Parameter> parameter;
	std::vector<CControl*> controls;
	/** Display-only views that show this parameter with others, and their input for it. */
	std::vector<std::pair<IMultiTagView*, int32_t>> readers;
	std::atomic<bool> pending {false};
	std::thread::id uiThread;
};

//------------------------------------------------------------------------
/** Runs the editor's entries of a host's context menu. The host may keep it after the editor
    has gone: detached, it runs nothing. */
class VST3Editor::ContextMenuTarget : public FObject, public IContextMenuTarget
{
public:
	explicit ContextMenuTarget (COptionMenu* entries) : entries (entries) {}

	tresult PLUGIN_API executeMenuItem (int32 tag) override
	{
		SharedPointer<COptionMenu> keep (entries);
		return keep && keep->executeEntry (tag) ? kResultTrue : kResultFalse;
	}
	void detach () { entries.reset (); }

	OBJ_METHODS (ContextMenuTarget, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (IContextMenuTarget)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

private:
	SharedPointer<COptionMenu> entries;
};

//------------------------------------------------------------------------
VST3Editor::VST3Editor (EditController* controller, UTF8StringPtr templateName, UTF8StringPtr xmlFile)
: EditorView (controller), templateName (templateName ? templateName : "")
{
	delegate = dynamic_cast<VST3EditorDelegate*> (controller);
	// Parameter objects tell their dependents through the update handler; it has to exist.
	UpdateHandler::instance ();
	initResourceFolder ();
	description = std::make_unique<UIDescription> (xmlFile);
	readLayout ();
	zoom = moduleZoom ();
	updateRect ();
}

VST3Editor::~VST3Editor () noexcept { closeFrame (); }

void VST3Editor::readLayout ()
{
	layoutValid = false;
	if (!description->parse ())
		return;
	const UIAttributes* attributes = description->getViewAttributes (templateName.data ());
	if (!attributes)
		return;
	auto size = attributes->getPointAttribute ("size");
	auto valid = [] (const std::optional<CPoint>& p) {
		return p && p->x >= 1. && p->y >= 1. && p->x <= UIDescription::kMaxViewExtent &&
		       p->y <= UIDescription::kMaxViewExtent;
	};
	if (!valid (size))
		return;
	layoutSize = *size;
	auto minAttr = attributes->getPointAttribute ("minSize");
	auto maxAttr = attributes->getPointAttribute ("maxSize");
	minSize = valid (minAttr) ? *minAttr : layoutSize;
	maxSize = valid (maxAttr) ? *maxAttr : layoutSize;
	minSize = CPoint (std::min (minSize.x, layoutSize.x), std::min (minSize.y, layoutSize.y));
	maxSize = CPoint (std::max (maxSize.x, layoutSize.x), std::max (maxSize.y, layoutSize.y));
	layoutValid = true;
}

ViewRect VST3Editor::sizeForZoom (double factor) const
{
	const double scale = scaleFactor * factor;
	const auto width = static_cast<int32> (std::lround (layoutSize.x * scale));
	if (isResizableLayout () || !layoutValid)
		return ViewRect (0, 0, width, static_cast<int32> (std::lround (layoutSize.y * scale)));
	// The height follows the whole-pixel width, so that every size handed out keeps the
	// layout's proportions exactly as checkSizeConstraint computes them.
	return ViewRect (0, 0, width, static_cast<int32> (std::lround (width * layoutSize.y / layoutSize.x)));
}

void VST3Editor::updateRect () { rect = sizeForZoom (zoom); }

void VST3Editor::fitFrame () { sizeFrame (rect); }

void VST3Editor::sizeFrame (const ViewRect& window)
{
	if (!frame)
		return;
	const double scale = frame->getDeviceScale ();
	const CRect size (0., 0., window.getWidth () / scale, window.getHeight () / scale);
	// The same size again changes nothing: a window configured anew makes hosts lay out anew.
	if (sameSize (window, frameSize) && size == frame->getViewSize ())
		return;
	frameSize = window;
	frame->setViewSize (size);
	if (auto* root = frame->getView (0))
		root->setViewSize (CRect (0., 0., layoutSize.x, layoutSize.y));
}

double VST3Editor::zoomToFit (const ViewRect& size) const
{
	const double byWidth = std::max (1, size.getWidth ()) / (layoutSize.x * scaleFactor);
	const double byHeight = std::max (1, size.getHeight ()) / (layoutSize.y * scaleFactor);
	return std::clamp (std::min (byWidth, byHeight), CFrame::kMinZoom, CFrame::kMaxZoom);
}

void VST3Editor::showInHostSize (const ViewRect& size)
{
	// The window is as large as the host made it: the layout at the largest zoom that fits, the
	// rest of the window the frame's background. Nothing is asked of the host in return: hosts
	// answer a request with another onSize, and the two would take turns.
	const ViewRect taken (0, 0, std::max (1, size.getWidth ()), std::max (1, size.getHeight ()));
	const double fit = zoomToFit (taken);
	if (sameSize (taken, rect) && sameSize (taken, frameSize) && fit == zoom)
		return;
	zoom = fit;
	rect = taken;
	if (frame)
	{
		frame->setZoom (zoom);
		fitFrame ();
	}
}

bool VST3Editor::keepsLargerWindow (const ViewRect& size) const
{
	if (!shrinkRequest || sameSize (size, shrinkRequest->asked))
		return false;
	const ViewRect& asked = shrinkRequest->asked;
	const ViewRect& kept = shrinkRequest->kept;
	return size.getWidth () >= asked.getWidth () && size.getHeight () >= asked.getHeight () &&
	       size.getWidth () <= kept.getWidth () && size.getHeight () <= kept.getHeight ();
}

void VST3Editor::shrinkHostWindow (const ViewRect& size)
{
	// Some hosts confirm a smaller size and then report the window that they kept: GTK windows
	// that shrink only as far as their least size (Ardour's: the editor's size at opening), or
	// not at all. The zoom asked for is shown in the window, at the top left; getSize keeps
	// saying the size asked (such hosts take it as what the editor needs), and the host's
	// top-level window is asked once to shrink to it, as a user dragging its corner would. A
	// window that grows after that is the user's: the request ends (onSize).
	shrinkRequest->kept = size;
	sizeFrame (size);
	if (shrinkRequest->topLevelAsked || !frame || !frame->getPlatformFrame ())
		return;
	shrinkRequest->topLevelAsked =
	    frame->getPlatformFrame ()->shrinkTopLevel (shrinkRequest->asked.getWidth (), shrinkRequest->asked.getHeight ());
}

void VST3Editor::endShrinkRequestIfDone ()
{
	int32_t width = 0;
	int32_t height = 0;
	if (frame && frame->getPlatformFrame () && frame->getPlatformFrame ()->getParentSize (width, height) &&
	    sameSize (ViewRect (0, 0, width, height), shrinkRequest->asked))
	{
		// The host's window got there: a size that it gives from now on is its user's.
		shrinkRequest.reset ();
		sizeFrame (rect);
	}
}

bool VST3Editor::isZoomShown (double factor) const
{
	// Within half a pixel of the layout's width.
	return std::abs (factor - zoom) * layoutSize.x * scaleFactor < 0.5;
}

void VST3Editor::applyZoom (double factor)
{
	zoom = factor;
	updateRect ();
	if (frame)
	{
		frame->setZoom (zoom);
		fitFrame ();
	}
}

bool VST3Editor::setZoom (double factor)
{
	if (!(factor >= CFrame::kMinZoom && factor <= CFrame::kMaxZoom))
		return false;
	const double before = zoom;
	const ViewRect sizeBefore = rect;
	const ViewRect windowBefore = frameSize;
	applyZoom (factor);
	shrinkRequest.reset ();
	if (frame && plugFrame)
	{
		if (rect.getWidth () < windowBefore.getWidth () || rect.getHeight () < windowBefore.getHeight ())
			shrinkRequest = ShrinkRequest {rect, windowBefore};
		ViewRect r = rect;
		if (plugFrame->resizeView (this, &r) != kResultTrue)
		{
			// The host's window stays as it was, and so does the drawing in it.
			shrinkRequest.reset ();
			zoom = before;
			rect = sizeBefore;
			frame->setZoom (zoom);
			sizeFrame (windowBefore);
			return false;
		}
	}
	moduleZoom () = factor;
	return true;
}

tresult PLUGIN_API VST3Editor::isPlatformTypeSupported (FIDString type)
{
#if defined(_WIN32)
	return (type && std::strcmp (type, kPlatformTypeHWND) == 0) ? kResultTrue : kResultFalse;
#else
	return (type && std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0) ? kResultTrue
	                                                                        : kResultFalse;
#endif
}

tresult PLUGIN_API VST3Editor::attached (void* parent, FIDString type)
{
	if (!parent || isPlatformTypeSupported (type) != kResultTrue || frame)
		return kResultFalse;

#if defined(_WIN32)
	// The parent is the host's HWND; the window needs nothing else from the host.
	IPlatformFrameConfig config;
	const auto platformType = PlatformType::kHWND;
#else
	FUnknownPtr<Linux::IRunLoop> hostRunLoop (plugFrame);
	if (!hostRunLoop)
		return kResultFalse; // without the host's run loop nothing would ever be drawn
	X11::FrameConfig config;
	config.runLoop = makeOwned<RunLoopAdapter> (hostRunLoop.getInterface ());
	const auto platformType = PlatformType::kX11EmbedWindowID;
#endif

	uiThread = std::this_thread::get_id ();
	const double scale = scaleFactor * zoom;
	frame = new CFrame (CRect (0., 0., rect.getWidth () / scale, rect.getHeight () / scale), this);
	frameSize = rect;
	frame->setBackgroundColor (kEmptyWindowColor);
	frame->setScaleFactor (scaleFactor);
	frame->setZoom (zoom);
	if (!frame->open (parent, platformType, &config))
	{
		frame->forget ();
		frame = nullptr;
		return kResultFalse;
	}
	if (layoutValid)
	{
		if (CView* view = description->createView (templateName.data (), this))
		{
			view->setViewSize (CRect (0., 0., layoutSize.x, layoutSize.y));
			useLayoutBackground (view);
			if (!frame->addView (view))
				view->forget ();
		}
	}
	if (delegate)
		delegate->didOpen (this);
	return EditorView::attached (parent, type);
}

void VST3Editor::useLayoutBackground (CView* root)
{
	// What a window of another shape shows beside the layout continues the layout's own colour.
	if (auto* container = dynamic_cast<CViewContainer*> (root); container && container->getBackgroundColor ().alpha == 255)
		frame->setBackgroundColor (container->getBackgroundColor ());
}

void VST3Editor::closeFrame ()
{
	if (!frame)
		return;
	if (delegate)
		delegate->willClose (this);
	if (menuTarget)
		menuTarget->detach ();
	menuTarget = nullptr;
	shrinkRequest.reset ();
	CFrame* f = std::exchange (frame, nullptr);
	f->close ();
	bindings.clear ();
}

tresult PLUGIN_API VST3Editor::removed ()
{
	closeFrame ();
	return EditorView::removed ();
}

tresult PLUGIN_API VST3Editor::canResize ()
{
	// A layout of one size is zoomed to the window's size; one with limits is laid out anew.
	return layoutValid ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::checkSizeConstraint (ViewRect* r)
{
	if (!r)
		return kInvalidArgument;
	if (isResizableLayout ())
	{
		const double scale = scaleFactor * zoom;
		const double w = std::clamp (r->getWidth () / scale, minSize.x, maxSize.x);
		const double h = std::clamp (r->getHeight () / scale, minSize.y, maxSize.y);
		r->right = r->left + static_cast<int32> (std::lround (w * scale));
		r->bottom = r->top + static_cast<int32> (std::lround (h * scale));
		return kResultTrue;
	}
	double factor = zoom;
	if (layoutValid)
	{
		// The zoom that the wished size asks for: a size in proportion keeps its width; any
		// other follows the side that the host changed more.
		const double w = r->getWidth ();
		const double h = r->getHeight ();
		const double byWidth = w / (layoutSize.x * scaleFactor);
		const double byHeight = h / (layoutSize.y * scaleFactor);
		const bool inProportion = std::lround (w * layoutSize.y / layoutSize.x) == std::lround (h);
		const double widthChange = std::abs (w - rect.getWidth ()) / std::max (1, rect.getWidth ());
		const double heightChange = std::abs (h - rect.getHeight ()) / std::max (1, rect.getHeight ());
		factor = (inProportion || widthChange >= heightChange) ? byWidth : byHeight;
		if (!std::isfinite (factor))
			factor = zoom;
		factor = std::clamp (factor, CFrame::kMinZoom, CFrame::kMaxZoom);
	}
	const ViewRect size = sizeForZoom (factor);
	r->right = r->left + size.getWidth ();
	r->bottom = r->top + size.getHeight ();
	return kResultTrue;
}

tresult PLUGIN_API VST3Editor::onSize (ViewRect* newSize)
{
	if (!newSize)
		return kInvalidArgument;
	if (layoutValid && !isResizableLayout ())
	{
		if (keepsLargerWindow (*newSize))
		{
			shrinkHostWindow (*newSize);
			return kResultTrue;
		}
		if (shrinkRequest && !sameSize (*newSize, shrinkRequest->asked))
			shrinkRequest.reset (); // the host (or its user) decided otherwise
		showInHostSize (*newSize);
		return kResultTrue;
	}
	ViewRect constrained = *newSize;
	checkSizeConstraint (&constrained);
	const bool takenAsAsked = constrained.getWidth () == newSize->getWidth () &&
	                          constrained.getHeight () == newSize->getHeight ();
	if (isResizableLayout ())
	{
		const double scale = scaleFactor * zoom;
		const CPoint size (constrained.getWidth () / scale, constrained.getHeight () / scale);
		if (size != layoutSize)
		{
			layoutSize = size;
			updateRect ();
			fitFrame ();
		}
	}
	updateRect ();
	return takenAsAsked ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::onKeyDown (char16 key, int16 keyCode, int16 modifiers)
{
	VstKeyCode k;
	if (!frame || !keyFromHost (key, keyCode, modifiers, k))
		return kResultFalse;
	// Refused keys stay the host's: its shortcuts (the space bar's transport) keep working.
	return frame->onKeyDown (k) == kKeyEventHandled ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::onKeyUp (char16 key, int16 keyCode, int16 modifiers)
{
	VstKeyCode k;
	if (!frame || !keyFromHost (key, keyCode, modifiers, k))
		return kResultFalse;
	return frame->onKeyUp (k) == kKeyEventHandled ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::findParameter (int32 xPos, int32 yPos, ParamID& resultTag)
{
	const CPoint where (xPos / (scaleFactor * zoom), yPos / (scaleFactor * zoom));
	if (frame)
	{
		if (auto* control = dynamic_cast<CControl*> (frame->getViewAt (where, true)))
		{
			if (auto* binding = bindingFor (control))
			{
				resultTag = binding->getID ();
				return kResultTrue;
			}
		}
	}
	ParamID id = 0;
	if (delegate && delegate->findParameter (where, id, this))
	{
		resultTag = id;
		return kResultTrue;
	}
	return kResultFalse;
}

tresult PLUGIN_API VST3Editor::setContentScaleFactor (ScaleFactor factor)
{
	if (!(factor >= 0.5f && factor <= 8.f))
		return kResultFalse;
	if (factor == scaleFactor)
		return kResultTrue;
	scaleFactor = factor;
	shrinkRequest.reset ();
	updateRect ();
	if (frame)
	{
		frame->setScaleFactor (scaleFactor);
		fitFrame ();
		if (plugFrame)
		{
			ViewRect r = rect;
			plugFrame->resizeView (this, &r);
		}
	}
	return kResultTrue;
}

//------------------------------------------------------------------------
bool VST3Editor::isPrivate (ParamID id) const { return delegate && delegate->isPrivateParameter (id); }

VST3Editor::ParameterBinding* VST3Editor::bindingFor (CControl* control) const
{
	if (!control || control->getTag () < 0)
		return nullptr;
	auto it = bindings.find (static_cast<ParamID> (control->getTag ()));
	if (it == bindings.end ())
		return nullptr;
	auto& controls = it->second->controls;
	return std::find (controls.begin (), controls.end (), control) != controls.end () ? it->second.get ()
	                                                                                  : nullptr;
}

void VST3Editor::bindControl (CControl* control)
{
	if (control->getTag () < 0 || control->getListener () != this)
		return;
	const auto id = static_cast<ParamID> (control->getTag ());
	Parameter* parameter = controller ? controller->getParameterObject (id) : nullptr;
	if (!parameter)
		return;
	auto& binding = bindings[id];
	if (!binding)
		binding = owned (new ParameterBinding (parameter, uiThread));
	binding->controls.push_back (control);
	control->registerViewListener (this);

	// Up and Down: one step of a stepped parameter.
	if (const int32 steps = parameter->getInfo ().stepCount; steps > 0)
		control->setKeyboardSteps (1.f / steps, 1.f / steps);
	if (auto* textEdit = dynamic_cast<CTextEdit*> (control))
	{
		// Typed text is read as a host's typed text is: by the controller's conversion.
		textEdit->setStringToValueFunction ([this, id] (const std::string& text, float& value, CTextEdit*) {
			String128 string {};
			toString128 (text, string);
			ParamValue normalized = 0.;
			if (!controller || controller->getParamValueByString (id, string, normalized) != kResultTrue ||
			    !std::isfinite (normalized))
				return false;
			value = static_cast<float> (std::clamp (normalized, 0., 1.));
			return true;
		});
	}

	if (auto* display = dynamic_cast<CParamDisplay*> (control))
	{
		// The parameter's own text, with its units.
		IPtr<Parameter> p (parameter);
		display->setValueToStringFunction ([p] (float value, std::string& text, CParamDisplay*) {
			String128 string {};
			p->toString (value, string);
			text = toUtf8 (string);
			const std::string units = toUtf8 (p->getInfo ().units);
			if (!units.empty () && !text.empty ())
				text += " " + units;
			return true;
		});
	}
	control->setValueNormalized (static_cast<float> (parameter->getNormalized ()));
}

void VST3Editor::bindTagReader (CView* view, IMultiTagView* reader)
{
	if (!controller)
		return;
	bool bound = false;
	for (int32_t input = 0; input < reader->getNumTagInputs (); ++input)
	{
		const int32_t tag = reader->getTagOfInput (input);
		Parameter* parameter = tag >= 0 ? controller->getParameterObject (static_cast<ParamID> (tag)) : nullptr;
		if (!parameter)
			continue;
		auto& binding = bindings[static_cast<ParamID> (tag)];
		if (!binding)
			binding = owned (new ParameterBinding (parameter, uiThread));
		binding->readers.emplace_back (reader, input);
		reader->setTagValue (input, static_cast<float> (parameter->getNormalized ()));
		bound = true;
	}
	if (bound)
		view->registerViewListener (this);
}

void VST3Editor::unbindControl (CView* view)
{
	auto* control = dynamic_cast<CControl*> (view);
	auto* reader = dynamic_cast<IMultiTagView*> (view);
	if (!control && !reader)
		return;
	for (auto it = bindings.begin (); it != bindings.end ();)
	{
		auto& controls = it->second->controls;
		controls.erase (std::remove (controls.begin (), controls.end (), control), controls.end ());
		auto& readers = it->second->readers;
		readers.erase (std::remove_if (readers.begin (), readers.end (),
		                               [reader] (const auto& r) { return r.first == reader; }),
		               readers.end ());
		if (it->second->empty ())
			it = bindings.erase (it);
		else
			++it;
	}
	view->unregisterViewListener (this);
}

void VST3Editor::viewRemoved (CView* view) { unbindControl (view); }

void VST3Editor::viewWillDelete (CView* view) { unbindControl (view); }

//------------------------------------------------------------------------
void VST3Editor::valueChanged (CControl* control)
{
	auto* binding = bindingFor (control);
	if (!binding || !controller)
		return;
	const ParamID id = binding->getID ();
	const ParamValue value = control->getValueNormalized ();
	// Other controls of the same parameter (its value display) follow. First, so that a host
	// that answers the edit by setting a value of its own has the last word.
	controller->setParamNormalized (id, value);
	if (!isPrivate (id))
	{
		// A change outside an edit gesture still reaches the host as a whole gesture.
		const bool gesture = !control->isEditing ();
		if (gesture)
			controller->beginEdit (id);
		controller->performEdit (id, value);
		if (gesture)
			controller->endEdit (id);
	}
}

void VST3Editor::controlBeginEdit (CControl* control)
{
	if (auto* binding = bindingFor (control); binding && controller && !isPrivate (binding->getID ()))
		controller->beginEdit (binding->getID ());
}

void VST3Editor::controlEndEdit (CControl* control)
{
	IPtr<ParameterBinding> binding (bindingFor (control));
	if (!binding || !controller)
		return;
	if (!isPrivate (binding->getID ()))
		controller->endEdit (binding->getID ());
	// Whatever the host did with the edits (automation may have overridden them), every
	// control of the parameter shows its value again, the one just let go included.
	binding->pushValue ();
}

CView* VST3Editor::createView (const UIAttributes& attributes, const IUIDescription* d)
{
	auto* name = attributes.getAttributeValue ("custom-view-name");
	if (!delegate || !name)
		return nullptr;
	return delegate->createCustomView (name->data (), attributes, d, this);
}

CView* VST3Editor::verifyView (CView* view, const UIAttributes& attributes, const IUIDescription* d)
{
	if (auto* control = dynamic_cast<CControl*> (view))
		bindControl (control);
	else if (auto* reader = dynamic_cast<IMultiTagView*> (view))
		bindTagReader (view, reader);
	return delegate ? delegate->verifyView (view, attributes, d, this) : view;
}

IController* VST3Editor::getSubController (UTF8StringPtr name, const IUIDescription* d)
{
	return delegate ? delegate->createSubController (name, d, this) : nullptr;
}

int32_t VST3Editor::getKnobMode () const { return EditController::getHostKnobMode (); }

//------------------------------------------------------------------------
void VST3Editor::resetToDefault (ParamID id)
{
	Parameter* parameter = controller ? controller->getParameterObject (id) : nullptr;
	if (!parameter)
		return;
	const ParamValue value = parameter->getInfo ().defaultNormalizedValue;
	controller->setParamNormalized (id, value);
	if (!isPrivate (id))
	{
		controller->beginEdit (id);
		controller->performEdit (id, value);
		controller->endEdit (id);
	}
}

void VST3Editor::addMenuEntries (COptionMenu& menu, const ParamID* id, const CPoint& where)
{
	if (id && controller)
	{
		if (Parameter* parameter = controller->getParameterObject (*id);
		    parameter && !(parameter->getInfo ().flags & ParameterInfo::kIsReadOnly))
		{
			const ParamID param = *id;
			menu.addEntry ("Reset to default", -1, CMenuItem::kNoFlags, [this, param] { resetToDefault (param); });
			menu.addSeparator ();
		}
	}
	if (layoutValid)
	{
		for (double factor : kZoomFactors)
		{
			char title[32];
			std::snprintf (title, sizeof (title), "Zoom %d%%", static_cast<int> (std::lround (factor * 100.)));
			const int32_t flags = isZoomShown (factor) ? CMenuItem::kChecked : CMenuItem::kNoFlags;
			menu.addEntry (title, -1, flags, [this, factor] { setZoom (factor); });
		}
	}
	if (delegate)
	{
		if (COptionMenu* own = delegate->createContextMenu (where, this))
		{
			SharedPointer<COptionMenu> entries (own, false);
			if (entries->getNbEntries () > 0 && menu.getNbEntries () > 0)
				menu.addSeparator ();
			for (auto& item : entries->getItems ())
				menu.addEntry (item.getTitle (), item.getTag (), item.getFlags (), item.getAction ());
		}
	}
}

bool VST3Editor::onContextMenu (const CPoint& where)
{
	if (!frame)
		return false;
	// The parameter of the control under the click, if there is one.
	ParamID id = 0;
	bool onParameter = false;
	if (auto* control = dynamic_cast<CControl*> (frame->getViewAt (where, true)))
	{
		if (auto* binding = bindingFor (control))
		{
			id = binding->getID ();
			onParameter = true;
		}
	}
	auto entries = makeOwned<COptionMenu> ();
	addMenuEntries (*entries, onParameter ? &id : nullptr, where);

	// The host's menu (automation and the like for the parameter) with the editor's entries.
	FUnknownPtr<IComponentHandler3> handler (controller ? controller->getComponentHandler () : nullptr);
	if (handler)
	{
		IPtr<IContextMenu> hostMenu = owned (handler->createContextMenu (this, onParameter ? &id : nullptr));
		if (hostMenu)
		{
			if (menuTarget)
				menuTarget->detach ();
			menuTarget = owned (new ContextMenuTarget (entries));
			IPtr<ContextMenuTarget> target = menuTarget;
			if (hostMenu->getItemCount () > 0 && entries->getNbEntries () > 0)
			{
				IContextMenuItem separator {};
				separator.flags = IContextMenuItem::kIsSeparator;
				separator.tag = -1;
				hostMenu->addItem (separator, nullptr);
			}
			for (int32_t i = 0; i < entries->getNbEntries (); ++i)
			{
				const CMenuItem& entry = *entries->getEntry (i);
				IContextMenuItem item {};
				toString128 (entry.getTitle (), item.name);
				item.tag = i;
				if (entry.isSeparator ())
					item.flags |= IContextMenuItem::kIsSeparator;
				if (entry.getFlags () & CMenuItem::kDisabled)
					item.flags |= IContextMenuItem::kIsDisabled;
				if (entry.isChecked ())
					item.flags |= IContextMenuItem::kIsChecked;
				hostMenu->addItem (item, entry.isSeparator () ? nullptr : target.get ());
			}
			// At the click, in the view's pixels.
			const double scale = frame->getDeviceScale ();
			hostMenu->popup (static_cast<UCoord> (std::lround (where.x * scale)),
			                 static_cast<UCoord> (std::lround (where.y * scale)));
			return true;
		}
	}
	// No menu from the host: the editor's own.
	return entries->popup (frame, where);
}

void VST3Editor::onFrameIdle ()
{
	if (shrinkRequest && ++shrinkRequest->idleTicks % kShrinkCheckTicks == 0)
		endShrinkRequestIfDone ();

	// Values set on the controller from another thread are shown here, on the UI thread.
	for (auto& entry : bindings)
		if (entry.second->pending)
			entry.second->pushValue ();
}

} // namespace VSTGUI
