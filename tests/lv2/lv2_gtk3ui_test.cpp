// The bundle's GTK 3 UI module in a real X server, loaded as a GTK 3 host loads it: dlopen and
// lv2ui_descriptor, its widget put into a GtkWindow of the test's own, write_function
// recording the plain values, and GTK's main loop run by the test. Its picture is held against
// the editor drawn in this process from the plug-in's controller (the VST 3 bundle's
// resources), as the X11 UI's is.
#include "lv2host.h"
#include "lv2ports.h"

#include "layout.h"
#include "plugfixture.h"
#include "plugframe.h"
#include "x11support.h"

#include "plugcontroller.h"
#include "plugparamids.h"
#include "version.h"

#include "vstgui/lib/platform/common/menulayout.h"
#include "vstgui/lib/platform/platformfactory.h"

#include <gtest/gtest.h>
#include <lv2/ui/ui.h>

// Last: Xlib's macros (None, Bool, ...) would rename what the headers above declare.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using KVTest::EditorLayout;
using KVTest::Image;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

constexpr const char* kGtk3UiUri = KV_LV2_URI "#gtk3-ui";
constexpr uint32_t kAccent = 0x35c2d6;  // the knobs' value arc in plug.uidesc
const CPoint kEmptyPanel {90., 225.};   // between the input meter and the Soft Knee button

struct XvfbAndGtk : testing::Environment
{
	void SetUp () override
	{
		ok = server.start (error);
		// No accessibility bus on the test's server.
		::setenv ("NO_AT_BRIDGE", "1", 1);
		if (ok && !(ok = gtk_init_check (nullptr, nullptr)))
			error = "GTK cannot open the display";
	}
	void TearDown () override { server.stop (); }
	static inline KVTest::XvfbServer server;
	static inline bool ok {false};
	static inline std::string error;
};
testing::Environment* const environment = testing::AddGlobalTestEnvironment (new XvfbAndGtk);

const LV2UI_Descriptor* gtk3Descriptor (std::string& error)
{
	static void* library =
	    ::dlopen ((kvtest::lv2BundlePath () + "/KV_Tarvic_gtk3ui.so").c_str (), RTLD_NOW | RTLD_LOCAL);
	if (!library)
	{
		error = ::dlerror ();
		return nullptr;
	}
	auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (::dlsym (library, "lv2ui_descriptor"));
	if (!entry)
	{
		error = "no lv2ui_descriptor";
		return nullptr;
	}
	return entry (0);
}

struct Written
{
	uint32_t port;
	float value;
};

class LV2Gtk3UiFixture : public testing::Test
{
protected:
	void SetUp () override
	{
		ASSERT_TRUE (XvfbAndGtk::ok) << XvfbAndGtk::error;
		display = std::make_unique<KVTest::X11Display> ();
		ASSERT_TRUE (display->ok ());
		std::string error;
		descriptor = gtk3Descriptor (error);
		ASSERT_NE (descriptor, nullptr) << error;
		ASSERT_TRUE (EditorLayout::read (kvtest::lv2BundlePath () + "/plug.uidesc", layout, error)) << error;
	}

	void TearDown () override
	{
		closeUi ();
		closeReference ();
		pumpFor (20ms);
	}

	static void write (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
	{
		auto* self = static_cast<LV2Gtk3UiFixture*> (c);
		if (size != sizeof (float) || protocol != 0 || !buffer)
			++self->badWrites;
		else
			self->writes.push_back ({port, *static_cast<const float*> (buffer)});
	}
	static void touch (LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
	{
		static_cast<LV2Gtk3UiFixture*> (h)->touches.emplace_back (port, grabbed);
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
		touchFeature = {this, &LV2Gtk3UiFixture::touch};
		const LV2_Feature touchF {LV2_UI__touch, &touchFeature};
		const LV2_Feature* features[] = {&touchF, nullptr};
		LV2UI_Widget w = nullptr;
		handle = descriptor->instantiate (descriptor, KV_LV2_URI, (kvtest::lv2BundlePath () + "/").c_str (),
		                                  &LV2Gtk3UiFixture::write, this, &w, features);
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

	void openReference (int x, int y)
	{
		VSTGUI::setResourceFolder (kvtest::bundlePath () + "/Contents/Resources/");
		reference = owned (new PlugController (KV_LV2_FORMAT_TEXT));
		ASSERT_EQ (reference->initialize (nullptr), kResultOk);
		referenceView = owned (reference->createView ("editor"));
		ASSERT_TRUE (referenceView);
		referenceWindow = display->createWindow (x, y, static_cast<int> (layout.size.x),
		                                         static_cast<int> (layout.size.y), 0xff00ff);
		referenceView->setFrame (frame);
		ASSERT_EQ (referenceView->attached (reinterpret_cast<void*> (static_cast<uintptr_t> (referenceWindow)),
		                                    kPlatformTypeX11EmbedWindowID),
		           kResultOk);
	}
	void closeReference ()
	{
		if (referenceView)
		{
			referenceView->removed ();
			referenceView->setFrame (nullptr);
			referenceView = nullptr;
			display->destroyWindow (referenceWindow);
		}
		if (reference)
			reference->terminate ();
		reference = nullptr;
	}

	/** GTK's main loop (which drives the UI) for a while, and the reference editor's run loop. */
	void pumpFor (std::chrono::milliseconds duration)
	{
		const auto until = std::chrono::steady_clock::now () + duration;
		do
		{
			while (g_main_context_iteration (nullptr, FALSE))
			{
			}
			frame->runFor (5ms);
		} while (std::chrono::steady_clock::now () < until);
	}
	bool runUntil (const std::function<bool ()>& condition, std::chrono::milliseconds timeout = 10s)
	{
		const auto until = std::chrono::steady_clock::now () + timeout;
		while (!condition ())
		{
			if (std::chrono::steady_clock::now () >= until)
				return false;
			pumpFor (10ms);
		}
		return true;
	}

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
	Image shot ()
	{
		const CRect area = widgetArea ();
		return display->screenshot (widgetWindow (), static_cast<int> (area.getWidth ()),
		                            static_cast<int> (area.getHeight ()));
	}
	Image referenceShot ()
	{
		return display->screenshot (referenceWindow, static_cast<int> (layout.size.x), static_cast<int> (layout.size.y));
	}
	bool waitDrawn ()
	{
		return runUntil ([&] { return widgetWindow () != 0 && shot ().countColor (kAccent) > 20; });
	}
	Image settled (const std::function<Image ()>& take)
	{
		Image last = take ();
		for (int i = 0; i < 100; ++i)
		{
			pumpFor (80ms);
			Image now = take ();
			if (now.width == last.width && now.height == last.height &&
			    now.countDifferences (last, CRect (0, 0, now.width, now.height)) == 0)
				return now;
			last = now;
		}
		return last;
	}
	Image settled ()
	{
		return settled ([&] { return shot (); });
	}

	void moveTo (CPoint p)
	{
		const CRect area = widgetArea ();
		display->moveTo (static_cast<int> (area.left + p.x), static_cast<int> (area.top + p.y));
		pumpFor (30ms);
	}
	void drag (CPoint from, std::initializer_list<CPoint> offsets)
	{
		moveTo (from);
		display->press ();
		pumpFor (30ms);
		for (auto o : offsets)
			moveTo (from + o);
		display->release ();
		pumpFor (50ms);
	}
	std::vector<float> writesTo (uint32_t port) const
	{
		std::vector<float> v;
		for (auto& w : writes)
			if (w.port == port)
				v.push_back (w.value);
		return v;
	}

	/** Right-clicks on the empty panel (at the zoom shown) and chooses the index-th zoom. */
	bool chooseZoom (double shown, size_t index)
	{
		const auto before = display->topLevels ();
		moveTo (kEmptyPanel * shown);
		display->press (3);
		display->release (3);
		xcb_window_t menu = 0;
		runUntil (
		    [&] {
			    for (auto w : display->topLevels ())
				    if (std::find (before.begin (), before.end (), w) == before.end ())
					    menu = w;
			    return menu != 0;
		    },
		    3s);
		if (!menu)
			return false;
		const CRect where = display->geometry (menu);
		using VSTGUI::MenuLayout;
		const double y = MenuLayout::kBorder + index * MenuLayout::kRowHeight + MenuLayout::kRowHeight / 2.;
		const double x = MenuLayout::kBorder + MenuLayout::kCheckColumn + 10.;
		display->moveTo (static_cast<int> (where.left + x * shown), static_cast<int> (where.top + y * shown));
		pumpFor (60ms);
		display->press ();
		display->release ();
		return runUntil ([&] {
			auto now = display->topLevels ();
			return std::find (now.begin (), now.end (), menu) == now.end ();
		});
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

	std::unique_ptr<KVTest::X11Display> display;
	const LV2UI_Descriptor* descriptor {nullptr};
	EditorLayout layout;
	LV2UI_Touch touchFeature {};
	LV2UI_Handle handle {nullptr};
	GtkWidget* widget {nullptr};
	GtkWidget* window {nullptr};
	std::vector<Written> writes;
	std::vector<std::pair<uint32_t, bool>> touches;
	int badWrites {0};

	IPtr<KVTest::TestPlugFrame> frame {owned (new KVTest::TestPlugFrame)};
	IPtr<PlugController> reference;
	IPtr<IPlugView> referenceView;
	xcb_window_t referenceWindow {0};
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
	                                    (kvtest::lv2BundlePath () + "/").c_str (), &write, this, &w, none),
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
	pumpFor (50ms);
	closeUi ();
	pumpFor (50ms);
	std::vector<xcb_window_t> stray;
	for (auto w : display->topLevels ())
		if (w != referenceWindow)
			stray.push_back (w);
	EXPECT_TRUE (stray.empty ()) << "no window left behind";
}

TEST_F (LV2Gtk3UiFixture, ADragWritesPlainValuesInATouchGestureAndPortEventsMoveTheControls)
{
	ASSERT_TRUE (openUi ());
	ASSERT_TRUE (waitDrawn ());
	const CRect knob = layout.find (kGainId, "CKnob");
	ASSERT_FALSE (knob.isEmpty ());
	drag (knob.getCenter (), {CPoint (0, -10), CPoint (0, -20), CPoint (0, -40)});
	const auto values = writesTo (kGainId);
	ASSERT_GE (values.size (), 3u);
	EXPECT_EQ (values.size (), writes.size ()) << "no other port";
	float last = 0.f; // dB, the default
	for (float v : values)
	{
		EXPECT_GT (v, last) << "plain values, rising";
		EXPECT_LE (v, 20.f);
		last = v;
	}
	EXPECT_EQ (touches, (std::vector<std::pair<uint32_t, bool>> {{kGainId, true}, {kGainId, false}}));
	EXPECT_EQ (badWrites, 0);

	// The host's values move the controls and meters, and are not sent back.
	writes.clear ();
	touches.clear ();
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
	EXPECT_TRUE (writes.empty ());
	EXPECT_TRUE (touches.empty ());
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
	EXPECT_TRUE (writes.empty ()) << "zooming is no edit";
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
	pumpFor (50ms);
	descriptor->cleanup (handle);
	handle = nullptr;
	pumpFor (50ms);
	EXPECT_TRUE (display->topLevels ().empty ()) << "no window left behind";
}
