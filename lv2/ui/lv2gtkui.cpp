// The LV2 edition's GTK 3 UI: the same editor as the X11 UI (the plug-in's controller and
// the GUI library's LV2 binding), in a GTK 3 widget for hosts that are GTK 3 programs and
// take widgets of their own toolkit without a wrapper (Audacity, jalv.gtk3).
//
// The widget is a drawing area with a native X window. The editor asks for its size when the
// UI is instantiated and at each zoom: the widget requests that size, and the host's layout
// gives it its place. Once GTK has made the widget's window, the editor opens inside it; when
// the widget loses its window (the host takes it out of a window, or destroys it), the editor
// closes its own first. Its window's events and timers are serviced from GTK's main loop, in
// the thread that runs it, as an X11 host's idle calls service them.
#include "plugcontroller.h"
#include "version.h"

#include "uihost.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

/** How often GTK's main loop services the editor's window (its redraws are 25 ms apart). */
constexpr guint kIdleIntervalMs = 10;

class GtkUi
{
public:
	static GtkUi* create (const char* bundlePath, LV2UI_Write_Function write, LV2UI_Controller hostController,
	                      const LV2_Feature* const* features)
	{
		// The editor draws with X11: under another GDK back end (Wayland) there is no window
		// to open it in.
		if (!GDK_IS_X11_DISPLAY (gdk_display_get_default ()))
			return nullptr;
		auto controller = Steinberg::owned (new Steinberg::Vst::PlugController (KV_LV2_FORMAT_TEXT));
		if (controller->initialize (nullptr) != Steinberg::kResultOk)
			return nullptr;

		std::unique_ptr<GtkUi> ui (new GtkUi);
		ui->widget = gtk_drawing_area_new ();
		g_object_ref_sink (ui->widget); // the UI's until cleanup, whatever the host does with it
		gtk_widget_set_has_window (ui->widget, TRUE);

		auto host = kv::lv2::uiHost (bundlePath, write, hostController, features);
		host.resize = &ui->sizeRequest;
		ui->editor = VSTGUI::LV2Editor::create (controller, host);
		if (!ui->editor)
			return nullptr;

		g_signal_connect_after (ui->widget, "realize", G_CALLBACK (&GtkUi::onRealize), ui.get ());
		g_signal_connect (ui->widget, "unrealize", G_CALLBACK (&GtkUi::onUnrealize), ui.get ());
		ui->timer = g_timeout_add (kIdleIntervalMs, &GtkUi::onTimer, ui.get ());
		return ui.release ();
	}

	~GtkUi ()
	{
		if (timer)
			g_source_remove (timer);
		if (widget) // (a widget that the host has destroyed has no handlers left)
			g_signal_handlers_disconnect_by_data (widget, this);
		// The editor's window goes before the widget's, if the widget still has one.
		editor.reset ();
		if (widget)
			g_object_unref (widget);
	}

	GtkWidget* getWidget () const { return widget; }
	VSTGUI::LV2Editor& getEditor () const { return *editor; }

private:
	GtkUi () = default;

	static gboolean onTimer (gpointer data)
	{
		static_cast<GtkUi*> (data)->editor->idle ();
		return G_SOURCE_CONTINUE;
	}

	static void onRealize (GtkWidget* widget, gpointer data)
	{
		auto* self = static_cast<GtkUi*> (data);
		GdkWindow* window = gtk_widget_get_window (widget);
		if (!window || !gdk_window_ensure_native (window))
			return;
		// The window must exist in the X server before the editor's connection makes its own in it.
		gdk_display_sync (gtk_widget_get_display (widget));
		self->editor->attach (static_cast<uintptr_t> (gdk_x11_window_get_xid (window)));
	}

	static void onUnrealize (GtkWidget* /*widget*/, gpointer data) { static_cast<GtkUi*> (data)->editor->detach (); }

	static int requestSize (LV2UI_Feature_Handle handle, int width, int height)
	{
		auto* self = static_cast<GtkUi*> (handle);
		if (!self->widget || width <= 0 || height <= 0)
			return 1;
		gtk_widget_set_size_request (self->widget, width, height);
		return 0;
	}

	GtkWidget* widget {nullptr};
	std::unique_ptr<VSTGUI::LV2Editor> editor;
	LV2UI_Resize sizeRequest {this, &GtkUi::requestSize};
	guint timer {0};
};

LV2UI_Handle instantiate (const LV2UI_Descriptor* /*descriptor*/, const char* pluginUri, const char* bundlePath,
                          LV2UI_Write_Function writeFunction, LV2UI_Controller hostController,
                          LV2UI_Widget* widget, const LV2_Feature* const* features)
{
	if (!pluginUri || std::strcmp (pluginUri, KV_LV2_URI) != 0 || !widget)
		return nullptr;
	try
	{
		GtkUi* ui = GtkUi::create (bundlePath, writeFunction, hostController, features);
		if (!ui)
			return nullptr;
		*widget = ui->getWidget ();
		return ui;
	}
	catch (...)
	{
		return nullptr; // nothing may leave a call that the host makes
	}
}

void cleanup (LV2UI_Handle handle) { delete static_cast<GtkUi*> (handle); }

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
	static_cast<GtkUi*> (handle)->getEditor ().portEvent (port, size, format, buffer);
}

const void* extensionData (const char* /*uri*/)
{
	return nullptr; // GTK's main loop drives it, and the host lays out its widget
}

const LV2UI_Descriptor descriptor {KV_LV2_URI "#gtk3-ui", instantiate, cleanup, portEvent, extensionData};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
	return index == 0 ? &descriptor : nullptr;
}
