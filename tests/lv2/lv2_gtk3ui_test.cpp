// The bundle's GTK 3 UI module in a real X server, loaded as a GTK 3 host loads it: dlopen and
// lv2ui_descriptor, its widget put into a GtkWindow of the test's own, write_function
// recording the plain values, and GTK's main loop run by the test. Its picture is held against
// the editor drawn in this process from the plug-in's controller (the VST 3 bundle's
// resources), as the X11 UI's is.
#include "lv2host.h"
#include "lv2ports.h"
#include "lv2uifixture.h"

#include "plugparamids.h"
#include "version.h"

// Last: Xlib's macros (None, Bool, ...) would rename what the headers above declare.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;

namespace {

constexpr const char* kGtk3UiUri = KV_LV2_URI "#gtk3-ui";

struct XvfbAndGtk : kvtest::XvfbEnvironment
{
	void SetUp () override
	{
		XvfbEnvironment::SetUp ();
		// No accessibility bus on the test's server.
		::setenv ("NO_AT_BRIDGE", "1", 1);
		if (ok && !(ok = gtk_init_check (nullptr, nullptr)))
			error = "GTK cannot open the display";
	}
};
testing::Environment* const environment = testing::AddGlobalTestEnvironment (new XvfbAndGtk);

class LV2Gtk3UiFixture : public kvtest::Lv2UiTest
{
protected:
	void SetUp () override { ASSERT_NO_FATAL_FAILURE (open ("KV_Tarvic_gtk3ui.so")); }

	void TearDown () override
	{
		closeUi ();
		closeReference ();
		runFor (20ms);
	}

	/** A new top-level GtkWindow, at the screen's corner or elsewhere. */
	GtkWidget* newWindow (int x = 0, int y = 0)
	{
		GtkWidget* w = gtk_window_new (GTK_WINDOW_TOPLEVEL);
		gtk_window_move (GTK_WINDOW (w), x, y);
		return w;
	}

	/** Instantiates the UI with ui:touch (as GTK hosts give no ui:parent, no idle calls) and
	    puts its widget into a shown window. */
	bool openUi ()
	{
		touchFeature = {&host, &kvtest::PortRecorder::touch};
		const LV2_Feature touchF {LV2_UI__touch, &touchFeature};
		const LV2_Feature* features[] = {&touchF, nullptr};
		LV2UI_Widget w = nullptr;
		handle = descriptor->instantiate (descriptor, KV_LV2_URI, (kvtest::lv2BundlePath () + "/").c_str (),
		                                  &kvtest::PortRecorder::write, &host, &w, features);
		if (!handle || !w || !GTK_IS_WIDGET (w))
			return false;
		widget = GTK_WIDGET (w);
		window = newWindow ();
		gtk_container_add (GTK_CONTAINER (window), widget);
		gtk_widget_show_all (window);
		return true;
	}

	void closeUi ()
	{
		if (handle)
			descriptor->cleanup (handle);
		handle = nullptr;
		widget = nullptr;
		if (window)
			gtk_widget_destroy (window);
		window = nullptr;
	}

	/** GTK's main loop (which drives the UI), and the reference editor's run loop. */
	void pump () override
	{
		while (g_main_context_iteration (nullptr, FALSE))
		{
		}
		frame->runFor (5ms);
	}
	Image shot () override
	{
		const CRect area = widgetArea ();
		return display->screenshot (widgetWindow (), static_cast<int> (area.getWidth ()),
		                            static_cast<int> (area.getHeight ()));
	}
	CPoint origin () const override { return widgetArea ().getTopLeft (); }

	/** The widget's native X window, or 0 while it has none. */
	xcb_window_t widgetWindow () const
	{
		GdkWindow* w = widget ? gtk_widget_get_window (widget) : nullptr;
		return w && gdk_window_has_native (w) ? static_cast<xcb_window_t> (gdk_x11_window_get_xid (w)) : 0;
	}
	CRect widgetArea () const
	{
		gint x = 0;
		gint y = 0;
		gdk_window_get_origin (gtk_widget_get_window (widget), &x, &y);
		return CRect (x, y, x + gtk_widget_get_allocated_width (widget), y + gtk_widget_get_allocated_height (widget));
	}
	bool waitDrawn ()
	{
		return runUntil ([&] { return widgetWindow () != 0 && shot ().countColor (kAccent) > 20; });
	}

	/** Right-clicks on the empty panel (at the zoom shown) and chooses the index-th zoom. */
	bool chooseZoom (double shown, size_t index)
	{
		return chooseFromMenu (kEmptyPanel, shown, std::vector<bool> (index, false), index);
	}
	std::pair<int, int> sizeRequest () const
	{
		int w = 0;
		int h = 0;
		gtk_widget_get_size_request (widget, &w, &h);
		return {w, h};
	}
	std::pair<int, int> layoutSize (double zoom) const
	{
		return {static_cast<int> (std::lround (layout.size.x * zoom)), static_cast<int> (std::lround (layout.size.y * zoom))};
	}

	kvtest::PortRecorder host;
	LV2UI_Touch touchFeature {};
	LV2UI_Handle handle {nullptr};
	GtkWidget* widget {nullptr};
	GtkWidget* window {nullptr};
};

} // namespace

//------------------------------------------------------------------------
TEST_F (LV2Gtk3UiFixture, TheDescriptorNamesTheGtk3UiWhichNeedsNoIdleCallsAndRefusesOtherPlugins)
{
	EXPECT_STREQ (descriptor->URI, kGtk3UiUri);
	EXPECT_EQ (descriptor->extension_data (LV2_UI__idleInterface), nullptr) << "GTK's main loop drives it";
	EXPECT_EQ (descriptor->extension_data (LV2_UI__resize), nullptr);
	EXPECT_EQ (descriptor->extension_data (LV2_UI__showInterface), nullptr);
	LV2UI_Widget w = nullptr;
	const LV2_Feature* none[] = {nullptr};
	EXPECT_EQ (descriptor->instantiate (descriptor, "http://example.org/other",
	                                    (kvtest::lv2BundlePath () + "/").c_str (), &kvtest::PortRecorder::write, &host, &w, none),
	           nullptr);
	EXPECT_EQ (w, nullptr);
}

TEST_F (LV2Gtk3UiFixture, ItsWidgetRequestsTheLayoutSizeAndShowsTheEditorDrawnLikeTheX11One)
{
	ASSERT_TRUE (openUi ());
	EXPECT_EQ (sizeRequest (), layoutSize (1.)) << "asked at once, before the widget shows";
	ASSERT_TRUE (waitDrawn ());
	EXPECT_EQ (gtk_widget_get_allocated_width (widget), static_cast<int> (layout.size.x));
	EXPECT_EQ (gtk_widget_get_allocated_height (widget), static_cast<int> (layout.size.y));
	EXPECT_EQ (display->children (widgetWindow ()).size (), 1u) << "the editor's window in the widget's";
	const Image image = settled ();
	EXPECT_EQ (image.countColor (0xff00ff), 0);

	ASSERT_NO_FATAL_FAILURE (openReference (0, static_cast<int> (layout.size.y) + 10));
	ASSERT_TRUE (runUntil ([&] { return referenceShot ().countColor (kAccent) > 20; }));
	const Image expected = settled ([&] { return referenceShot (); });
	ASSERT_EQ (expected.width, image.width);
	ASSERT_EQ (expected.height, image.height);
	EXPECT_EQ (image.countDifferences (expected, CRect (0, 0, image.width, image.height)), 0) << "drawn like the editor";
	EXPECT_TRUE (image.savePng (std::string (KV_ARTIFACTS_DIR) + "/lv2_gtk3ui.png"));

	// Cleanup closes the editor's window; the widget stays the host's to destroy.
	const xcb_window_t native = widgetWindow ();
	descriptor->cleanup (handle);
	handle = nullptr;
	display->sync ();
	EXPECT_TRUE (display->children (native).empty ()) << "the editor's window goes with cleanup";
	runFor (50ms);
	closeUi ();
	runFor (50ms);
	EXPECT_TRUE (strayWindows ().empty ()) << "no window left behind";
}

TEST_F (LV2Gtk3UiFixture, ADragWritesPlainValuesInATouchGestureAndPortEventsMoveTheControls)
{
	ASSERT_TRUE (openUi ());
	ASSERT_TRUE (waitDrawn ());
	const CRect knob = layout.find (kGainId, "CKnob");
	ASSERT_FALSE (knob.isEmpty ());
	drag (knob.getCenter (), {CPoint (0, -10), CPoint (0, -20), CPoint (0, -40)});
	const auto values = host.writesTo (kGainId);
	ASSERT_GE (values.size (), 3u);
	EXPECT_EQ (values.size (), host.writes.size ()) << "no other port";
	float last = 0.f; // dB, the default
	for (float v : values)
	{
		EXPECT_GT (v, last) << "plain values, rising";
		EXPECT_LE (v, 20.f);
		last = v;
	}
	EXPECT_EQ (host.touches, (std::vector<std::pair<uint32_t, bool>> {{kGainId, true}, {kGainId, false}}));
	EXPECT_EQ (host.badWrites, 0);

	// The host's values move the controls and meters, and are not sent back.
	host.clear ();
	struct Case
	{
		ParamID id;
		const char* className;
		float value;
	};
	for (const Case& c : {Case {kReleaseId, "CKnob", 5000.f}, Case {kPeakCeilingId, "CKnob", -12.f},
	                      Case {kVuInId, "CVuMeter", 0.9f}, Case {kOverOutId, "CLamp", 1.f}})
	{
		const CRect area = layout.find (static_cast<int> (c.id), c.className);
		ASSERT_FALSE (area.isEmpty ()) << c.id;
		const Image before = settled ();
		descriptor->port_event (handle, c.id, sizeof c.value, 0, &c.value);
		EXPECT_TRUE (runUntil ([&] { return shot ().countDifferences (before, area) > 0; })) << c.id;
	}
	EXPECT_TRUE (host.writes.empty ());
	EXPECT_TRUE (host.touches.empty ());
}

TEST_F (LV2Gtk3UiFixture, EachZoomChangesTheWidgetsSizeRequestAndTheEditorFillsIt)
{
	ASSERT_TRUE (openUi ());
	ASSERT_TRUE (waitDrawn ());
	const int normalAccent = settled ().countColor (kAccent, 8);
	// The zoom menu's rows: 50, 75, 100, 125, 150, 200 %.
	const double zooms[] = {0.5, 0.75, 1., 1.25, 1.5, 2.};
	double shown = 1.;
	for (size_t index : {4u, 2u})
	{
		ASSERT_TRUE (chooseZoom (shown, index)) << zooms[index];
		shown = zooms[index];
		EXPECT_TRUE (runUntil ([&] { return sizeRequest () == layoutSize (shown); })) << shown;
		// GTK windows do not shrink by themselves: the editor asks the top-level window to.
		EXPECT_TRUE (runUntil ([&] {
			if (gtk_widget_get_allocated_width (widget) != layoutSize (shown).first)
				return false;
			const Image image = shot ();
			return std::abs (image.countColor (kAccent, 8) - normalAccent * shown * shown) <
			       normalAccent * shown * shown / 4;
		})) << "the editor fills the widget at " << shown;
	}
	EXPECT_TRUE (host.writes.empty ()) << "zooming is no edit";
}

TEST_F (LV2Gtk3UiFixture, MovedToAnotherWindowTheEditorOpensAgainAndAHostThatDestroysFirstIsServed)
{
	ASSERT_TRUE (openUi ());
	ASSERT_TRUE (waitDrawn ());
	const float gain = 12.f;
	descriptor->port_event (handle, kGainId, sizeof gain, 0, &gain);
	const Image before = settled ();

	// Taken out of its window (which unrealizes it) and put into another, elsewhere on the
	// screen (nothing of the first one's picture there).
	g_object_ref (widget);
	gtk_container_remove (GTK_CONTAINER (window), widget);
	EXPECT_EQ (widgetWindow (), 0u);
	GtkWidget* second = newWindow (static_cast<int> (layout.size.x) + 20, 30);
	gtk_container_add (GTK_CONTAINER (second), widget);
	g_object_unref (widget);
	gtk_widget_show_all (second);
	gtk_widget_destroy (window);
	window = second;
	ASSERT_TRUE (waitDrawn ());
	EXPECT_EQ (widgetArea ().left, layout.size.x + 20);
	EXPECT_EQ (display->children (widgetWindow ()).size (), 1u) << "the editor's window in the new one";
	EXPECT_EQ (settled ().countDifferences (before, CRect (0, 0, before.width, before.height)), 0)
	    << "the same editor, with the value it had";

	// jalv destroys its window before it calls cleanup.
	gtk_widget_destroy (window);
	window = nullptr;
	widget = nullptr;
	runFor (50ms);
	descriptor->cleanup (handle);
	handle = nullptr;
	runFor (50ms);
	EXPECT_TRUE (display->topLevels ().empty ()) << "no window left behind";
}
