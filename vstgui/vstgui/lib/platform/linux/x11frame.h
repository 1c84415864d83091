#pragma once

#include "../common/dirtyregion.h"
#include "x11platform.h"

#include <cairo.h>
#include <xcb/xcb.h>

#include <memory>
#include <vector>

namespace VSTGUI {
namespace X11 {

class Keyboard;
class PopupMenu;
class WindowPixels;

/** A child window of the host's window, on a connection of its own, drawn with cairo into a
    picture kept in the client: a redraw sends the server only the rectangles that changed.
    Everything runs from the host's run loop: the connection's descriptor for input, one timer
    for redraws at a steady rate. */
class Frame : public IPlatformFrame, public IEventHandler, public ITimerHandler
{
public:
	static SharedPointer<IPlatformFrame> create (IPlatformFrameCallback* callback, const CRect& size,
	                                             uint32_t parent, SharedPointer<IRunLoop> runLoop);
	~Frame () noexcept override;

	// IPlatformFrame
	void invalidRect (const CRect& rect) override;
	bool setSize (const CRect& size) override;
	bool setScaleFactor (double factor) override;
	double getScaleFactor () const override { return scaleFactor; }
	void flushRedraws () override;
	void holdKeyboard (bool hold) override;
	bool shrinkTopLevel (int32_t width, int32_t height) override;
	bool getParentSize (int32_t& width, int32_t& height) const override;
	bool scrollRect (const CRect& rect, const CPoint& distance) override;
	void close () override;
	bool popupMenu (COptionMenu* menu, const CPoint& where, double menuScale,
	                MenuCallback callback) override;

	// IEventHandler, ITimerHandler
	void onEvent () override;
	void onTimer () override;

	xcb_window_t getWindow () const { return window; }

private:
	Frame (IPlatformFrameCallback* callback, const CRect& size, SharedPointer<IRunLoop> runLoop);
	bool open (uint32_t parent);
	bool createSurfaces ();
	void destroySurfaces ();
	void processEvents ();
	void handleEvent (const xcb_generic_event_t* event);
	void handleKey (const xcb_key_press_event_t* event, bool down);
	void endPopup ();
	bool grabInput ();
	void releaseInput ();
	bool isOutside (int16_t x, int16_t y) const;
	/** The top-level window above the parent: the window manager's client (with WM_STATE), or
	    without a window manager the window right below the root. */
	xcb_window_t topLevelWindow () const;
	void addDirtyPixels (CRect pixels);
	void addLostPixels (CRect pixels);
	void drawIntoPicture (const std::vector<CRect>& rects);
	CPoint toFrame (int16_t x, int16_t y) const;
	int32_t pixelWidth () const;
	int32_t pixelHeight () const;

	IPlatformFrameCallback* callback;
	SharedPointer<IRunLoop> runLoop;
	CRect size;
	double scaleFactor {1.};

	xcb_connection_t* connection {nullptr};
	xcb_window_t parent {0};
	xcb_window_t window {0};
	xcb_visualtype_t* visual {nullptr};
	uint8_t depth {0};
	cairo_device_t* device {nullptr};
	std::unique_ptr<WindowPixels> windowPixels;
	cairo_surface_t* backBuffer {nullptr}; // the window's picture, in this process
	DirtyRegion dirty;    // device pixels to draw (and send)
	DirtyRegion unshown;  // device pixels drawn but not on the window (exposed, not copied)
	DirtyRegion moved;    // device pixels that the server moved and the picture here did not
	std::unique_ptr<Keyboard> keyboard;
	std::unique_ptr<PopupMenu> popup;
	bool eventHandlerRegistered {false};
	bool timerRegistered {false};
	bool inEvents {false};
	bool inputGrabbed {false};
};

} // namespace X11
} // namespace VSTGUI
