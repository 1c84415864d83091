// A real X server for the editor tests: Xvfb started by the test program, the test's own
// connection for parent windows, screenshots and synthetic input (XTest).
#pragma once

#include "image.h"
#include "vstgui/lib/crect.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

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
	/** extraArguments go to the server's command line (e.g. "-extension", "MIT-SHM"). */
	bool start (std::string& error, const std::vector<std::string>& extraArguments = {});
	void stop ();
	int display () const { return displayNumber; }
	int processId () const { return pid; }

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

	/** A mapped top-level window without decorations at (x, y) on the root, filled with
	    the colour 0xRRGGBB where nothing covers it. */
	xcb_window_t createWindow (int x, int y, int width, int height, uint32_t background = 0);
	/** A mapped child window of parent at (x, y), filled with the colour 0xRRGGBB. */
	xcb_window_t createChildWindow (xcb_window_t parent, int x, int y, int width, int height,
	                                uint32_t background = 0);
	void destroyWindow (xcb_window_t window);
	/** The host grows or shrinks its window. */
	void resize (xcb_window_t window, int width, int height);
	std::vector<xcb_window_t> children (xcb_window_t window);
	/** The mapped windows right on the root (menus among them). */
	std::vector<xcb_window_t> topLevels ();
	VSTGUI::CRect geometry (xcb_window_t window);
	Image screenshot (xcb_window_t window, int width, int height);

	/** XTest: the pointer to (x, y) on the root, buttons down and up. */
	void moveTo (int x, int y);
	void press (int button = 1);
	void release (int button = 1);
	/** XTest: a key by its keysym (with Shift held when asked), pressed and released; false
	    when the keyboard has no key for it. */
	bool typeKey (xcb_keysym_t keysym, bool shift = false);
	/** XTest: the key with this keycode, pressed and released. */
	void typeKeycode (xcb_keycode_t keycode);
	/** The server's keyboard layout ("us", "de", ...) as setxkbmap sets it; false if it fails. */
	bool setLayout (const std::string& layout);
	/** Asks for the key presses that reach window (from the server or sent by a client). */
	void watchKeys (xcb_window_t window);
	/** The key presses that reached watched windows since the last call. */
	std::vector<xcb_key_press_event_t> takeKeyPresses ();
	/** Asks for the changes of window's size and place. */
	void watchSize (xcb_window_t window);
	/** The windows whose size or place changed since the last call (watched windows only). */
	std::vector<xcb_window_t> takeConfigured ();
	/** Gives the keyboard focus to window, as a host does to keep the keys for itself. */
	void setFocus (xcb_window_t window);
	/** Waits until the server has handled everything sent so far. */
	void sync ();

private:
	/** Keeps the events that the test looks at. */
	void takeEvents ();

	xcb_connection_t* connection {nullptr};
	xcb_screen_t* screen {nullptr};
	xcb_key_symbols_t* keySymbols {nullptr};
	std::vector<xcb_key_press_event_t> keyPresses;
	std::vector<xcb_window_t> configured;
};

} // namespace KVTest
