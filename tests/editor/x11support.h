// A real X server for the editor tests: Xvfb started by the test program, the test's own
// connection for parent windows, screenshots and synthetic input (XTest).
#pragma once

#include "image.h"
#include "vstgui/lib/crect.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KVTest {

/** Starts Xvfb on a free display (chosen by the server itself) and points DISPLAY at it. */
class XvfbServer
{
public:
	XvfbServer () = default;
	~XvfbServer () { stop (); }
	bool start (std::string& error);
	void stop ();
	int display () const { return displayNumber; }

private:
	int pid {-1};
	int displayNumber {-1};
	std::string logPath;
};

class X11Display
{
public:
	X11Display ();
	~X11Display ();
	bool ok () const { return connection != nullptr; }

	/** A mapped top-level window without decorations at (x, y) on the root. */
	xcb_window_t createWindow (int x, int y, int width, int height);
	void destroyWindow (xcb_window_t window);
	std::vector<xcb_window_t> children (xcb_window_t window);
	VSTGUI::CRect geometry (xcb_window_t window);
	Image screenshot (xcb_window_t window, int width, int height);

	/** XTest: the pointer to (x, y) on the root, buttons down and up. */
	void moveTo (int x, int y);
	void press (int button = 1);
	void release (int button = 1);
	/** Waits until the server has handled everything sent so far. */
	void sync ();

private:
	xcb_connection_t* connection {nullptr};
	xcb_screen_t* screen {nullptr};
};

} // namespace KVTest
