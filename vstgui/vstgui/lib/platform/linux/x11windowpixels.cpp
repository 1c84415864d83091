/*
 * Copies rectangles of a cairo image, the frame's kept picture, onto an X11 window. When the
 * window's visual and the server's pixmap format take cairo's RGB24 words byte for byte,
 * rectangles go out as PutImage requests through a graphics context, and moves within the window
 * use CopyArea. Otherwise a cairo XCB surface on the window does the copying and converting, and
 * moves are refused. The constructor decides which of the two paths holds for the object's whole
 * life.
 */
#include "x11windowpixels.h"

#include <cairo-xcb.h>

#include <algorithm>
#include <cstring>

namespace VSTGUI {
namespace X11 {

namespace {

constexpr size_t kPutImageHeader = 24; // bytes of a PutImage request before its pixels

/** Pixels of cairo's RGB24 images are 32-bit words 0x00RRGGBB in the machine's byte order. */
bool machineIsLittleEndian ()
{
	const uint32_t probe = 1;
	// The first byte in memory of the word 1 is 1 only on a little-endian machine.
	uint8_t first;
	std::memcpy (&first, &probe, 1);
	return first == 1;
}

/** The server takes those words as they are for this visual and depth. */
bool takesPictureAsItIs (xcb_connection_t* c, const xcb_visualtype_t* visual, uint8_t depth)
{
	// Only 24-bit TrueColor with red, green and blue in the low three bytes matches an xRGB word.
	if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || depth != 24 ||
	    visual->red_mask != 0xff0000u || visual->green_mask != 0xff00u || visual->blue_mask != 0xffu)
		return false;
	const xcb_setup_t* setup = xcb_get_setup (c);
	const bool serverLittleEndian = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
	// PutImage pixels are read in the server's image byte order, so it must be the machine's own.
	if (serverLittleEndian != machineIsLittleEndian ())
		return false;
	// The pixmap format for this depth must hold each pixel in 32 bits with rows padded to 32
	// bits, so a row of the picture is a row of the window. No format for the depth means no
	// direct path.
	for (auto f = xcb_setup_pixmap_formats_iterator (setup); f.rem; xcb_format_next (&f))
	{
		if (f.data->depth == depth)
			return f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
	}
	return false;
}

} // namespace

WindowPixels::WindowPixels (xcb_connection_t* connection, xcb_window_t window, xcb_visualtype_t* visual,
                            uint8_t depth, int32_t width, int32_t height)
: connection (connection), window (window), depth (depth)
{
	// The cairo surface is made in both cases; without it ok () is false and nothing is sent.
	surface = cairo_xcb_surface_create (connection, window, visual, width, height);
	if (cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS)
	{
		cairo_surface_destroy (surface);
		surface = nullptr;
		return;
	}
	if (takesPictureAsItIs (connection, visual, depth))
	{
		// A GC exists only on the direct path, and putImage and move both depend on it.
		gc = xcb_generate_id (connection);
		// Copies report what they could not copy (a covered part of the window).
		const uint32_t values[] = {1};
		xcb_create_gc (connection, gc, window, XCB_GC_GRAPHICS_EXPOSURES, values);
		direct = true;
	}
}

WindowPixels::~WindowPixels () noexcept
{
	if (gc)
		xcb_free_gc (connection, gc);
	if (surface)
	{
		cairo_surface_finish (surface);
		cairo_surface_destroy (surface);
	}
}

void WindowPixels::send (cairo_surface_t* picture, const std::vector<CRect>& rects)
{
	if (rects.empty ())
		return;
	// Pending cairo drawing must reach the image's memory before putImage reads it or cairo copies
	// it.
	cairo_surface_flush (picture);
	if (direct)
	{
		for (auto& r : rects)
			putImage (picture, r);
		return;
	}
	if (!surface)
		return;
	// The SOURCE operator replaces the window's pixels rather than blending over them. All
	// rectangles become one path and one fill.
	cairo_t* cr = cairo_create (surface);
	cairo_set_source_surface (cr, picture, 0., 0.);
	cairo_set_operator (cr, CAIRO_OPERATOR_SOURCE);
	for (auto& r : rects)
		cairo_rectangle (cr, r.left, r.top, r.getWidth (), r.getHeight ());
	cairo_fill (cr);
	cairo_destroy (cr);
	// Pushes the surface's queued requests out to the server.
	cairo_surface_flush (surface);
}

void WindowPixels::putImage (cairo_surface_t* picture, const CRect& r)
{
	const int32_t pictureWidth = cairo_image_surface_get_width (picture);
	const int32_t pictureHeight = cairo_image_surface_get_height (picture);
	// The rectangle is clamped to the picture, and the cast drops fractions, so an area partly
	// outside the picture sends only its inside part.
	const auto left = static_cast<int32_t> (std::max (0., r.left));
	const auto top = static_cast<int32_t> (std::max (0., r.top));
	const auto right = static_cast<int32_t> (std::min<double> (pictureWidth, r.right));
	const auto bottom = static_cast<int32_t> (std::min<double> (pictureHeight, r.bottom));
	if (right <= left || bottom <= top)
		return;
	const auto rowBytes = static_cast<size_t> (right - left) * 4;
	// The server's request limit counts 4-byte units. For example, a limit of 65535 units gives
	// 262140 bytes, less the header 262116; a 800-pixel-wide area has 3200-byte rows, so 81 rows
	// go per request. At least one row is always sent, even when a single row exceeds the limit.
	const size_t maxBytes = static_cast<size_t> (xcb_get_maximum_request_length (connection)) * 4;
	const auto rowsPerRequest = static_cast<int32_t> (
	    std::max<size_t> (1, (maxBytes > kPutImageHeader ? maxBytes - kPutImageHeader : 0) / rowBytes));
	const auto* data = cairo_image_surface_get_data (picture);
	const auto stride = static_cast<size_t> (cairo_image_surface_get_stride (picture));
	for (int32_t y = top; y < bottom; y += rowsPerRequest)
	{
		const int32_t n = std::min (rowsPerRequest, bottom - y);
		// Rows are gathered into one buffer because the picture's stride can differ from the
		// area's width and the area starts at left. The buffer is kept across calls to save
		// reallocating.
		rows.resize (rowBytes * static_cast<size_t> (n));
		for (int32_t i = 0; i < n; ++i)
			std::memcpy (rows.data () + rowBytes * static_cast<size_t> (i),
			             data + stride * static_cast<size_t> (y + i) + static_cast<size_t> (left) * 4, rowBytes);
		xcb_put_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<uint16_t> (right - left),
		               static_cast<uint16_t> (n), static_cast<int16_t> (left), static_cast<int16_t> (y), 0, depth,
		               static_cast<uint32_t> (rows.size ()), rows.data ());
	}
}

bool WindowPixels::move (const CRect& source, int32_t dx, int32_t dy)
{
	// False tells the caller the server cannot move pixels here, so the area has to be sent again
	// instead.
	if (!direct)
		return false;
	// An empty source has nothing to move and counts as done.
	if (source.isEmpty ())
		return true;
	const auto x = static_cast<int16_t> (source.left);
	const auto y = static_cast<int16_t> (source.top);
	xcb_copy_area (connection, window, window, gc, x, y, static_cast<int16_t> (x + dx),
	               static_cast<int16_t> (y + dy), static_cast<uint16_t> (source.getWidth ()),
	               static_cast<uint16_t> (source.getHeight ()));
	return true;
}

} // namespace X11
} // namespace VSTGUI
