/*
 * Runs a private X server for the editor tests and works with it the way a user and a window
 * manager would. XvfbServer::start launches Xvfb, reads its display number from a pipe and sets
 * DISPLAY, so an X11Display made after it connects to that server through xcb. X11Display makes,
 * resizes and destroys windows, copies their pixels into an Image, and fakes pointer and key input
 * through the XTEST extension. Almost every method that sends requests ends in sync, so the server
 * has handled them before the method returns. takeEvents sorts the key presses and size changes
 * that the watch methods ask for into two queues, and the take methods empty those queues.
 */
#include "x11support.h"

#include <cairo.h>
#include <xcb/xtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace KVTest {

namespace {
// xcb replies are allocated with malloc and must be freed with free.
struct FreeDeleter
{
	void operator() (void* p) const { std::free (p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;
} // namespace

//------------------------------------------------------------------------
bool XvfbServer::start (std::string& error, const std::vector<std::string>& extraArguments)
{
	// Xvfb writes its display number into the write end, which is passed to it through -displayfd.
	int fds[2];
	if (::pipe (fds) != 0)
	{
		error = "pipe failed";
		return false;
	}
	// mkstemp fills in the XXXXXX and opens the file. If it fails, logPath is empty and the
	// server's output is not redirected.
	char logTemplate[] = "/tmp/kv-xvfb-XXXXXX";
	const int logFd = ::mkstemp (logTemplate);
	logPath = logFd >= 0 ? logTemplate : "";

	// The command line is made before the fork: the child only calls what is safe there.
	const std::string fd = std::to_string (fds[1]);
	// A 2560x1600 screen at 24-bit depth, reachable only locally. -noreset keeps the server alive
	// when its last client disconnects.
	std::vector<const char*> args {"Xvfb", "-displayfd", fd.data (), "-screen", "0", "2560x1600x24",
	                               "-nolisten", "tcp", "-noreset"};
	for (auto& a : extraArguments)
		args.push_back (a.data ());
	args.push_back (nullptr);

	pid = ::fork ();
	// In the child: drop the read end, send stdout and stderr to the log, then exec. Exit code 127
	// means the exec failed.
	if (pid == 0)
	{
		::close (fds[0]);
		if (logFd >= 0)
		{
			::dup2 (logFd, 1);
			::dup2 (logFd, 2);
		}
		::execvp ("Xvfb", const_cast<char* const*> (args.data ()));
		::_exit (127);
	}
	::close (fds[1]);
	// With the parent's copies of the write end and the log file closed, a read on the pipe ends
	// once the child exits without writing.
	if (logFd >= 0)
		::close (logFd);
	if (pid < 0)
	{
		::close (fds[0]);
		error = "fork failed";
		return false;
	}

	// The server writes its display number once it accepts connections.
	std::string number;
	// Reads one byte at a time until a newline, within 20 seconds in all. Each poll waits only for
	// the time that is left.
	const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (20);
	while (number.empty () || number.back () != '\n')
	{
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (
		    deadline - std::chrono::steady_clock::now ());
		pollfd p {fds[0], POLLIN, 0};
		// The loop ends on timeout, on a poll error or on end of file.
		if (left.count () <= 0 || ::poll (&p, 1, static_cast<int> (left.count ())) <= 0)
			break;
		char c;
		if (::read (fds[0], &c, 1) != 1)
			break;
		number += c;
	}
	::close (fds[0]);
	// Without a full line, the log's contents go into error and stop kills and reaps the child.
	if (number.empty () || number.back () != '\n')
	{
		std::ifstream log (logPath);
		std::stringstream s;
		s << log.rdbuf ();
		error = "Xvfb did not start (is the package xvfb installed?): " + s.str ();
		stop ();
		return false;
	}
	// For example, "1\n" gives 1 and sets DISPLAY to ":1".
	displayNumber = std::atoi (number.data ());
	::setenv ("DISPLAY", (":" + std::to_string (displayNumber)).data (), 1);
	return true;
}

void XvfbServer::stop ()
{
	// SIGTERM first, then up to 100 checks 50 ms apart (about 5 s). A server still running after
	// that gets SIGKILL and a blocking wait.
	if (pid > 0)
	{
		::kill (pid, SIGTERM);
		int status = 0;
		for (int i = 0; i < 100 && ::waitpid (pid, &status, WNOHANG) == 0; ++i)
			::usleep (50000);
		if (::waitpid (pid, &status, WNOHANG) == 0)
		{
			::kill (pid, SIGKILL);
			::waitpid (pid, &status, 0);
		}
	}
	// With pid at -1, a second stop leaves the process alone and only clears the log path.
	pid = -1;
	if (!logPath.empty ())
		::unlink (logPath.data ());
	logPath.clear ();
}

//------------------------------------------------------------------------
bool Image::savePng (const std::string& path) const
{
	// An empty image writes nothing and returns false.
	if (empty ())
		return false;
	std::error_code ec;
	// Errors are ignored here. A folder that cannot be made shows up as a failed write below.
	std::filesystem::create_directories (std::filesystem::path (path).parent_path (), ec);
	// RGB24 keeps 4 bytes per pixel with the top byte unused, which matches the 0xRRGGBB values in
	// pixels. Rows are copied one at a time because cairo's stride can exceed width × 4. flush
	// before writing to the data and mark_dirty afterwards are what cairo requires.
	cairo_surface_t* s = cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height);
	cairo_surface_flush (s);
	auto* data = cairo_image_surface_get_data (s);
	const int stride = cairo_image_surface_get_stride (s);
	for (int y = 0; y < height; ++y)
		std::memcpy (data + static_cast<size_t> (y) * stride, &pixels[static_cast<size_t> (y) * width],
		             static_cast<size_t> (width) * 4);
	cairo_surface_mark_dirty (s);
	const bool ok = cairo_surface_write_to_png (s, path.data ()) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy (s);
	return ok;
}

//------------------------------------------------------------------------
X11Display::X11Display ()
{
	// A null name connects to the server named by DISPLAY and fills in that screen's number.
	int screenNumber = 0;
	connection = xcb_connect (nullptr, &screenNumber);
	if (xcb_connection_has_error (connection))
	{
		// On a failed connection, connection stays null.
		xcb_disconnect (connection);
		connection = nullptr;
		return;
	}
	// Steps through the screens up to the one that DISPLAY names.
	auto it = xcb_setup_roots_iterator (xcb_get_setup (connection));
	for (int i = 0; i < screenNumber && it.rem; ++i)
		xcb_screen_next (&it);
	screen = it.data;
}

X11Display::~X11Display ()
{
	if (keySymbols)
		xcb_key_symbols_free (keySymbols);
	if (connection)
		xcb_disconnect (connection);
}

xcb_window_t X11Display::createWindow (int x, int y, int width, int height, uint32_t background)
{
	const xcb_window_t w = xcb_generate_id (connection);
	// The test server's screen is TrueColor at 24 bits: a pixel value is its colour.
	const uint32_t values[] = {background, 1};
	xcb_create_window (connection, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t> (x),
	                   static_cast<int16_t> (y), static_cast<uint16_t> (width),
	                   static_cast<uint16_t> (height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
	                   screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
	xcb_map_window (connection, w);
	// After sync the window exists and is mapped before its id is returned.
	sync ();
	return w;
}

xcb_window_t X11Display::createChildWindow (xcb_window_t parent, int x, int y, int width, int height,
                                            uint32_t background)
{
	const xcb_window_t w = xcb_generate_id (connection);
	const uint32_t values[] = {background};
	xcb_create_window (connection, XCB_COPY_FROM_PARENT, w, parent, static_cast<int16_t> (x),
	                   static_cast<int16_t> (y), static_cast<uint16_t> (width),
	                   static_cast<uint16_t> (height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
	                   screen->root_visual, XCB_CW_BACK_PIXEL, values);
	xcb_map_window (connection, w);
	sync ();
	return w;
}

void X11Display::destroyWindow (xcb_window_t window)
{
	xcb_destroy_window (connection, window);
	sync ();
}

void X11Display::resize (xcb_window_t window, int width, int height)
{
	// Width then height, matching the mask's bit order.
	const uint32_t values[] = {static_cast<uint32_t> (width), static_cast<uint32_t> (height)};
	xcb_configure_window (connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
	sync ();
}

std::vector<xcb_window_t> X11Display::topLevels ()
{
	std::vector<xcb_window_t> mapped;
	// Only the root's children that are viewable are returned.
	for (xcb_window_t w : children (screen->root))
	{
		Reply<xcb_get_window_attributes_reply_t> a (
		    xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, w), nullptr));
		if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
			mapped.push_back (w);
	}
	return mapped;
}

std::vector<xcb_window_t> X11Display::children (xcb_window_t window)
{
	Reply<xcb_query_tree_reply_t> tree (
	    xcb_query_tree_reply (connection, xcb_query_tree (connection, window), nullptr));
	// A failed query gives an empty list.
	if (!tree)
		return {};
	auto* c = xcb_query_tree_children (tree.get ());
	return std::vector<xcb_window_t> (c, c + xcb_query_tree_children_length (tree.get ()));
}

VSTGUI::CRect X11Display::geometry (xcb_window_t window)
{
	Reply<xcb_get_geometry_reply_t> g (
	    xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr));
	if (!g)
		return {};
	// The geometry is relative to the window's parent.
	return VSTGUI::CRect (g->x, g->y, g->x + g->width, g->y + g->height);
}

Image X11Display::screenshot (xcb_window_t window, int width, int height)
{
	Image image;
	// The whole window is read as a Z pixmap with every plane.
	Reply<xcb_get_image_reply_t> reply (xcb_get_image_reply (
	    connection,
	    xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<uint16_t> (width),
	                   static_cast<uint16_t> (height), ~0u),
	    nullptr));
	if (!reply)
		return image;
	const auto length = xcb_get_image_data_length (reply.get ());
	// A reply shorter than 4 bytes per pixel gives an empty image.
	if (length < width * height * 4)
		return image;
	const uint8_t* data = xcb_get_image_data (reply.get ());
	// The row length comes from the data: for example, 40000 bytes for 100 rows give a stride of
	// 400.
	const int stride = length / height;
	image.width = width;
	image.height = height;
	image.pixels.resize (static_cast<size_t> (width) * height);
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			const uint8_t* p = data + static_cast<size_t> (y) * stride + x * 4;
			// Bytes 2, 1 and 0 of each 4-byte pixel become red, green and blue in a 0xRRGGBB
			// value.
			image.pixels[static_cast<size_t> (y) * width + x] = (p[2] << 16) | (p[1] << 8) | p[0];
		}
	return image;
}

void X11Display::moveTo (int x, int y)
{
	// The motion is relative to the root window, so x and y are screen coordinates. press and
	// release then act wherever the pointer is.
	xcb_test_fake_input (connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
	                     static_cast<int16_t> (x), static_cast<int16_t> (y), 0);
	sync ();
}

void X11Display::press (int button)
{
	xcb_test_fake_input (connection, XCB_BUTTON_PRESS, static_cast<uint8_t> (button), XCB_CURRENT_TIME,
	                     XCB_NONE, 0, 0, 0);
	sync ();
}

void X11Display::release (int button)
{
	xcb_test_fake_input (connection, XCB_BUTTON_RELEASE, static_cast<uint8_t> (button),
	                     XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	sync ();
}

bool X11Display::typeKey (xcb_keysym_t keysym, bool shift)
{
	// The key symbols are loaded on first use and dropped again by setLayout.
	if (!keySymbols)
		keySymbols = xcb_key_symbols_alloc (connection);
	auto keycodeOf = [&] (xcb_keysym_t sym) -> xcb_keycode_t {
		std::unique_ptr<xcb_keycode_t, FreeDeleter> codes (xcb_key_symbols_get_keycode (keySymbols, sym));
		// Takes the first keycode for the symbol, or XCB_NO_SYMBOL when none maps to it.
		return codes ? codes.get ()[0] : XCB_NO_SYMBOL;
	};
	const xcb_keycode_t key = keycodeOf (keysym);
	const xcb_keycode_t shiftKey = keycodeOf (0xffe1); // Shift_L
	// Returns false before sending any input, so no key is left pressed.
	if (key == XCB_NO_SYMBOL || (shift && shiftKey == XCB_NO_SYMBOL))
		return false;
	auto fake = [&] (uint8_t type, xcb_keycode_t code) {
		xcb_test_fake_input (connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	};
	// Shift goes down before the key and comes up after it.
	if (shift)
		fake (XCB_KEY_PRESS, shiftKey);
	fake (XCB_KEY_PRESS, key);
	fake (XCB_KEY_RELEASE, key);
	if (shift)
		fake (XCB_KEY_RELEASE, shiftKey);
	sync ();
	return true;
}

void X11Display::typeKeycode (xcb_keycode_t keycode)
{
	xcb_test_fake_input (connection, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	xcb_test_fake_input (connection, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	sync ();
}

bool X11Display::setLayout (const std::string& layout)
{
	// On the test's own server (DISPLAY names it).
	const std::string command = "setxkbmap -layout " + layout + " >/dev/null 2>&1";
	// A non-zero exit returns false and keeps the current key symbols.
	if (std::system (command.data ()) != 0)
		return false;
	if (keySymbols)
		xcb_key_symbols_free (keySymbols);
	keySymbols = nullptr; // read anew for the new layout
	sync ();
	return true;
}

void X11Display::watchKeys (xcb_window_t window)
{
	// The mask replaces any earlier one this connection set on the window, and watchSize on the
	// same window replaces it in turn.
	const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
	xcb_change_window_attributes (connection, window, XCB_CW_EVENT_MASK, &mask);
	sync ();
}

void X11Display::takeEvents ()
{
	// sync first, so events caused by requests already sent have arrived.
	sync ();
	while (xcb_generic_event_t* event = xcb_poll_for_event (connection))
	{
		// The top bit marks events sent by another client. Masking it off counts those events too.
		if ((event->response_type & ~0x80) == XCB_KEY_PRESS)
			keyPresses.push_back (*reinterpret_cast<xcb_key_press_event_t*> (event));
		else if ((event->response_type & ~0x80) == XCB_CONFIGURE_NOTIFY)
			configured.push_back (reinterpret_cast<xcb_configure_notify_event_t*> (event)->window);
		// Each event is freed once it has been copied or skipped.
		std::free (event);
	}
}

std::vector<xcb_key_press_event_t> X11Display::takeKeyPresses ()
{
	takeEvents ();
	// exchange hands over the collected presses and leaves the queue empty.
	return std::exchange (keyPresses, {});
}

void X11Display::watchSize (xcb_window_t window)
{
	const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes (connection, window, XCB_CW_EVENT_MASK, &mask);
	sync ();
}

std::vector<xcb_window_t> X11Display::takeConfigured ()
{
	takeEvents ();
	return std::exchange (configured, {});
}

void X11Display::setFocus (xcb_window_t window)
{
	// If the window goes away, focus falls back to wherever the pointer is.
	xcb_set_input_focus (connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
	sync ();
}

void X11Display::sync ()
{
	// A request that has a reply is a full round trip, so the server has handled every earlier
	// request. The reply itself is thrown away.
	Reply<xcb_get_input_focus_reply_t> r (
	    xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
}

} // namespace KVTest
