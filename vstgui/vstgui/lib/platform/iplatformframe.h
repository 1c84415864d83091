// The window that a CFrame lives in, as the platform gives it, and the calls
// that the platform makes back into the frame.
#pragma once

#include "../cbuttonstate.h"
#include "../crect.h"

#include <cstdint>

namespace VSTGUI {

class CDrawContext;

/** Milliseconds between two redraws (and idle calls) of a frame, on every platform. */
inline constexpr uint64_t kRedrawIntervalMs = 25;

/** Implemented by the frame; coordinates are the frame's (device pixels divided by the scale). */
class IPlatformFrameCallback
{
public:
	virtual ~IPlatformFrameCallback () = default;
	virtual void platformDrawRect (CDrawContext* context, const CRect& rect) = 0;
	virtual CMouseEventResult platformOnMouseDown (CPoint where, const CButtonState& buttons) = 0;
	virtual CMouseEventResult platformOnMouseMoved (CPoint where, const CButtonState& buttons) = 0;
	virtual CMouseEventResult platformOnMouseUp (CPoint where, const CButtonState& buttons) = 0;
	virtual CMouseEventResult platformOnMouseExited (CPoint where, const CButtonState& buttons) = 0;
	virtual bool platformOnMouseWheel (CPoint where, CMouseWheelAxis axis, float distance,
	                                   const CButtonState& buttons) = 0;
	/** Called at the platform's steady redraw rate, before pending redraws are made. */
	virtual void platformOnIdle () = 0;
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
	/** Destroys the window; no callback is made after this. */
	virtual void close () = 0;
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
