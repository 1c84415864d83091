// A popup menu of the library's own on X11: an override-redirect window on the frame's
// connection that grabs the pointer and the keyboard while it is open. Its events come
// through the frame's connection, on the host's run loop; nothing waits for the choice.
#pragma once

#include "../common/menulayout.h"
#include "../iplatformframe.h"

#include <cairo.h>
#include <xcb/xcb.h>

#include <memory>

namespace VSTGUI {
namespace X11 {

class Keyboard;

class PopupMenu
{
public:
	/** Opens the menu at 'origin' (pixels in 'relativeTo'). Null when no window can be made. */
	static std::unique_ptr<PopupMenu> open (xcb_connection_t* connection, xcb_window_t relativeTo,
	                                        CPoint origin, COptionMenu* menu, double scale,
	                                        IPlatformFrame::MenuCallback callback);
	~PopupMenu ();

	xcb_window_t getWindow () const { return window; }
	bool isOpen () const { return window != 0; }

	/** An event for the menu's window. When it ends the menu, the window is gone on return
	    and the callback is to be made with takeResult (). */
	void handleEvent (const xcb_generic_event_t* event, Keyboard* keyboard);
	/** The menu has ended: the entry chosen (or -1) and the callback to tell it. */
	bool hasEnded () const { return ended; }
	std::pair<int32_t, IPlatformFrame::MenuCallback> takeResult ();
	/** Ends the menu without a choice. */
	void dismiss () { finish (-1); }

private:
	PopupMenu (xcb_connection_t* connection, COptionMenu* menu, double scale,
	           IPlatformFrame::MenuCallback callback);
	bool create (xcb_window_t relativeTo, CPoint origin);
	void grab ();
	void draw ();
	void setHighlight (int32_t index);
	void finish (int32_t index);
	CPoint toMenu (int16_t x, int16_t y) const { return {x / scale, y / scale}; }

	xcb_connection_t* connection;
	SharedPointer<COptionMenu> menu;
	double scale;
	IPlatformFrame::MenuCallback callback;
	std::unique_ptr<MenuLayout> layout;
	xcb_window_t window {0};
	cairo_surface_t* surface {nullptr};
	int32_t pixelWidth {0};
	int32_t pixelHeight {0};
	int32_t highlighted {-1};
	bool armed {false}; // a release chooses only after a press or a move inside the menu
	bool ended {false};
	int32_t result {-1};
};

} // namespace X11
} // namespace VSTGUI
