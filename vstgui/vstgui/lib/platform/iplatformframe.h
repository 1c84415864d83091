// The window that a CFrame lives in, as the platform gives it, and the calls
// that the platform makes back into the frame.
#pragma once

#include "../cbuttonstate.h"
#include "../crect.h"
#include "../vstkeycode.h"

#include <cstdint>
#include <functional>

namespace VSTGUI {

class CDrawContext;
class COptionMenu;

/** Milliseconds between two redraws (and idle calls) of a frame, on every platform. */
inline constexpr uint64_t kRedrawIntervalMs = 25;
/** Two presses of the left button at most this many milliseconds apart make a double-click,
    where the system has no setting of its own. */
inline constexpr uint32_t kDoubleClickMs = 500;

/** Implemented by the frame; coordinates are the frame's (device pixels divided by the scale). */
class IPlatformFrameCallback
{
public:
	virtual ~IPlatformFrameCallback () = default;
	virtual void platformDrawRect (CDrawContext* context, const CRect& rect) = 0;
	/** time: when the button went down, in the window system's milliseconds (they wrap around;
	    only the time between two presses counts), however late the press is delivered. */
	virtual CMouseEventResult platformOnMouseDown (CPoint where, const CButtonState& buttons, uint32_t time) = 0;
	virtual CMouseEventResult platformOnMouseMoved (CPoint where, const CButtonState& buttons) = 0;
	virtual CMouseEventResult platformOnMouseUp (CPoint where, const CButtonState& buttons) = 0;
	virtual CMouseEventResult platformOnMouseExited (CPoint where, const CButtonState& buttons) = 0;
	virtual bool platformOnMouseWheel (CPoint where, CMouseWheelAxis axis, float distance,
	                                   const CButtonState& buttons) = 0;
	/** A key while the window has the keyboard; false leaves it to the host. */
	virtual bool platformOnKeyDown (VstKeyCode& key) = 0;
	virtual bool platformOnKeyUp (VstKeyCode& key) = 0;
	/** Called at the platform's steady redraw rate, before pending redraws are made. */
	virtual void platformOnIdle () = 0;
	/** A mouse button was pressed outside the window while it held the keyboard. */
	virtual void platformOnPressOutside () = 0;
};

/** A platform window. Invalid areas are collected and drawn together at a steady rate. */
class IPlatformFrame : public CBaseObject
{
public:
	/** rect in frame coordinates. */
	virtual void invalidRect (const CRect& rect) = 0;
	/** New size in frame coordinates. */
	virtual bool setSize (const CRect& size) = 0;
	/** Device pixels per frame coordinate unit. */
	virtual bool setScaleFactor (double factor) = 0;
	virtual double getScaleFactor () const = 0;
	/** Draws what is invalid right away instead of at the next tick. */
	virtual void flushRedraws () = 0;
	/** The longest time between the presses of a double-click, in milliseconds. */
	virtual uint32_t getDoubleClickTime () const { return kDoubleClickMs; }
	/** With hold, every key comes to this window, whatever the host does with the keyboard
	    focus, until released; a press outside the window is reported
	    (platformOnPressOutside). Closing or hiding the window releases it too. */
	virtual void holdKeyboard (bool hold) = 0;
	/** Asks the host's top-level window to shrink, as a user dragging its corner would, by as
	    much as the host's window that holds this one is larger than width x height (device
	    pixels); the window system (or its window manager) applies it within the window's own
	    limits. False when nothing was asked (nothing to shrink, or the host is in the middle of
	    laying out its windows). */
	virtual bool shrinkTopLevel (int32_t width, int32_t height) = 0;
	/** The size of the host's window that holds this one, in device pixels; false when it
	    cannot be read. */
	virtual bool getParentSize (int32_t& width, int32_t& height) const = 0;
	/** Moves the pixels inside rect by distance (frame coordinates; the platform moves whole
	    device pixels) and marks what is left uncovered invalid, so that a view that scrolls
	    draws only its new part. False when the platform cannot: then nothing moved. */
	virtual bool scrollRect (const CRect& rect, const CPoint& distance) = 0;
	/** Destroys the window; no callback is made after this. */
	virtual void close () = 0;

	/** Called once when a menu closes: the index of the chosen entry, or -1. */
	using MenuCallback = std::function<void (int32_t index)>;
	/** Shows a popup menu with its top left corner at where (frame coordinates), its text
	    drawn at menuScale device pixels per unit. Returns at once where the system allows
	    (the choice arrives later through the window's own events) or after the choice where
	    the system's menus are modal. False, without a callback, when no menu can be shown. */
	virtual bool popupMenu (COptionMenu* menu, const CPoint& where, double menuScale,
	                        MenuCallback callback) = 0;
};

/** What the platform needs besides the parent window; each platform has its own. */
struct IPlatformFrameConfig
{
	virtual ~IPlatformFrameConfig () = default;
};

enum class PlatformType
{
	kDefault,
	kX11EmbedWindowID,
	kHWND
};

} // namespace VSTGUI
