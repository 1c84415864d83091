// Getting the frame's kept picture onto its window: only the rectangles asked for reach the
// X server, and pixels that only move (a scrolling view) are moved by the server itself.
#pragma once

#include "../../crect.h"

#include <cairo.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace VSTGUI {
namespace X11 {

class WindowPixels
{
public:
	/** For a window of width x height pixels with this visual and depth. */
	WindowPixels (xcb_connection_t* connection, xcb_window_t window, xcb_visualtype_t* visual,
	              uint8_t depth, int32_t width, int32_t height);
	~WindowPixels () noexcept;
	WindowPixels (const WindowPixels&) = delete;
	WindowPixels& operator= (const WindowPixels&) = delete;

	bool ok () const { return surface != nullptr; }
	/** The window's pixels are the picture's own format (32-bit xRGB in the server's byte
	    order), so rectangles go as they are: PutImage, nothing else. */
	bool isDirect () const { return direct; }

	/** Sends rectangles (device pixels) of a picture of the window's size. */
	void send (cairo_surface_t* picture, const std::vector<CRect>& rects);
	/** Moves pixels inside the window by (dx, dy), where the server can do it: pixels that
	    it cannot copy (covered parts of the window) come back as GraphicsExpose events. */
	bool move (const CRect& source, int32_t dx, int32_t dy);
	/** cairo's state for the connection, which the connection's owner finishes. */
	cairo_device_t* cairoDevice () const { return surface ? cairo_surface_get_device (surface) : nullptr; }

private:
	void putImage (cairo_surface_t* picture, const CRect& r);

	xcb_connection_t* connection;
	xcb_window_t window;
	uint8_t depth;
	xcb_gcontext_t gc {0};
	bool direct {false};
	/** The window as cairo sees it: with any other visual, cairo converts while it copies. */
	cairo_surface_t* surface {nullptr};
	std::vector<uint8_t> rows; // one request's pixels
};

} // namespace X11
} // namespace VSTGUI
