// The editor of a VST 3 edit controller as an LV2 UI. The controller's own editor (VST3Editor)
// runs unchanged inside an X11 window: the host's ui:parent for an X11 UI, or the native
// window of a toolkit widget that a toolkit UI hands the host (the GTK 3 UI). What a VST 3
// host would do for it, this binding does with the LV2 host's features:
//   - the controller's edits become plain values on the ports through write_function (the
//     port of a parameter has the parameter's identifier as its index), each gesture framed by
//     ui:touch where the host offers it;
//   - values that the host sends to port_event (float protocol) are set on the controller, as
//     a VST 3 host sets automation and the processor's meter outputs;
//   - the editor's size requests (at opening and at each zoom) go to ui:resize (or to the
//     toolkit UI's widget, which the host lays out); when the
//     host's window that holds the editor has another size than the editor was given, the
//     editor is given that size, as a VST 3 host gives it (hosts that wrap X11 UIs in a toolkit
//     size that window themselves, and some keep it larger than asked);
//   - the window system's events and timers are serviced from the host's idle calls
//     (ui:idleInterface), or from the toolkit's main loop, which calls idle () in the same
//     way: no thread of its own.
#pragma once

#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VSTGUI {

class LV2Editor
{
public:
	/** What the host handed to the UI's instantiate. */
	struct Host
	{
		/** Where the UI description and its bitmaps are (the bundle's path). */
		std::string resourceFolder;
		LV2UI_Write_Function write {nullptr};
		LV2UI_Controller controller {nullptr};
		const LV2_Feature* const* features {nullptr};
		/** Where the editor's size requests go instead of the host's ui:resize: a toolkit UI
		    sizes its own widget. None: ui:resize, when the host offers it. */
		const LV2UI_Resize* resize {nullptr};
		/** The plug-in's port of a parameter, and the parameter of a port (false: none).
		    Unset: the port of a parameter has the parameter's identifier as its index. */
		uint32_t (*portOfParam) (Steinberg::Vst::ParamID id) {nullptr};
		bool (*paramOfPort) (uint32_t port, Steinberg::Vst::ParamID& id) {nullptr};
	};

	/** Opens the controller's "editor" view inside the host's ui:parent. The controller,
	    initialized, is the editor's from here on: it is terminated when the editor goes. None
	    when the host gave no parent, or the controller no editor, or the window cannot be
	    opened. */
	static std::unique_ptr<LV2Editor> open (Steinberg::Vst::EditController* controller, const Host& host);
	/** The controller's "editor" view without a window yet (open is create, then attach to
	    ui:parent): it asks for its size at once, and shows in the window given to attach. None
	    when the controller has no editor. */
	static std::unique_ptr<LV2Editor> create (Steinberg::Vst::EditController* controller, const Host& host);
	~LV2Editor ();

	/** Opens the editor's window inside the X11 window 'parent'; false when it cannot be
	    opened, or is open already. */
	bool attach (uintptr_t parent);
	/** Closes the editor's window, while its parent still exists (a toolkit widget that loses
	    its native window); attach opens it again. */
	void detach ();
	bool isAttached () const { return window != 0; }

	/** The editor's own window: the X11 window id that an X11 UI hands the host. */
	LV2UI_Widget getWidget () const;
	/** A port's value from the host (float protocol only): shown by the controls of the
	    parameter whose identifier is the port's index. */
	void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer);
	/** Services the window's events and timers; 0 while the editor is open. */
	int idle ();
	/** The host has sized the UI's window (the UI's ui:resize interface). */
	int hostResized (int width, int height);

	/** The entries for an LV2UI_Descriptor's extension_data: ui:idleInterface and ui:resize,
	    their calls forwarded to the LV2Editor that is the UI handle. */
	static const void* extensionData (const char* uri);

private:
	class HostFrame;
	class PortWriter;

	LV2Editor () = default;
	/** Gives the editor the size of the host's window when that has changed. */
	void followParentSize ();

	Steinberg::IPtr<Steinberg::Vst::EditController> controller;
	Steinberg::IPtr<HostFrame> hostFrame;
	Steinberg::IPtr<PortWriter> portWriter;
	Steinberg::IPtr<Steinberg::IPlugView> view;
	bool (*paramOfPort) (uint32_t port, Steinberg::Vst::ParamID& id) {nullptr};
	uint32_t window {0};
	/** The size that the editor was given last (by the host's window, or asked of the host). */
	Steinberg::ViewRect given;
	/** Idle calls that the host's window has left to take a size asked of the host. */
	int settleTicks {0};
	static constexpr int kSettleTicks = 15;
};

} // namespace VSTGUI
