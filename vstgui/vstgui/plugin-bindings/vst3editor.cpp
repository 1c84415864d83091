#include "vst3editor.h"

#include "../lib/controls/ccontrol.h"
#include "../lib/controls/cparamdisplay.h"
#include "../lib/platform/platformfactory.h"
#include "../uidescription/uiattributes.h"

#if !defined(_WIN32)
#include "../lib/platform/linux/x11platform.h"
#endif

#include "base/source/fstring.h"
#include "base/source/updatehandler.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <cmath>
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
	}

	ParamID getID () const { return parameter->getInfo ().id; }

	IPtr<Parameter> parameter;
	std::vector<CControl*> controls;
	std::atomic<bool> pending {false};
	std::thread::id uiThread;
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

void VST3Editor::updateRect ()
{
	rect = ViewRect (0, 0, static_cast<int32> (std::lround (layoutSize.x * scaleFactor)),
	                 static_cast<int32> (std::lround (layoutSize.y * scaleFactor)));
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
	frame = new CFrame (CRect (0., 0., layoutSize.x, layoutSize.y), this);
	frame->setBackgroundColor (kEmptyWindowColor);
	frame->setScaleFactor (scaleFactor);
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
			if (!frame->addView (view))
				view->forget ();
		}
	}
	if (delegate)
		delegate->didOpen (this);
	return EditorView::attached (parent, type);
}

void VST3Editor::closeFrame ()
{
	if (!frame)
		return;
	if (delegate)
		delegate->willClose (this);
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
	return (layoutValid && (minSize != maxSize)) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::checkSizeConstraint (ViewRect* r)
{
	if (!r)
		return kInvalidArgument;
	const double w = std::clamp (r->getWidth () / scaleFactor, minSize.x, maxSize.x);
	const double h = std::clamp (r->getHeight () / scaleFactor, minSize.y, maxSize.y);
	r->right = r->left + static_cast<int32> (std::lround (w * scaleFactor));
	r->bottom = r->top + static_cast<int32> (std::lround (h * scaleFactor));
	return kResultTrue;
}

tresult PLUGIN_API VST3Editor::onSize (ViewRect* newSize)
{
	if (!newSize)
		return kInvalidArgument;
	ViewRect constrained = *newSize;
	checkSizeConstraint (&constrained);
	const bool takenAsAsked = constrained.getWidth () == newSize->getWidth () &&
	                          constrained.getHeight () == newSize->getHeight ();
	const CPoint size (constrained.getWidth () / scaleFactor, constrained.getHeight () / scaleFactor);
	if (canResize () == kResultTrue && size != layoutSize)
	{
		layoutSize = size;
		if (frame)
		{
			frame->setViewSize (CRect (0., 0., size.x, size.y));
			if (auto* root = frame->getView (0))
				root->setViewSize (CRect (0., 0., size.x, size.y));
		}
	}
	updateRect ();
	return takenAsAsked ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::findParameter (int32 xPos, int32 yPos, ParamID& resultTag)
{
	const CPoint where (xPos / scaleFactor, yPos / scaleFactor);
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
	updateRect ();
	if (frame)
	{
		frame->setScaleFactor (scaleFactor);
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

void VST3Editor::unbindControl (CView* view)
{
	auto* control = dynamic_cast<CControl*> (view);
	if (!control)
		return;
	for (auto it = bindings.begin (); it != bindings.end ();)
	{
		auto& controls = it->second->controls;
		controls.erase (std::remove (controls.begin (), controls.end (), control), controls.end ());
		if (controls.empty ())
			it = bindings.erase (it);
		else
			++it;
	}
	control->unregisterViewListener (this);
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
	// Other controls of the same parameter (its value display) follow.
	controller->setParamNormalized (id, value);
}

void VST3Editor::controlBeginEdit (CControl* control)
{
	if (auto* binding = bindingFor (control); binding && controller && !isPrivate (binding->getID ()))
		controller->beginEdit (binding->getID ());
}

void VST3Editor::controlEndEdit (CControl* control)
{
	if (auto* binding = bindingFor (control); binding && controller && !isPrivate (binding->getID ()))
		controller->endEdit (binding->getID ());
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
	return delegate ? delegate->verifyView (view, attributes, d, this) : view;
}

IController* VST3Editor::getSubController (UTF8StringPtr name, const IUIDescription* d)
{
	return delegate ? delegate->createSubController (name, d, this) : nullptr;
}

int32_t VST3Editor::getKnobMode () const { return EditController::getHostKnobMode (); }

void VST3Editor::onFrameIdle ()
{
	// Values set on the controller from another thread are shown here, on the UI thread.
	for (auto& entry : bindings)
		if (entry.second->pending)
			entry.second->pushValue ();
}

} // namespace VSTGUI
