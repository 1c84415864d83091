#include "x11frame.h"

#include "cairodrawcontext.h"
#include "x11keyboard.h"
#include "x11popupmenu.h"
#include "x11utils.h"
#include "x11windowpixels.h"
#include "../common/pixelscroll.h"

#include <cairo-xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace VSTGUI {
namespace X11 {

namespace {

constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;

/** The window that an event is about, for the events that name one. */
xcb_window_t eventWindow (const xcb_generic_event_t* event)
{
	switch (event->response_type & ~0x80)
	{
		case XCB_EXPOSE: return reinterpret_cast<const xcb_expose_event_t*> (event)->window;
		case XCB_GRAPHICS_EXPOSURE:
			return reinterpret_cast<const xcb_graphics_exposure_event_t*> (event)->drawable;
		case XCB_BUTTON_PRESS:
		case XCB_BUTTON_RELEASE:
		case XCB_MOTION_NOTIFY:
		case XCB_KEY_PRESS:
		case XCB_KEY_RELEASE:
			// These share their layout.
			return reinterpret_cast<const xcb_key_press_event_t*> (event)->event;
		case XCB_LEAVE_NOTIFY: return reinterpret_cast<const xcb_leave_notify_event_t*> (event)->event;
		default: return XCB_NONE;
	}
}

int32_t buttonStateFromX (uint16_t state)
{
	int32_t s = 0;
	if (state & XCB_MOD_MASK_SHIFT)
		s |= kShift;
	if (state & XCB_MOD_MASK_CONTROL)
		s |= kControl;
	if (state & XCB_MOD_MASK_1)
		s |= kAlt;
	if (state & XCB_BUTTON_MASK_1)
		s |= kLButton;
	if (state & XCB_BUTTON_MASK_2)
		s |= kMButton;
	if (state & XCB_BUTTON_MASK_3)
		s |= kRButton;
	return s;
}

int32_t buttonFromDetail (xcb_button_t detail)
{
	switch (detail)
	{
		case 1: return kLButton;
		case 2: return kMButton;
		case 3: return kRButton;
		default: return 0;
	}
}

} // namespace

SharedPointer<IPlatformFrame> Frame::create (IPlatformFrameCallback* callback, const CRect& size,
                                             uint32_t parent, SharedPointer<IRunLoop> runLoop)
{
	if (!callback || !runLoop || parent == 0)
		return {};
	SharedPointer<Frame> frame (new Frame (callback, size, std::move (runLoop)), false);
	if (!frame->open (parent))
		return {};
	return SharedPointer<IPlatformFrame> (frame.get ());
}

Frame::Frame (IPlatformFrameCallback* callback, const CRect& size, SharedPointer<IRunLoop> runLoop)
: callback (callback), runLoop (std::move (runLoop)), size (size)
{
}

Frame::~Frame () noexcept { close (); }

int32_t Frame::pixelWidth () const
{
	return std::max (1, static_cast<int32_t> (std::lround (size.getWidth () * scaleFactor)));
}

int32_t Frame::pixelHeight () const
{
	return std::max (1, static_cast<int32_t> (std::lround (size.getHeight () * scaleFactor)));
}

bool Frame::open (uint32_t parent)
{
	connection = xcb_connect (nullptr, nullptr);
	if (!connection || xcb_connection_has_error (connection))
	{
		close ();
		return false;
	}
	// The window shares the parent's visual, so it needs no colormap of its own.
	XcbReply<xcb_get_window_attributes_reply_t> attributes (xcb_get_window_attributes_reply (
	    connection, xcb_get_window_attributes (connection, parent), nullptr));
	if (!attributes || !(visual = findVisual (connection, attributes->visual, &depth)))
	{
		close ();
		return false;
	}

	this->parent = parent;
	window = xcb_generate_id (connection);
	const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, kEventMask};
	auto cookie = xcb_create_window_checked (
	    connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, static_cast<uint16_t> (pixelWidth ()),
	    static_cast<uint16_t> (pixelHeight ()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
	    XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
	if (XcbReply<xcb_generic_error_t> error {xcb_request_check (connection, cookie)})
	{
		window = 0;
		close ();
		return false;
	}

	// XEmbed: version 0, mapped.
	const xcb_atom_t xembedInfo = internAtom (connection, "_XEMBED_INFO");
	if (xembedInfo != XCB_ATOM_NONE)
	{
		const uint32_t info[] = {0, 1};
		xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, xembedInfo, xembedInfo, 32, 2, info);
	}
	keyboard = std::make_unique<Keyboard> (connection);

	if (!createSurfaces ())
	{
		close ();
		return false;
	}
	xcb_map_window (connection, window);
	xcb_flush (connection);

	eventHandlerRegistered = runLoop->registerEventHandler (xcb_get_file_descriptor (connection), this);
	timerRegistered = runLoop->registerTimer (kRedrawIntervalMs, this);
	if (!eventHandlerRegistered || !timerRegistered)
	{
		close ();
		return false;
	}
	addDirtyPixels (CRect (0., 0., pixelWidth (), pixelHeight ()));
	return true;
}

bool Frame::createSurfaces ()
{
	destroySurfaces ();
	windowPixels = std::make_unique<WindowPixels> (connection, window, visual, depth, pixelWidth (), pixelHeight ());
	if (!windowPixels->ok ())
		return false;
	if (!device)
		device = cairo_device_reference (windowPixels->cairoDevice ());
	backBuffer = cairo_image_surface_create (CAIRO_FORMAT_RGB24, pixelWidth (), pixelHeight ());
	unshown.clear ();
	moved.clear ();
	return cairo_surface_status (backBuffer) == CAIRO_STATUS_SUCCESS;
}

void Frame::destroySurfaces ()
{
	if (backBuffer)
		cairo_surface_destroy (backBuffer);
	backBuffer = nullptr;
	windowPixels.reset ();
}

void Frame::close ()
{
	callback = nullptr;
	if (runLoop)
	{
		if (eventHandlerRegistered)
			runLoop->unregisterEventHandler (this);
		if (timerRegistered)
			runLoop->unregisterTimer (this);
	}
	eventHandlerRegistered = timerRegistered = false;
	releaseInput ();
	dirty.clear ();
	unshown.clear ();
	moved.clear ();
	popup.reset (); // gone without a callback, like the window
	keyboard.reset ();
	destroySurfaces ();
	if (device)
	{
		// cairo keeps its state per connection address; a later connection at the same
		// address must not find this one's.
		cairo_device_finish (device);
		cairo_device_destroy (device);
		device = nullptr;
	}
	if (connection)
	{
		if (window)
		{
			xcb_destroy_window (connection, window);
			xcb_flush (connection);
		}
		xcb_disconnect (connection);
	}
	window = 0;
	connection = nullptr;
	runLoop.reset ();
}

CPoint Frame::toFrame (int16_t x, int16_t y) const
{
	return {x / scaleFactor, y / scaleFactor};
}

void Frame::addDirtyPixels (CRect pixels) { dirty.add (pixels, pixelWidth (), pixelHeight ()); }

void Frame::addLostPixels (CRect pixels)
{
	// The picture has them, unless the server moved them there: those are drawn anew.
	if (moved.overlaps (pixels))
		addDirtyPixels (pixels);
	else
		unshown.add (pixels, pixelWidth (), pixelHeight ());
}

void Frame::invalidRect (const CRect& rect)
{
	if (!connection)
		return;
	CRect pixels (rect);
	pixels.scale (scaleFactor);
	addDirtyPixels (pixels);
}

bool Frame::setSize (const CRect& newSize)
{
	if (!connection)
		return false;
	size = CRect (0., 0., newSize.getWidth (), newSize.getHeight ());
	const uint32_t values[] = {static_cast<uint32_t> (pixelWidth ()),
	                           static_cast<uint32_t> (pixelHeight ())};
	xcb_configure_window (connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
	                      values);
	if (!createSurfaces ())
		return false;
	dirty.clear ();
	addDirtyPixels (CRect (0., 0., pixelWidth (), pixelHeight ()));
	xcb_flush (connection);
	return true;
}

bool Frame::setScaleFactor (double factor)
{
	if (!(factor > 0.))
		return false;
	if (factor == scaleFactor)
		return true;
	scaleFactor = factor;
	return connection ? setSize (size) : true;
}

void Frame::flushRedraws ()
{
	if (!connection || !callback || (dirty.empty () && unshown.empty ()) || !backBuffer)
		return;
	SharedPointer<Frame> guard (this);
	const auto drawn = dirty.take ();
	drawIntoPicture (drawn);
	if (!windowPixels)
		return;
	for (auto& r : drawn)
		unshown.add (r, pixelWidth (), pixelHeight ());
	windowPixels->send (backBuffer, unshown.take ());
	xcb_flush (connection);
}

void Frame::drawIntoPicture (const std::vector<CRect>& rects)
{
	if (rects.empty ())
		return;
	cairo_t* cr = cairo_create (backBuffer);
	{
		auto context = makeOwned<CairoDrawContext> (cr, scaleFactor);
		for (auto& pixels : rects)
		{
			if (!callback)
				break;
			cairo_save (cr);
			cairo_rectangle (cr, pixels.left, pixels.top, pixels.getWidth (), pixels.getHeight ());
			cairo_clip (cr);
			cairo_scale (cr, scaleFactor, scaleFactor);
			CRect r (pixels);
			r.scale (1. / scaleFactor);
			r.makeIntegral ();
			context->saveGlobalState ();
			callback->platformDrawRect (context, r);
			context->restoreGlobalState ();
			cairo_restore (cr);
		}
	}
	cairo_destroy (cr);
	cairo_surface_flush (backBuffer);
}

bool Frame::scrollRect (const CRect& rect, const CPoint& distance)
{
	if (!connection || !callback || !backBuffer || !windowPixels)
		return false;
	auto scroll = PixelScroll::make (rect, distance, scaleFactor, pixelWidth (), pixelHeight ());
	if (!scroll)
		return true;
	// What waits to be drawn or sent inside the area is shown first: the window's pixels there
	// must be the picture's before they move (elsewhere it can wait for the tick's redraw).
	SharedPointer<Frame> guard (this);
	if (dirty.overlaps (scroll->area ()) || unshown.overlaps (scroll->area ()))
		flushRedraws ();
	if (!connection || !backBuffer || !windowPixels)
		return false;
	if (windowPixels->move (scroll->source (), scroll->dx (), scroll->dy ()))
	{
		// The server moves the window's pixels. The picture here stays as it is (moving it
		// too would copy the whole area at every step): what the window loses there later is
		// drawn anew rather than sent.
		moved.add (scroll->area (), pixelWidth (), pixelHeight ());
	}
	else
	{
		scroll->apply (cairo_image_surface_get_data (backBuffer),
		               static_cast<size_t> (cairo_image_surface_get_stride (backBuffer)));
		cairo_surface_mark_dirty (backBuffer);
		unshown.add (scroll->destination (), pixelWidth (), pixelHeight ());
	}
	for (auto& r : scroll->uncovered ())
		addDirtyPixels (r);
	return true;
}

bool Frame::popupMenu (COptionMenu* menu, const CPoint& where, double menuScale, MenuCallback callback)
{
	if (!connection || !window)
		return false;
	if (popup)
	{
		popup->dismiss ();
		endPopup ();
	}
	if (!connection)
		return false;
	popup = PopupMenu::open (connection, window, CPoint (where.x * scaleFactor, where.y * scaleFactor), menu,
	                         menuScale, std::move (callback));
	return popup != nullptr;
}

void Frame::holdKeyboard (bool hold)
{
	if (!connection || hold == inputGrabbed)
		return;
	if (!hold)
	{
		releaseInput ();
		return;
	}
	// Hosts keep the X keyboard focus on windows of their own and pass on only some keys; a
	// grab brings every key here. The pointer is grabbed as well, but only to learn of a press
	// elsewhere: events inside the window arrive as always.
	if (!grabInput ())
		xcb_set_input_focus (connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
	xcb_flush (connection);
}

bool Frame::grabInput ()
{
	XcbReply<xcb_grab_keyboard_reply_t> keys (xcb_grab_keyboard_reply (
	    connection,
	    xcb_grab_keyboard (connection, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
	    nullptr));
	if (!keys || keys->status != XCB_GRAB_STATUS_SUCCESS)
		return false;
	inputGrabbed = true;
	// Without the pointer the keys are still held; a press elsewhere just goes unnoticed.
	const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
	XcbReply<xcb_grab_pointer_reply_t> pointer (xcb_grab_pointer_reply (
	    connection,
	    xcb_grab_pointer (connection, 1, window, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
	                      XCB_NONE, XCB_CURRENT_TIME),
	    nullptr));
	return true;
}

void Frame::releaseInput ()
{
	if (!inputGrabbed || !connection)
		return;
	inputGrabbed = false;
	xcb_ungrab_keyboard (connection, XCB_CURRENT_TIME);
	// The menu takes the pointer for itself; it is not ours to let go then.
	if (!popup)
		xcb_ungrab_pointer (connection, XCB_CURRENT_TIME);
	xcb_flush (connection);
}

xcb_window_t Frame::topLevelWindow () const
{
	const xcb_atom_t wmState = internAtom (connection, "WM_STATE");
	xcb_window_t w = parent;
	// Deeper than any real nesting of a host's widgets: a guard against a broken tree.
	for (int depth = 0; w != XCB_NONE && depth < 64; ++depth)
	{
		XcbReply<xcb_get_property_reply_t> state (xcb_get_property_reply (
		    connection, xcb_get_property (connection, 0, w, wmState, XCB_ATOM_ANY, 0, 0), nullptr));
		if (state && state->type != XCB_ATOM_NONE)
			return w;
		XcbReply<xcb_query_tree_reply_t> tree (
		    xcb_query_tree_reply (connection, xcb_query_tree (connection, w), nullptr));
		if (!tree)
			return XCB_NONE;
		if (tree->parent == tree->root || tree->parent == XCB_NONE)
			return w;
		w = tree->parent;
	}
	return XCB_NONE;
}

bool Frame::shrinkTopLevel (int32_t width, int32_t height)
{
	if (!connection || !parent)
		return false;
	const xcb_window_t top = topLevelWindow ();
	if (top == XCB_NONE)
		return false;
	auto geometryOf = [this] (xcb_window_t w) {
		return XcbReply<xcb_get_geometry_reply_t> (
		    xcb_get_geometry_reply (connection, xcb_get_geometry (connection, w), nullptr));
	};
	const auto topSize = geometryOf (top);
	const auto parentSize = geometryOf (parent);
	// A parent larger than its top-level window: the host is still laying out a change.
	if (!topSize || !parentSize || parentSize->width > topSize->width || parentSize->height > topSize->height)
		return false;
	const int32_t shrinkWidth = std::max (0, parentSize->width - std::max (1, width));
	const int32_t shrinkHeight = std::max (0, parentSize->height - std::max (1, height));
	if (shrinkWidth == 0 && shrinkHeight == 0)
		return false;
	// A window manager gets this as the client's request and applies it within the window's
	// size hints; without one the server applies it, and the host lays out its window anew.
	const uint32_t size[] = {static_cast<uint32_t> (topSize->width - shrinkWidth),
	                         static_cast<uint32_t> (topSize->height - shrinkHeight)};
	xcb_configure_window (connection, top, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
	xcb_flush (connection);
	return true;
}

bool Frame::getParentSize (int32_t& width, int32_t& height) const
{
	if (!connection || !parent)
		return false;
	const XcbReply<xcb_get_geometry_reply_t> geometry (
	    xcb_get_geometry_reply (connection, xcb_get_geometry (connection, parent), nullptr));
	if (!geometry)
		return false;
	width = geometry->width;
	height = geometry->height;
	return true;
}

bool Frame::isOutside (int16_t x, int16_t y) const
{
	return x < 0 || y < 0 || x >= pixelWidth () || y >= pixelHeight ();
}

void Frame::endPopup ()
{
	// The menu is gone before its callback runs: the callback may open the next one.
	auto popupGone = std::move (popup);
	auto [index, tell] = popupGone->takeResult ();
	popupGone.reset ();
	if (tell)
		tell (index);
}

void Frame::handleKey (const xcb_key_press_event_t* e, bool down)
{
	VstKeyCode key;
	bool taken = false;
	if (keyboard && keyboard->translate (e->detail, e->state, key))
		taken = down ? callback->platformOnKeyDown (key) : callback->platformOnKeyUp (key);
	if (taken || !connection || !parent)
		return;
	// Keys the editor does not take belong to the host: they go on to the parent window, as if
	// the editor's window were not there (the space bar still starts the host's transport).
	xcb_key_press_event_t forwarded = *e;
	forwarded.response_type = down ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
	forwarded.event = parent;
	forwarded.child = XCB_NONE;
	xcb_send_event (connection, 1, parent, down ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
	                reinterpret_cast<const char*> (&forwarded));
	xcb_flush (connection);
}

void Frame::handleEvent (const xcb_generic_event_t* event)
{
	if (keyboard && keyboard->handleEvent (event))
		return;
	const xcb_window_t target = eventWindow (event);
	if (popup && target == popup->getWindow ())
	{
		popup->handleEvent (event, keyboard.get ());
		if (popup->hasEnded ())
			endPopup ();
		return;
	}
	// What was still queued for a menu that has closed is nobody's.
	if (target != XCB_NONE && target != window)
		return;
	switch (event->response_type & ~0x80)
	{
		case XCB_EXPOSE:
		{
			// The picture is kept: what the server lost is only sent again.
			auto* e = reinterpret_cast<const xcb_expose_event_t*> (event);
			addLostPixels (CRect (e->x, e->y, e->x + e->width, e->y + e->height));
			break;
		}
		case XCB_GRAPHICS_EXPOSURE:
		{
			// A part of a scroll that the server could not copy (the window was covered there).
			auto* e = reinterpret_cast<const xcb_graphics_exposure_event_t*> (event);
			addLostPixels (CRect (e->x, e->y, e->x + e->width, e->y + e->height));
			break;
		}
		case XCB_BUTTON_PRESS:
		{
			auto* e = reinterpret_cast<const xcb_button_press_event_t*> (event);
			const int32_t mods = buttonStateFromX (e->state) & (kShift | kControl | kAlt);
			const CPoint where = toFrame (e->event_x, e->event_y);
			if (popup)
			{
				// A click into the editor ends a menu that could not take the pointer.
				popup->dismiss ();
				endPopup ();
				if (!callback)
					break;
			}
			if (inputGrabbed && isOutside (e->event_x, e->event_y))
			{
				// Reported to the grab: the press was in another window, which does not get it.
				callback->platformOnPressOutside ();
				break;
			}
			// A click gives the editor the keyboard.
			if (buttonFromDetail (e->detail))
				xcb_set_input_focus (connection, XCB_INPUT_FOCUS_PARENT, window, e->time);
			switch (e->detail)
			{
				case 4: callback->platformOnMouseWheel (where, kMouseWheelAxisY, 1.f, mods); break;
				case 5: callback->platformOnMouseWheel (where, kMouseWheelAxisY, -1.f, mods); break;
				case 6: callback->platformOnMouseWheel (where, kMouseWheelAxisX, 1.f, mods); break;
				case 7: callback->platformOnMouseWheel (where, kMouseWheelAxisX, -1.f, mods); break;
				default:
					if (auto button = buttonFromDetail (e->detail))
						callback->platformOnMouseDown (where, button | mods, e->time);
			}
			break;
		}
		case XCB_BUTTON_RELEASE:
		{
			auto* e = reinterpret_cast<const xcb_button_release_event_t*> (event);
			if (auto button = buttonFromDetail (e->detail))
			{
				const int32_t mods = buttonStateFromX (e->state) & (kShift | kControl | kAlt);
				callback->platformOnMouseUp (toFrame (e->event_x, e->event_y), button | mods);
			}
			break;
		}
		case XCB_MOTION_NOTIFY:
		{
			auto* e = reinterpret_cast<const xcb_motion_notify_event_t*> (event);
			callback->platformOnMouseMoved (toFrame (e->event_x, e->event_y), buttonStateFromX (e->state));
			break;
		}
		case XCB_LEAVE_NOTIFY:
		{
			auto* e = reinterpret_cast<const xcb_leave_notify_event_t*> (event);
			callback->platformOnMouseExited (toFrame (e->event_x, e->event_y), buttonStateFromX (e->state));
			break;
		}
		case XCB_KEY_PRESS:
		case XCB_KEY_RELEASE:
			handleKey (reinterpret_cast<const xcb_key_press_event_t*> (event),
			           (event->response_type & ~0x80) == XCB_KEY_PRESS);
			break;
		case XCB_UNMAP_NOTIFY:
			// Hidden, the window holds nothing (the server has let the grab go already).
			if (reinterpret_cast<const xcb_unmap_notify_event_t*> (event)->window == window)
				releaseInput ();
			break;
		case XCB_MAPPING_NOTIFY:
			if (keyboard)
				keyboard->reload ();
			break;
		default: break;
	}
}

void Frame::processEvents ()
{
	if (!connection || inEvents)
		return;
	SharedPointer<Frame> guard (this);
	inEvents = true;
	while (connection && callback)
	{
		xcb_generic_event_t* event = xcb_poll_for_event (connection);
		if (!event)
			break;
		handleEvent (event);
		std::free (event);
	}
	inEvents = false;
	if (connection && xcb_connection_has_error (connection))
	{
		// The server is gone: nothing more can be shown or read.
		if (runLoop && eventHandlerRegistered)
			runLoop->unregisterEventHandler (this);
		eventHandlerRegistered = false;
	}
}

void Frame::onEvent ()
{
	SharedPointer<Frame> guard (this);
	processEvents ();
	// Input is answered at once; the steady timer only catches up on the rest.
	flushRedraws ();
}

void Frame::onTimer ()
{
	SharedPointer<Frame> guard (this);
	processEvents ();
	if (callback)
		callback->platformOnIdle ();
	flushRedraws ();
}

} // namespace X11
} // namespace VSTGUI
