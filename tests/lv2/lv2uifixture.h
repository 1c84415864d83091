// What the tests of the bundle's UI modules share: Xvfb for the program, the module loaded as
// hosts load it, the values and touches the UI sends the host, the host's loop driving mouse
// and menus, and the editor drawn in this process from the plug-in's controller (the VST 3
// bundle's resources) for the UI's picture to be held against.
#pragma once

#include "layout.h"
#include "plugframe.h"
#include "x11support.h"

#include "plugcontroller.h"

#include <gtest/gtest.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

/** An X server for the whole program; the fixtures fail when it did not start. */
struct XvfbEnvironment : testing::Environment
{
	void SetUp () override { ok = server.start (error); }
	void TearDown () override { server.stop (); }
	static inline KVTest::XvfbServer server;
	static inline bool ok {false};
	static inline std::string error;
};

/** The descriptor of a UI module of the bundle, loaded once for the program as hosts keep it. */
const LV2UI_Descriptor* lv2UiDescriptor (const std::string& binary, std::string& error);

/** What the host records of write_function and ui:touch. */
struct PortRecorder
{
	struct Write
	{
		uint32_t port;
		float value;
	};
	std::vector<Write> writes;
	std::vector<std::pair<uint32_t, bool>> touches;
	int badWrites {0};

	/** write_function, with a PortRecorder as the controller. */
	static void write (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer);
	/** ui:touch, with a PortRecorder as the handle. */
	static void touch (LV2UI_Feature_Handle h, uint32_t port, bool grabbed);
	void clear ();
	/** The plain values written to a port, in order. */
	std::vector<float> writesTo (uint32_t port) const;
};

/** A UI module in the test's X server, driven by the host loop of the fixture above it. */
class Lv2UiTest : public testing::Test
{
protected:
	using EditorLayout = KVTest::EditorLayout;
	using Image = KVTest::Image;
	using CPoint = VSTGUI::CPoint;
	using CRect = VSTGUI::CRect;

	static constexpr uint32_t kAccent = 0x35c2d6;    // the knobs' value arc in plug.uidesc
	static constexpr uint32_t kHostColor = 0xff00ff; // the host's window where the UI does not cover it
	static inline const CPoint kEmptyPanel {90., 225.}; // between the input meter and the Soft Knee button

	/** Opens the display, loads the module (a file of the bundle) and reads the layout. */
	void open (const std::string& binary);

	/** One round of the host's loop, which the UI and the reference editor run in. */
	virtual void pump () = 0;
	/** The UI's picture as it is on the screen. */
	virtual Image shot () = 0;
	/** The UI's top-left corner on the screen. */
	virtual CPoint origin () const = 0;

	void runFor (std::chrono::milliseconds duration);
	bool runUntil (const std::function<bool ()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds (10));
	/** Runs the loop until the picture has stayed the same for a few redraw periods. */
	Image settled (const std::function<Image ()>& take);
	Image settled ()
	{
		return settled ([&] { return shot (); });
	}

	void moveTo (CPoint p);
	void click (CPoint p, int button = 1);
	void drag (CPoint from, std::initializer_list<CPoint> offsets);
	/** The menu window that the UI opened on the root, or 0. */
	xcb_window_t popupWindow (const std::vector<xcb_window_t>& before);
	/** Right-clicks at 'at' (layout coordinates at the zoom shown) and chooses the index-th row
	    of the UI's own menu, whose rows before it have these separators; false without a menu. */
	bool chooseFromMenu (CPoint at, double zoom, const std::vector<bool>& separators, size_t index);

	/** The editor of the plug-in's controller in this process, in a window of its own. */
	void openReference (int x, int y);
	void closeReference ();
	Image referenceShot ();
	/** The top-level windows besides the reference editor's: what a UI left behind. */
	std::vector<xcb_window_t> strayWindows ();

	std::unique_ptr<KVTest::X11Display> display;
	const LV2UI_Descriptor* descriptor {nullptr};
	EditorLayout layout;

	Steinberg::IPtr<KVTest::TestPlugFrame> frame {Steinberg::owned (new KVTest::TestPlugFrame)};
	Steinberg::IPtr<Steinberg::Vst::PlugController> reference;
	Steinberg::IPtr<Steinberg::IPlugView> referenceView;
	xcb_window_t referenceWindow {0};
};

} // namespace kvtest
