// The bundle's UI module in a real X server, loaded as an LV2 host loads it: dlopen and
// lv2ui_descriptor, a parent window of the test's own, ui:resize and ui:touch recorded,
// write_function recording the plain values, and idle() driven by the test's loop. Its
// picture is held against the editor drawn in this process from the plug-in's controller
// (the VST 3 editor, from the VST 3 bundle's resources).
#include "lv2host.h"
#include "lv2ports.h"
#include "lv2uifixture.h"

#include "plugaboutcontroller.h"
#include "plugparamids.h"
#include "version.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cmath>
#include <filesystem>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;

namespace {

constexpr const char* kUiUri = KV_LV2_URI "#ui";
constexpr const char* kAboutText = "2.0.0, LV2 x86_64-linux";

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment (new kvtest::XvfbEnvironment);

size_t threadCount ()
{
	return static_cast<size_t> (std::distance (std::filesystem::directory_iterator ("/proc/self/task"),
	                                           std::filesystem::directory_iterator ()));
}

//------------------------------------------------------------------------
/** What the host sees of one UI: its window, the values written, the touches, the sizes. */
struct UiHost : kvtest::PortRecorder
{
	KVTest::X11Display* display {nullptr};
	xcb_window_t parent {0};
	int x {0};
	int y {0};
	int width {0};
	int height {0};
	std::vector<std::pair<int, int>> resizes;
	/** The host's window only grows when the UI asks (GTK windows that keep their size). */
	bool growOnly {false};

	static int resize (LV2UI_Feature_Handle h, int width, int height)
	{
		auto* host = static_cast<UiHost*> (h);
		host->resizes.emplace_back (width, height);
		// As hosts do: the window that holds the UI takes the size.
		host->width = host->growOnly ? std::max (host->width, width) : width;
		host->height = host->growOnly ? std::max (host->height, height) : height;
		width = host->width;
		height = host->height;
		host->display->resize (host->parent, width, height);
		return 0;
	}
};

//------------------------------------------------------------------------
class LV2UiFixture : public kvtest::Lv2UiTest
{
protected:
	void SetUp () override
	{
		ASSERT_NO_FATAL_FAILURE (open ("KV_Tarvic_ui.so"));
		host.display = display.get ();
	}

	void TearDown () override
	{
		closeUi ();
		closeReference ();
	}

	/** Instantiates the UI in a new parent window at (x, y), with the host's features. */
	bool openUi (int x = 0, int y = 0, bool withTouch = true)
	{
		host.x = x;
		host.y = y;
		host.width = host.height = 1;
		host.parent = display->createWindow (x, y, 1, 1, kHostColor);
		resizeFeature = {&host, &UiHost::resize};
		touchFeature = {recorder (), &UiHost::touch};
		const LV2_Feature parentF {LV2_UI__parent, reinterpret_cast<void*> (static_cast<uintptr_t> (host.parent))};
		const LV2_Feature resizeF {LV2_UI__resize, &resizeFeature};
		const LV2_Feature touchF {LV2_UI__touch, &touchFeature};
		const LV2_Feature idleF {LV2_UI__idleInterface, nullptr};
		std::vector<const LV2_Feature*> features {&parentF, &resizeF, &idleF};
		if (withTouch)
			features.push_back (&touchF);
		features.push_back (nullptr);
		widget = nullptr;
		handle = descriptor->instantiate (descriptor, KV_LV2_URI, (kvtest::lv2BundlePath () + "/").c_str (),
		                                  &UiHost::write, recorder (), &widget, features.data ());
		if (!handle)
			return false;
		idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
		return idle != nullptr;
	}

	void closeUi ()
	{
		if (handle)
			descriptor->cleanup (handle);
		handle = nullptr;
		if (host.parent)
			display->destroyWindow (host.parent);
		host.parent = 0;
	}

	/** The controller and handle that write_function and ui:touch are given. */
	kvtest::PortRecorder* recorder () { return &host; }

	/** One round of the host's loop: the UI's idle, and the reference editor's run loop. */
	void pump () override
	{
		if (handle)
		{
			EXPECT_EQ (idle->idle (handle), 0);
		}
		frame->runFor (10ms);
	}
	Image shot () override { return display->screenshot (host.parent, host.width, host.height); }
	CPoint origin () const override { return CPoint (host.x, host.y); }

	bool waitDrawn ()
	{
		return runUntil ([&] { return shot ().countColor (kAccent) > 20; });
	}
	bool waitChange (const Image& before, const CRect& area)
	{
		return runUntil ([&] { return shot ().countDifferences (before, area) > 0; });
	}
	void portEvent (uint32_t port, float value) { descriptor->port_event (handle, port, sizeof value, 0, &value); }

	UiHost host;
	LV2UI_Resize resizeFeature {};
	LV2UI_Touch touchFeature {};
	LV2UI_Handle handle {nullptr};
	LV2UI_Widget widget {nullptr};
	const LV2UI_Idle_Interface* idle {nullptr};
};

} // namespace

//------------------------------------------------------------------------
TEST (LV2UiDescription, LilvFindsAnX11UiAndAGtk3UiInTheBundleThatAskForTheMetersAndLamps)
{
	kvtest::Lv2World world;
	ASSERT_NE (world.plugin (), nullptr);
	LilvUIs* uis = lilv_plugin_get_uis (world.plugin ());
	ASSERT_NE (uis, nullptr);
	EXPECT_EQ (lilv_uis_size (uis), 2u);
	// Hosts take the first that they support: a GTK 3 host its own toolkit's before a wrapper.
	EXPECT_TRUE (lilv_ui_is_a (lilv_uis_get (uis, lilv_uis_begin (uis)), world.uri (LV2_UI__Gtk3UI)));
	LilvWorld* w = world.world ();
	struct Case
	{
		const char* uri;
		const char* type;
		const char* binary;
		std::vector<std::string> required;
		std::vector<std::string> extensionData;
	};
	// The X11 UI lives in the host's window and draws in its idle calls; the GTK 3 one is a
	// widget that GTK's main loop drives.
	const Case cases[] = {
	    {kUiUri, LV2_UI__X11UI, "KV_Tarvic_ui.so", {LV2_UI__idleInterface, LV2_UI__parent}, {LV2_UI__idleInterface}},
	    {KV_LV2_URI "#gtk3-ui", LV2_UI__Gtk3UI, "KV_Tarvic_gtk3ui.so", {}, {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.uri);
		const LilvUI* ui = lilv_uis_get_by_uri (uis, world.uri (c.uri));
		ASSERT_NE (ui, nullptr);
		EXPECT_TRUE (lilv_ui_is_a (ui, world.uri (c.type)));
		char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
		EXPECT_EQ (std::filesystem::path (binary), std::filesystem::path (kvtest::lv2BundlePath ()) / c.binary);
		lilv_free (binary);

		const LilvNode* uiNode = lilv_ui_get_uri (ui);
		auto objects = [&] (const char* predicate) {
			std::vector<std::string> found;
			LilvNodes* nodes = lilv_world_find_nodes (w, uiNode, world.uri (predicate), nullptr);
			LILV_FOREACH (nodes, i, nodes)
			found.push_back (lilv_node_as_string (lilv_nodes_get (nodes, i)));
			lilv_nodes_free (nodes);
			std::sort (found.begin (), found.end ());
			return found;
		};
		EXPECT_EQ (objects (LV2_CORE__requiredFeature), c.required);
		EXPECT_EQ (objects (LV2_CORE__optionalFeature), std::vector<std::string> {LV2_UI__touch});
		EXPECT_EQ (objects (LV2_CORE__extensionData), c.extensionData);

		// One float notification for each output parameter port, by symbol.
		std::vector<std::string> notified;
		LilvNodes* notes = lilv_world_find_nodes (w, uiNode, world.uri (LV2_UI__portNotification), nullptr);
		LILV_FOREACH (nodes, i, notes)
		{
			const LilvNode* note = lilv_nodes_get (notes, i);
			LilvNode* symbol = lilv_world_get (w, note, world.uri (LV2_CORE__symbol), nullptr);
			LilvNode* protocol = lilv_world_get (w, note, world.uri (LV2_UI__protocol), nullptr);
			LilvNode* plugin = lilv_world_get (w, note, world.uri (LV2_UI_PREFIX "plugin"), nullptr);
			ASSERT_TRUE (symbol && protocol && plugin);
			EXPECT_STREQ (lilv_node_as_uri (protocol), LV2_UI__floatProtocol);
			EXPECT_STREQ (lilv_node_as_uri (plugin), KV_LV2_URI);
			notified.push_back (lilv_node_as_string (symbol));
			lilv_node_free (symbol);
			lilv_node_free (protocol);
			lilv_node_free (plugin);
		}
		lilv_nodes_free (notes);
		std::sort (notified.begin (), notified.end ());
		EXPECT_EQ (notified, (std::vector<std::string> {"above", "over_in", "over_out", "vu_in", "vu_out"}));
	}
	lilv_uis_free (uis);
}

TEST_F (LV2UiFixture, TheDescriptorNamesTheUiAndInstantiateRefusesWhatItCannotServe)
{
	EXPECT_STREQ (descriptor->URI, kUiUri);
	std::string error;
	ASSERT_NE (kvtest::lv2UiDescriptor ("KV_Tarvic_ui.so", error), nullptr);
	EXPECT_EQ (descriptor->extension_data (LV2_UI__showInterface), nullptr);
	EXPECT_EQ (descriptor->extension_data ("http://example.org/none"), nullptr);

	// Another plug-in's URI, or no parent window: no UI (and no window left behind).
	const xcb_window_t parent = display->createWindow (0, 0, 100, 100, kHostColor);
	const LV2_Feature parentF {LV2_UI__parent, reinterpret_cast<void*> (static_cast<uintptr_t> (parent))};
	const LV2_Feature* withParent[] = {&parentF, nullptr};
	const LV2_Feature* none[] = {nullptr};
	LV2UI_Widget w = nullptr;
	const std::string bundle = kvtest::lv2BundlePath () + "/";
	EXPECT_EQ (descriptor->instantiate (descriptor, "http://example.org/other", bundle.c_str (), &UiHost::write, recorder (),
	                                    &w, withParent),
	           nullptr);
	EXPECT_EQ (descriptor->instantiate (descriptor, KV_LV2_URI, bundle.c_str (), &UiHost::write, recorder (), &w, none),
	           nullptr);
	display->sync ();
	EXPECT_TRUE (display->children (parent).empty ());
	display->destroyWindow (parent);
}

TEST_F (LV2UiFixture, OpensAtTheLayoutSizeDrawnLikeTheEditorOnTheHostsIdleCallsAndClosesCleanly)
{
	const size_t threadsBefore = threadCount ();
	ASSERT_TRUE (openUi (0, 0));
	ASSERT_FALSE (host.resizes.empty ()) << "the UI asks for its size";
	EXPECT_EQ (host.resizes.front (), std::make_pair (static_cast<int> (layout.size.x), static_cast<int> (layout.size.y)))
	    << "the layout's size at 100 %";
	const auto children = display->children (host.parent);
	ASSERT_EQ (children.size (), 1u) << "one child window in the host's window";
	EXPECT_EQ (reinterpret_cast<uintptr_t> (widget), children[0]) << "the widget is that window";

	ASSERT_TRUE (waitDrawn ());
	EXPECT_EQ (threadCount (), threadsBefore) << "everything runs in the host's idle calls";
	const Image image = settled ();
	EXPECT_EQ (image.countColor (kHostColor), 0) << "the UI covers the host's window";

	// The same editor, drawn in this process from the VST 3 bundle's resources.
	ASSERT_NO_FATAL_FAILURE (openReference (0, static_cast<int> (layout.size.y) + 10));
	ASSERT_TRUE (runUntil ([&] { return referenceShot ().countColor (kAccent) > 20; }));
	const Image expected = settled ([&] { return referenceShot (); });
	ASSERT_EQ (expected.width, image.width);
	ASSERT_EQ (expected.height, image.height);
	EXPECT_EQ (image.countDifferences (expected, CRect (0, 0, image.width, image.height)), 0)
	    << "drawn like the editor";
	EXPECT_TRUE (image.savePng (std::string (KV_ARTIFACTS_DIR) + "/lv2_ui.png"));

	descriptor->cleanup (handle);
	handle = nullptr;
	display->sync ();
	EXPECT_TRUE (display->children (host.parent).empty ()) << "the UI's window goes with cleanup";
	closeUi ();
	EXPECT_EQ (threadCount (), threadsBefore);
	EXPECT_TRUE (strayWindows ().empty ()) << "no window left behind";
}

TEST_F (LV2UiFixture, DragsAndClicksWritePlainValuesToThePortsInsideTouchGestures)
{
	ASSERT_TRUE (openUi ());
	ASSERT_TRUE (waitDrawn ());
	struct Case
	{
		ParamID id;
		float low;
		float high;
	};
	// Up turns a knob up: Gain from 0 dB, Release from 500 ms, Peak Ceiling from -6 dB.
	for (const Case& c : {Case {kGainId, 0.f, 20.f}, Case {kReleaseId, 500.f, 5000.f}, Case {kPeakCeilingId, -6.f, 0.f}})
	{
		host.clear ();
		const CRect knob = layout.find (static_cast<int> (c.id), "CKnob");
		ASSERT_FALSE (knob.isEmpty ()) << c.id;
		drag (knob.getCenter (), {CPoint (0, -10), CPoint (0, -20), CPoint (0, -40)});
		const auto values = host.writesTo (c.id);
		ASSERT_GE (values.size (), 3u) << c.id;
		EXPECT_EQ (values.size (), host.writes.size ()) << "no other port";
		float last = c.low;
		for (float v : values)
		{
			EXPECT_GT (v, last) << c.id << ": plain values, rising";
			EXPECT_LE (v, c.high) << c.id;
			last = v;
		}
		EXPECT_EQ (host.touches, (std::vector<std::pair<uint32_t, bool>> {{c.id, true}, {c.id, false}})) << c.id;
	}
	// Linear: 40 pixels of 200 are a fifth of the range, 12 dB for the ceiling.
	EXPECT_NEAR (host.writesTo (kPeakCeilingId).back (), -6.f + 0.2f * 12.f, 1e-3);

	// The buttons switch their toggles on and off, each click a gesture.
	for (ParamID id : {kSoftKneeId, kLookAheadId, kBypassId})
	{
		const CRect button = layout.find (static_cast<int> (id), "COnOffButton");
		ASSERT_FALSE (button.isEmpty ()) << id;
		for (float expected : {1.f, 0.f})
		{
			host.clear ();
			click (button.getCenter ());
			EXPECT_EQ (host.writesTo (id), std::vector<float> {expected}) << id;
			EXPECT_EQ (host.touches, (std::vector<std::pair<uint32_t, bool>> {{id, true}, {id, false}})) << id;
		}
	}
	// TRUE PEAK is parameter 11 on port 16 (port 11 is the latency): its clicks go there.
	{
		const CRect button = layout.find (static_cast<int> (kTruePeakId), "COnOffButton");
		ASSERT_FALSE (button.isEmpty ());
		const uint32_t port = kv::lv2::kTruePeakPort;
		for (float expected : {1.f, 0.f})
		{
			host.clear ();
			click (button.getCenter ());
			EXPECT_EQ (host.writesTo (port), std::vector<float> {expected});
			EXPECT_EQ (host.writes.size (), 1u) << "no other port, the latency's least";
			EXPECT_EQ (host.touches, (std::vector<std::pair<uint32_t, bool>> {{port, true}, {port, false}}));
		}
	}
	EXPECT_EQ (host.badWrites, 0);

	// A host without touch gets the same values.
	closeUi ();
	ASSERT_TRUE (openUi (0, 0, false));
	ASSERT_TRUE (waitDrawn ());
	host.clear ();
	click (layout.find (kSoftKneeId, "COnOffButton").getCenter ());
	EXPECT_EQ (host.writesTo (kSoftKneeId), std::vector<float> {1.f});
	EXPECT_TRUE (host.touches.empty ());
}

TEST_F (LV2UiFixture, PortEventsMoveMetersLampsAndControlsWithoutWritingBack)
{
	ASSERT_TRUE (openUi ());
	ASSERT_TRUE (waitDrawn ());
	const CRect meter = layout.find (kVuInId, "CVuMeter");
	const CRect lamp = layout.find (kOverInId, "CLamp");
	const CRect knob = layout.find (kGainId, "CKnob");
	ASSERT_FALSE (meter.isEmpty () || lamp.isEmpty () || knob.isEmpty ());
	const Image before = settled ();
	host.clear ();

	portEvent (kVuInId, 0.9f);
	ASSERT_TRUE (waitChange (before, meter)) << "the input meter moves";
	EXPECT_GT (settled ().countDifferences (before, meter), 100);

	Image now = settled ();
	portEvent (kOverInId, 1.f);
	ASSERT_TRUE (waitChange (now, lamp)) << "the over lamp lights";

	now = settled ();
	portEvent (kGainId, 20.f); // dB, the top of the range
	ASSERT_TRUE (waitChange (now, knob)) << "the knob follows the host's value";

	// Port 16 is True Peak: its value moves the TRUE PEAK switch, and port 11 (the latency)
	// does not.
	const CRect truePeak = layout.find (static_cast<int> (kTruePeakId), "COnOffButton");
	ASSERT_FALSE (truePeak.isEmpty ());
	now = settled ();
	portEvent (kv::lv2::kLatencyPort, 1.f);
	runFor (200ms);
	EXPECT_EQ (settled ().countDifferences (now, truePeak), 0) << "the latency is no switch";
	portEvent (kv::lv2::kTruePeakPort, 1.f);
	ASSERT_TRUE (waitChange (now, truePeak)) << "the switch follows port 16";
	now = settled ();
	portEvent (kv::lv2::kTruePeakPort, 0.f);
	ASSERT_TRUE (waitChange (now, truePeak)) << "and back";

	// What the UI takes no value from changes nothing: other protocols, sizes, ports, NaN.
	now = settled ();
	const float nan = std::nanf ("");
	descriptor->port_event (handle, kGainId, sizeof nan, 0, &nan);
	const double wide = -20.;
	descriptor->port_event (handle, kGainId, sizeof wide, 0, &wide);
	const float one = 1.f;
	descriptor->port_event (handle, kGainId, sizeof one, 1, &one);
	for (uint32_t port = kv::lv2::kLatencyPort; port < kv::lv2::kNumPorts + 2; ++port)
		if (port != kv::lv2::kTruePeakPort)
			descriptor->port_event (handle, port, sizeof one, 0, &one);
	runFor (200ms);
	EXPECT_EQ (settled ().countDifferences (now, CRect (0, 0, host.width, host.height)), 0);

	EXPECT_TRUE (host.writes.empty ()) << "values from the host are not sent back";
	EXPECT_TRUE (host.touches.empty ());
}

TEST_F (LV2UiFixture, TheMenuResetsAControlAndEachZoomAsksTheHostForItsSize)
{
	ASSERT_TRUE (openUi ());
	ASSERT_TRUE (waitDrawn ());

	// Reset to default: the default's plain value, as one gesture.
	portEvent (kPeakCeilingId, -1.f);
	runFor (100ms);
	host.clear ();
	const CPoint knob = layout.find (kPeakCeilingId, "CKnob").getCenter ();
	ASSERT_TRUE (chooseFromMenu (knob, 1., {false}, 0));
	EXPECT_EQ (host.writesTo (kPeakCeilingId), std::vector<float> {-6.f});
	EXPECT_EQ (host.touches, (std::vector<std::pair<uint32_t, bool>> {{kPeakCeilingId, true}, {kPeakCeilingId, false}}));

	// On the empty panel the menu holds the zoom sizes only: 50, 75, 100, 125, 150, 200 %.
	const double zooms[] = {0.5, 0.75, 1., 1.25, 1.5, 2.};
	const std::vector<bool> separators (6, false);
	double shown = 1.;
	host.clear ();
	for (size_t index : {4u, 0u, 5u, 2u})
	{
		host.resizes.clear ();
		ASSERT_TRUE (chooseFromMenu (kEmptyPanel, shown, separators, index)) << zooms[index];
		shown = zooms[index];
		ASSERT_EQ (host.resizes.size (), 1u) << shown;
		EXPECT_EQ (host.resizes[0], std::make_pair (static_cast<int> (std::lround (layout.size.x * shown)),
		                                            static_cast<int> (std::lround (layout.size.y * shown))))
		    << shown;
		ASSERT_TRUE (runUntil ([&] {
			const Image image = shot ();
			return image.countColor (kHostColor) == 0 && image.countColor (kAccent, 8) > 20;
		})) << "the UI fills the host's window at "
		    << shown;
	}
	EXPECT_TRUE (host.writes.empty ()) << "zooming is no edit";
}

TEST_F (LV2UiFixture, AHostThatSizesItsWindowItselfGetsTheLayoutZoomedToFillIt)
{
	// Hosts that wrap X11 UIs in a toolkit lay out the UI's window themselves: the UI follows
	// the size of the window that holds it, as the editor follows a VST 3 host's.
	ASSERT_TRUE (openUi ());
	ASSERT_TRUE (waitDrawn ());
	const int normalAccent = settled ().countColor (kAccent, 8);
	for (double zoom : {1.5, 0.75, 1.})
	{
		host.width = static_cast<int> (std::lround (layout.size.x * zoom));
		host.height = static_cast<int> (std::lround (layout.size.y * zoom));
		display->resize (host.parent, host.width, host.height);
		ASSERT_TRUE (runUntil ([&] {
			const Image image = shot ();
			return image.countColor (kHostColor) == 0 &&
			       std::abs (image.countColor (kAccent, 8) - normalAccent * zoom * zoom) < normalAccent * zoom * zoom / 4;
		})) << zoom;
	}
	EXPECT_TRUE (host.writes.empty ());
}

TEST_F (LV2UiFixture, InAHostWindowThatKeepsItsSizeASmallerZoomAsksTheTopLevelWindowToShrink)
{
	ASSERT_TRUE (openUi ());
	ASSERT_TRUE (waitDrawn ());
	const Image normal = settled ();
	const int normalAccent = normal.countColor (kAccent, 8);
	host.growOnly = true;
	const std::vector<bool> separators (6, false);
	ASSERT_TRUE (chooseFromMenu (kEmptyPanel, 1., separators, 4)); // 150 %
	ASSERT_TRUE (runUntil ([&] { return shot ().countColor (kAccent, 8) > normalAccent * 2; }));
	ASSERT_TRUE (chooseFromMenu (kEmptyPanel, 1.5, separators, 2)); // 100 %
	EXPECT_EQ (host.resizes.back (), std::make_pair (static_cast<int> (layout.size.x), static_cast<int> (layout.size.y)));
	// The host keeps its window: the UI shows the zoom in its corner and asks the top-level
	// window (here the host's window itself) to shrink, as a user dragging its corner would.
	EXPECT_TRUE (runUntil ([&] {
		const CRect now = display->geometry (host.parent);
		return now.getWidth () == layout.size.x && now.getHeight () == layout.size.y;
	})) << "the window shrinks to the size asked";
	host.width = static_cast<int> (layout.size.x);
	host.height = static_cast<int> (layout.size.y);
	EXPECT_TRUE (runUntil ([&] { return shot ().countDifferences (normal, CRect (0, 0, host.width, host.height)) == 0; }))
	    << "the picture at 100 % again, nothing stale";
}

TEST_F (LV2UiFixture, TheAboutPanelNamesTheLV2Format)
{
	ASSERT_TRUE (openUi ());
	ASSERT_TRUE (waitDrawn ());
	ASSERT_NO_FATAL_FAILURE (openReference (0, static_cast<int> (layout.size.y) + 10));
	ASSERT_TRUE (runUntil ([&] { return referenceShot ().countColor (kAccent) > 20; }));
	const Image before = settled ();

	click (layout.aboutButton.getCenter ());
	ASSERT_TRUE (waitChange (before, layout.aboutLabel)) << "the text is drawn";
	const Image shown = settled ();
	EXPECT_TRUE (host.writes.empty ()) << "the about button is no parameter";

	// The reference editor, with the about text of the LV2 format, shows the same text.
	display->moveTo (static_cast<int> (layout.aboutButton.getCenter ().x),
	                 static_cast<int> (layout.size.y + 10 + layout.aboutButton.getCenter ().y));
	runFor (30ms);
	display->press ();
	display->release ();
	ASSERT_EQ (reference->getAboutControllers ().size (), 1u);
	auto* about = reference->getAboutControllers ()[0];
	ASSERT_TRUE (runUntil ([&] { return about->getAboutLabel ()->getText ().getString () == kAboutText; }))
	    << about->getAboutLabel ()->getText ().getString ();
	const Image expected = settled ([&] { return referenceShot (); });
	EXPECT_EQ (shown.countDifferences (expected, layout.aboutLabel), 0) << "\"" << kAboutText << "\"";

	click (layout.aboutButton.getCenter ());
	ASSERT_TRUE (waitChange (shown, layout.aboutLabel));
	EXPECT_EQ (settled ().countDifferences (before, CRect (0, 0, host.width, host.height)), 0) << "emptied again";
}
