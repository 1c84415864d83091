#include "lv2editor.h"

#include "vst3editor.h"

#include "../lib/platform/linux/x11frame.h"
#include "../lib/platform/platformfactory.h"

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <poll.h>
#include <utility>
#include <vector>

namespace VSTGUI {

using namespace Steinberg;
using namespace Steinberg::Vst;

//------------------------------------------------------------------------
/** The host's side of the editor as a VST 3 host would give it: the window's size requests
    go to ui:resize, and the run loop that the window system's back end registers with is
    serviced from the host's idle calls. */
class LV2Editor::HostFrame : public FObject, public IPlugFrame, public Linux::IRunLoop
{
public:
	explicit HostFrame (const LV2UI_Resize* resize) : resize (resize) {}

	/** Asks the host for the size; the editor takes it once the host agreed. */
	bool askSize (int32 width, int32 height)
	{
		if (!resize || !resize->ui_resize || resize->ui_resize (resize->handle, width, height) != 0)
			return false;
		asked = ViewRect (0, 0, width, height);
		return true;
	}

	tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
	{
		if (!view || !newSize)
			return kInvalidArgument;
		if (!askSize (newSize->getWidth (), newSize->getHeight ()))
			return kResultFalse;
		// A VST 3 host confirms the size to the view; LV2 hosts say nothing more.
		view->onSize (newSize);
		return kResultTrue;
	}

	/** The size last asked of the host, once: the host's window may take a while to get it. */
	std::optional<ViewRect> takeAsked () { return std::exchange (asked, std::nullopt); }

	tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
	{
		if (!handler || fd < 0)
			return kInvalidArgument;
		handlers.push_back ({handler, fd});
		return kResultTrue;
	}
	tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
	{
		return erase (handlers, handler) ? kResultTrue : kInvalidArgument;
	}
	tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
	{
		if (!handler || milliseconds == 0)
			return kInvalidArgument;
		timers.push_back ({handler, milliseconds, Clock::now () + std::chrono::milliseconds (milliseconds)});
		return kResultTrue;
	}
	tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
	{
		return erase (timers, handler) ? kResultTrue : kInvalidArgument;
	}

	/** One round without waiting: the readable descriptors' handlers, then the timers that are
	    due. Handlers may (un)register others meanwhile: each is looked up again before it runs. */
	void service ()
	{
		std::vector<pollfd> fds;
		fds.reserve (handlers.size ());
		for (auto& h : handlers)
			fds.push_back ({h.fd, POLLIN, 0});
		if (!fds.empty () && ::poll (fds.data (), fds.size (), 0) > 0)
		{
			const auto watched = handlers;
			for (size_t i = 0; i < fds.size (); ++i)
			{
				if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && contains (handlers, watched[i].handler.get ()))
					watched[i].handler->onFDIsSet (fds[i].fd);
			}
		}
		const auto now = Clock::now ();
		const auto running = timers;
		for (auto& t : running)
		{
			if (t.due > now)
				continue;
			auto it = std::find_if (timers.begin (), timers.end (),
			                        [&] (const Timer& x) { return x.handler == t.handler; });
			if (it == timers.end ())
				continue;
			// The next one an interval from now: a host that idles slowly gets no bursts.
			it->due = now + std::chrono::milliseconds (it->interval);
			t.handler->onTimer ();
		}
	}

	OBJ_METHODS (HostFrame, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (IPlugFrame)
		DEF_INTERFACE (Linux::IRunLoop)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

private:
	using Clock = std::chrono::steady_clock;
	struct Handler
	{
		IPtr<Linux::IEventHandler> handler;
		int fd;
	};
	struct Timer
	{
		IPtr<Linux::ITimerHandler> handler;
		Linux::TimerInterval interval;
		Clock::time_point due;
	};

	template <class List, class Target>
	static bool contains (const List& list, Target* target)
	{
		return std::any_of (list.begin (), list.end (), [&] (const auto& x) { return x.handler.get () == target; });
	}
	template <class List, class Target>
	static bool erase (List& list, Target* target)
	{
		auto it = std::find_if (list.begin (), list.end (), [&] (const auto& x) { return x.handler.get () == target; });
		if (it == list.end ())
			return false;
		list.erase (it);
		return true;
	}

	const LV2UI_Resize* resize;
	std::optional<ViewRect> asked;
	std::vector<Handler> handlers;
	std::vector<Timer> timers;
};

//------------------------------------------------------------------------
/** The controller's component handler: edits become plain values on the parameters' ports,
    gestures the host's touch notifications. */
class LV2Editor::PortWriter : public FObject, public IComponentHandler
{
public:
	PortWriter (EditController* controller, const Host& host, const LV2UI_Touch* touch)
	: controller (controller), write (host.write), hostController (host.controller), touch (touch),
	  portOfParam (host.portOfParam)
	{
	}

	tresult PLUGIN_API beginEdit (ParamID id) override { return touched (id, true); }
	tresult PLUGIN_API endEdit (ParamID id) override { return touched (id, false); }

	tresult PLUGIN_API performEdit (ParamID id, ParamValue valueNormalized) override
	{
		Parameter* parameter = settable (id);
		if (!parameter || !write || !std::isfinite (valueNormalized))
			return kInvalidArgument;
		const auto plain = static_cast<float> (parameter->toPlain (std::clamp (valueNormalized, 0., 1.)));
		write (hostController, portOf (id), sizeof (float), 0, &plain);
		return kResultOk;
	}

	tresult PLUGIN_API restartComponent (int32 /*flags*/) override { return kNotImplemented; }

	OBJ_METHODS (PortWriter, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (IComponentHandler)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

private:
	/** The parameter of an input port; meters and lamps are the plug-in's outputs. */
	Parameter* settable (ParamID id) const
	{
		Parameter* parameter = controller->getParameterObject (id);
		return parameter && !(parameter->getInfo ().flags & ParameterInfo::kIsReadOnly) ? parameter : nullptr;
	}
	tresult touched (ParamID id, bool grabbed)
	{
		if (!settable (id))
			return kInvalidArgument;
		if (touch && touch->touch)
			touch->touch (touch->handle, portOf (id), grabbed);
		return kResultOk;
	}

	uint32_t portOf (ParamID id) const { return portOfParam ? portOfParam (id) : id; }

	EditController* controller; // owned by the LV2Editor, which outlives this
	LV2UI_Write_Function write;
	LV2UI_Controller hostController;
	const LV2UI_Touch* touch;
	uint32_t (*portOfParam) (ParamID id);
};

//------------------------------------------------------------------------
std::unique_ptr<LV2Editor> LV2Editor::open (EditController* controller, const Host& host)
{
	void* parent = nullptr;
	for (auto* f = host.features; f && *f; ++f)
	{
		if ((*f)->URI && std::strcmp ((*f)->URI, LV2_UI__parent) == 0)
			parent = (*f)->data;
	}
	if (!parent || !controller)
		return nullptr;
	auto editor = create (controller, host);
	if (!editor || !editor->attach (reinterpret_cast<uintptr_t> (parent)))
		return nullptr;
	return editor;
}

std::unique_ptr<LV2Editor> LV2Editor::create (EditController* controller, const Host& host)
{
	const LV2UI_Resize* resize = nullptr;
	const LV2UI_Touch* touch = nullptr;
	for (auto* f = host.features; f && *f; ++f)
	{
		if (!(*f)->URI)
			continue;
		if (std::strcmp ((*f)->URI, LV2_UI__resize) == 0)
			resize = static_cast<const LV2UI_Resize*> ((*f)->data);
		else if (std::strcmp ((*f)->URI, LV2_UI__touch) == 0)
			touch = static_cast<const LV2UI_Touch*> ((*f)->data);
	}
	if (host.resize)
		resize = host.resize;
	if (!controller)
		return nullptr;

	if (!host.resourceFolder.empty ())
	{
		std::string folder = host.resourceFolder;
		if (folder.back () != '/')
			folder += '/';
		setResourceFolder (folder);
	}

	std::unique_ptr<LV2Editor> editor (new (std::nothrow) LV2Editor);
	if (!editor)
		return nullptr;
	editor->controller = controller;
	editor->paramOfPort = host.paramOfPort;
	editor->portWriter = owned (new PortWriter (controller, host, touch));
	controller->setComponentHandler (editor->portWriter);
	editor->hostFrame = owned (new HostFrame (resize));
	editor->view = owned (controller->createView (ViewType::kEditor));
	if (!editor->view)
		return nullptr;
	editor->view->setFrame (editor->hostFrame);

	// The host learns the size before the window shows.
	ViewRect size;
	editor->view->getSize (&size);
	editor->given = size;
	editor->hostFrame->askSize (size.getWidth (), size.getHeight ());
	return editor;
}

bool LV2Editor::attach (uintptr_t parent)
{
	if (!parent || !view || window)
		return false;
	// The window opens at the size that the editor has now (a zoom chosen before stays).
	view->getSize (&given);
	if (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID) != kResultOk)
		return false;
	if (auto* vst3Editor = dynamic_cast<VST3Editor*> (view.get ()); vst3Editor && vst3Editor->getFrame ())
	{
		if (auto* x11 = dynamic_cast<X11::Frame*> (vst3Editor->getFrame ()->getPlatformFrame ()))
		{
			window = x11->getWindow ();
		}
	}
	if (!window)
	{
		view->removed ();
		return false;
	}
	settleTicks = 0;
	return true;
}

void LV2Editor::detach ()
{
	if (view && window)
		view->removed ();
	window = 0;
}

LV2Editor::~LV2Editor ()
{
	if (view)
	{
		detach ();
		view->setFrame (nullptr);
		view = nullptr;
	}
	if (controller)
	{
		controller->setComponentHandler (nullptr);
		controller->terminate ();
	}
}

LV2UI_Widget LV2Editor::getWidget () const
{
	return reinterpret_cast<LV2UI_Widget> (static_cast<uintptr_t> (window));
}

void LV2Editor::portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
	if (format != 0 || size != sizeof (float) || !buffer || !controller)
		return;
	ParamID id = port;
	if (paramOfPort && !paramOfPort (port, id))
		return; // a port of no parameter
	Parameter* parameter = controller->getParameterObject (id);
	if (!parameter)
		return; // the latency and the audio ports
	float plain;
	std::memcpy (&plain, buffer, sizeof plain);
	if (!std::isfinite (plain))
		return;
	controller->setParamNormalized (id, std::clamp (parameter->toNormalized (plain), 0., 1.));
}

int LV2Editor::idle ()
{
	if (hostFrame)
		hostFrame->service ();
	followParentSize ();
	return 0;
}

void LV2Editor::followParentSize ()
{
	auto* vst3Editor = dynamic_cast<VST3Editor*> (view.get ());
	IPlatformFrame* platformFrame =
	    vst3Editor && vst3Editor->getFrame () ? vst3Editor->getFrame ()->getPlatformFrame () : nullptr;
	if (!platformFrame)
		return;
	if (auto asked = hostFrame->takeAsked ())
	{
		// The editor has that size already; the host's window follows in its own time.
		given = *asked;
		settleTicks = kSettleTicks;
	}
	int32_t width = 0;
	int32_t height = 0;
	if (!platformFrame->getParentSize (width, height) || width <= 0 || height <= 0)
		return;
	const bool isGiven = width == given.getWidth () && height == given.getHeight ();
	if (settleTicks > 0)
	{
		// Until the host's window has the size asked, or the host has had its time.
		if (!isGiven && --settleTicks > 0)
			return;
		settleTicks = 0;
	}
	if (isGiven)
		return;
	given = ViewRect (0, 0, width, height);
	ViewRect size = given;
	view->onSize (&size);
}

int LV2Editor::hostResized (int width, int height)
{
	if (!view || width <= 0 || height <= 0)
		return 1;
	ViewRect size (0, 0, width, height);
	return view->onSize (&size) == kResultTrue ? 0 : 1;
}

const void* LV2Editor::extensionData (const char* uri)
{
	static const LV2UI_Idle_Interface idleInterface {[] (LV2UI_Handle handle) {
		return static_cast<LV2Editor*> (handle)->idle ();
	}};
	static const LV2UI_Resize resizeInterface {nullptr, [] (LV2UI_Feature_Handle handle, int width, int height) {
		return static_cast<LV2Editor*> (handle)->hostResized (width, height);
	}};
	if (!uri)
		return nullptr;
	if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
		return &idleInterface;
	if (std::strcmp (uri, LV2_UI__resize) == 0)
		return &resizeInterface;
	return nullptr;
}

} // namespace VSTGUI
