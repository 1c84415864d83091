/*
 * Shows a COptionMenu as an override-redirect window on the root, drawn with cairo at the given
 * scale. The window grabs pointer and keyboard until a choice is made or the menu is cancelled.
 * open () measures the layout, places the window on screen, maps it, grabs input and draws.
 * handleEvent () then drives highlighting and choice. finish () records the chosen index (or -1)
 * and tears down the surface, grabs and window exactly once. takeResult () hands the index and the
 * callback to the caller.
 */
#include "x11popupmenu.h"

#include "cairodrawcontext.h"
#include "x11keyboard.h"
#include "x11utils.h"

#include <cairo-xcb.h>

#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace X11 {

std::unique_ptr<PopupMenu> PopupMenu::open (xcb_connection_t* connection, xcb_window_t relativeTo,
                                            CPoint origin, COptionMenu* menu, double scale,
                                            IPlatformFrame::MenuCallback callback)
{
	// The !(scale > 0.) test also rejects a NaN scale. An empty menu opens nothing.
	if (!connection || !menu || menu->getNbEntries () == 0 || !(scale > 0.))
		return nullptr;
	std::unique_ptr<PopupMenu> popup (new PopupMenu (connection, menu, scale, std::move (callback)));
	if (!popup->create (relativeTo, origin))
		return nullptr;
	return popup;
}

PopupMenu::PopupMenu (xcb_connection_t* connection, COptionMenu* menu, double scale,
                      IPlatformFrame::MenuCallback callback)
: connection (connection), menu (menu), scale (scale), callback (std::move (callback))
{
}

// A menu destroyed while still open counts as cancelled; its callback is left for takeResult ().
PopupMenu::~PopupMenu ()
{
	if (!ended)
		finish (-1);
}

bool PopupMenu::create (xcb_window_t relativeTo, CPoint origin)
{
	// Titles are measured on a scratch surface before the window exists.
	{
		// Titles are measured on a throwaway 1x1 surface. The draw context is reset before its
		// cairo_t is destroyed, so it never outlives it.
		cairo_surface_t* scratch = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 1, 1);
		cairo_t* cr = cairo_create (scratch);
		auto measure = makeOwned<CairoDrawContext> (cr, scale);
		layout = std::make_unique<MenuLayout> (*menu, *measure);
		measure.reset ();
		cairo_destroy (cr);
		cairo_surface_destroy (scratch);
	}
	// Rounded up so no part of the layout is clipped: 100.3 units at scale 1.5 is 150.45, which
	// becomes 151 pixels.
	pixelWidth = static_cast<int32_t> (std::ceil (layout->getSize ().x * scale));
	pixelHeight = static_cast<int32_t> (std::ceil (layout->getSize ().y * scale));

	XcbReply<xcb_get_geometry_reply_t> geometry (
	    xcb_get_geometry_reply (connection, xcb_get_geometry (connection, relativeTo), nullptr));
	if (!geometry)
		return false;
	xcb_screen_t* screen = findScreen (connection, geometry->root);
	xcb_visualtype_t* visual = screen ? findVisual (connection, screen->root_visual) : nullptr;
	if (!visual)
		return false;
	XcbReply<xcb_translate_coordinates_reply_t> onRoot (xcb_translate_coordinates_reply (
	    connection,
	    xcb_translate_coordinates (connection, relativeTo, screen->root, static_cast<int16_t> (origin.x),
	                               static_cast<int16_t> (origin.y)),
	    nullptr));
	if (!onRoot)
		return false;
	// On the screen whole: to the left of and above the point when it would not fit below.
	int32_t x = onRoot->dst_x;
	int32_t y = onRoot->dst_y;
	// Example: screen width 1920, point x 1800, menu width 200. 2000 > 1920, so x becomes max (0,
	// min (1600, 1720)) = 1600, and the menu opens to the left of the point. The max keeps a menu
	// wider than the screen at 0.
	if (x + pixelWidth > screen->width_in_pixels)
		x = std::max (0, std::min (x - pixelWidth, screen->width_in_pixels - pixelWidth));
	if (y + pixelHeight > screen->height_in_pixels)
		y = std::max (0, std::min (y - pixelHeight, screen->height_in_pixels - pixelHeight));

	window = xcb_generate_id (connection);
	// Values follow the ascending bit order of the XCB_CW_* mask, as X requires. Override-redirect
	// keeps the window manager from moving or decorating the popup.
	const uint32_t values[] = {screen->black_pixel, 1,
	                           XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
	                               XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
	                               XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_LEAVE_WINDOW};
	auto cookie = xcb_create_window_checked (
	    connection, screen->root_depth, window, screen->root, static_cast<int16_t> (x), static_cast<int16_t> (y),
	    static_cast<uint16_t> (pixelWidth), static_cast<uint16_t> (pixelHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
	    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
	// On error the id is cleared so finish () never destroys or ungrabs for a window that was
	// never made.
	if (XcbReply<xcb_generic_error_t> error {xcb_request_check (connection, cookie)})
	{
		window = 0;
		return false;
	}
	// Compositors treat it as what it is.
	const xcb_atom_t type = internAtom (connection, "_NET_WM_WINDOW_TYPE");
	const xcb_atom_t popupType = internAtom (connection, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
	// The type is set only when both atoms could be interned.
	if (type != XCB_ATOM_NONE && popupType != XCB_ATOM_NONE)
		xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1, &popupType);

	surface = cairo_xcb_surface_create (connection, window, visual, pixelWidth, pixelHeight);
	xcb_map_window (connection, window);
	grab ();
	draw ();
	xcb_flush (connection);
	return true;
}

// The grab window is the menu and owner_events is 0, so every pointer event is reported relative
// to the menu. A click elsewhere therefore arrives with coordinates outside 0..pixelWidth, which
// handleEvent () treats as a cancel.
void PopupMenu::grab ()
{
	// Clicks anywhere else end the menu, and its keys are the menu's while it is open.
	XcbReply<xcb_grab_pointer_reply_t> pointer (xcb_grab_pointer_reply (
	    connection,
	    xcb_grab_pointer (connection, 0, window,
	                      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
	                          XCB_EVENT_MASK_POINTER_MOTION,
	                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
	    nullptr));
	XcbReply<xcb_grab_keyboard_reply_t> keyboard (xcb_grab_keyboard_reply (
	    connection,
	    xcb_grab_keyboard (connection, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
	    nullptr));
}

void PopupMenu::draw ()
{
	if (!surface || !layout)
		return;
	cairo_t* cr = cairo_create (surface);
	// Drawing into a group and then painting once puts the whole menu on the window in one step.
	// The scale lets the layout work in menu units.
	cairo_push_group (cr);
	cairo_scale (cr, scale, scale);
	{
		auto context = makeOwned<CairoDrawContext> (cr, scale);
		layout->draw (*context, highlighted);
	}
	cairo_pop_group_to_source (cr);
	cairo_paint (cr);
	cairo_destroy (cr);
	cairo_surface_flush (surface);
	xcb_flush (connection);
}

// Index -1 means nothing is highlighted; an unchanged index skips the redraw.
void PopupMenu::setHighlight (int32_t index)
{
	if (index == highlighted)
		return;
	highlighted = index;
	draw ();
}

// After finish () every event is ignored.
void PopupMenu::handleEvent (const xcb_generic_event_t* event, Keyboard* keyboard)
{
	if (ended)
		return;
	const CRect inside (0., 0., pixelWidth, pixelHeight);
	switch (event->response_type & ~0x80)
	{
		case XCB_EXPOSE: draw (); break;
		case XCB_MOTION_NOTIFY:
		{
			auto* e = reinterpret_cast<const xcb_motion_notify_event_t*> (event);
			const int32_t index = layout->indexAt (toMenu (e->event_x, e->event_y));
			// Once the pointer has crossed an item, a later release may choose it.
			if (index >= 0)
				armed = true;
			setHighlight (index);
			break;
		}
		case XCB_LEAVE_NOTIFY: setHighlight (-1); break;
		case XCB_BUTTON_PRESS:
		{
			auto* e = reinterpret_cast<const xcb_button_press_event_t*> (event);
			// Buttons above 3 neither cancel nor arm the menu.
			if (e->detail > 3)
				break; // the wheel
			if (!inside.pointInside (CPoint (e->event_x, e->event_y)))
				finish (-1);
			else
				armed = true;
			break;
		}
		case XCB_BUTTON_RELEASE:
		{
			auto* e = reinterpret_cast<const xcb_button_release_event_t*> (event);
			if (e->detail > 3 || !armed)
				break; // the release of the click that opened the menu chooses nothing
			const int32_t index = layout->indexAt (toMenu (e->event_x, e->event_y));
			// A release over no item (a separator, or outside the menu) keeps the menu open.
			if (index >= 0)
				finish (index);
			break;
		}
		case XCB_KEY_PRESS:
		{
			auto* e = reinterpret_cast<const xcb_key_press_event_t*> (event);
			VstKeyCode key;
			// Without a keyboard, or for a key it cannot translate, keys are ignored.
			if (!keyboard || !keyboard->translate (e->detail, e->state, key))
				break;
			if (key.virt == VKEY_ESCAPE)
				finish (-1);
			else if (key.virt == VKEY_UP || key.virt == VKEY_DOWN)
				setHighlight (layout->nextSelectable (highlighted, key.virt == VKEY_DOWN ? 1 : -1));
			else if ((key.virt == VKEY_RETURN || key.virt == VKEY_ENTER || key.virt == VKEY_SPACE) &&
			         highlighted >= 0)
				finish (highlighted);
			break;
		}
		default: break;
	}
}

// Runs once; the surface is finished before its window goes away, and both grabs are released with
// it.
void PopupMenu::finish (int32_t index)
{
	if (ended)
		return;
	ended = true;
	result = index;
	if (surface)
	{
		cairo_surface_finish (surface);
		cairo_surface_destroy (surface);
		surface = nullptr;
	}
	if (window)
	{
		xcb_ungrab_pointer (connection, XCB_CURRENT_TIME);
		xcb_ungrab_keyboard (connection, XCB_CURRENT_TIME);
		xcb_destroy_window (connection, window);
		xcb_flush (connection);
		window = 0;
	}
}

// Moves the callback out, so a second call yields the same index but an empty callback.
std::pair<int32_t, IPlatformFrame::MenuCallback> PopupMenu::takeResult ()
{
	return {result, std::exchange (callback, nullptr)};
}

} // namespace X11
} // namespace VSTGUI
