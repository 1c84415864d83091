#include "cframe.h"

#include "cdrawcontext.h"
#include "platform/platformfactory.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace VSTGUI {

namespace {
/** Milliseconds of the steady clock, wrapping around as the window systems' times do. */
uint32_t nowMs ()
{
	return static_cast<uint32_t> (std::chrono::duration_cast<std::chrono::milliseconds> (
	                                  std::chrono::steady_clock::now ().time_since_epoch ())
	                                  .count ());
}

bool containsInFrame (const CView* view, const CPoint& where)
{
	CPoint topLeft = view->getViewSize ().getTopLeft ();
	view->localToFrame (topLeft);
	return CRect (topLeft, view->getViewSize ().getSize ()).pointInside (where);
}
} // namespace

CFrame::CFrame (const CRect& size, VSTGUIEditorInterface* editor) : CViewContainer (size), editor (editor)
{
	parentFrame = this;
}

CFrame::~CFrame () noexcept = default;

bool CFrame::open (void* parent, PlatformType type, IPlatformFrameConfig* config)
{
	if (isAttached ())
		return false;
	if (parent)
	{
		platformFrame = getPlatformFactory ().createFrame (this, getViewSize (), parent, type, config);
		if (!platformFrame)
			return false;
		platformFrame->setScaleFactor (getDeviceScale ());
	}
	attached (nullptr);
	parentFrame = this;
	invalid ();
	return true;
}

void CFrame::close ()
{
	removeAll ();
	removed (nullptr);
	forget ();
}

bool CFrame::removed (CView* parent)
{
	setFocusView (nullptr);
	const bool result = CViewContainer::removed (parent);
	focusView = nullptr;
	parentFrame = this;
	if (platformFrame)
		platformFrame->close ();
	platformFrame.reset ();
	return result;
}

int32_t CFrame::getKnobMode () const { return editor ? editor->getKnobMode () : kCircularMode; }

bool CFrame::setScaleFactor (double factor)
{
	if (!(factor >= 0.5 && factor <= 8.))
		return false;
	scaleFactor = factor;
	updatePlatformScale ();
	return true;
}

bool CFrame::setZoom (double factor)
{
	if (!(factor >= kMinZoom && factor <= kMaxZoom))
		return false;
	zoom = factor;
	updatePlatformScale ();
	return true;
}

void CFrame::updatePlatformScale ()
{
	// One transform for everything: the platform draws each coordinate unit this large.
	if (platformFrame)
		platformFrame->setScaleFactor (getDeviceScale ());
	invalid ();
}

void CFrame::setFocusView (CView* view)
{
	if (view == focusView)
		return;
	if (view && (view == this || !view->isAttached () || view->getFrame () != this))
		return;
	CView* old = std::exchange (focusView, view);
	if (old)
		old->looseFocus ();
	if (view && focusView == view)
		view->takeFocus ();
	updateKeyboardHold ();
}

void CFrame::updateKeyboardHold ()
{
	if (platformFrame)
		platformFrame->holdKeyboard (focusView && focusView->holdsKeyboard ());
}

void CFrame::platformOnPressOutside ()
{
	// A click elsewhere: the focus view lets go (an open text field applies its text).
	SharedPointer<CFrame> guard (this);
	setFocusView (nullptr);
}

int32_t CFrame::keyToFocusView (VstKeyCode& key, bool down)
{
	SharedPointer<CFrame> guard (this);
	if (!focusView)
		return kKeyEventNotHandled;
	SharedPointer<CView> view (focusView);
	return down ? view->onKeyDown (key) : view->onKeyUp (key);
}

int32_t CFrame::onKeyDown (VstKeyCode& key) { return keyToFocusView (key, true); }

int32_t CFrame::onKeyUp (VstKeyCode& key) { return keyToFocusView (key, false); }

CButtonState CFrame::withDoubleClick (const CPoint& where, const CButtonState& buttons, uint32_t time)
{
	if (!buttons.isLeftButton ())
	{
		lastClickTime.reset ();
		return buttons;
	}
	// Timed by the presses themselves, not by when they are handled: a host that is busy
	// delivers both late.
	const uint32_t limit = platformFrame ? platformFrame->getDoubleClickTime () : kDoubleClickMs;
	const bool isDouble = lastClickTime && static_cast<uint32_t> (time - *lastClickTime) <= limit &&
	                      std::abs (where.x - lastClickPoint.x) <= kDoubleClickDistance &&
	                      std::abs (where.y - lastClickPoint.y) <= kDoubleClickDistance;
	// A third press starts counting anew.
	if (isDouble)
		lastClickTime.reset ();
	else
		lastClickTime = time;
	lastClickPoint = where;
	return isDouble ? CButtonState (buttons.state | kDoubleClick) : buttons;
}

void CFrame::flushRedraws ()
{
	if (platformFrame)
		platformFrame->flushRedraws ();
}

void CFrame::scrollRect (const CRect& rect, const CPoint& distance)
{
	CRect r (rect);
	r.bound (getViewSize ());
	if (r.isEmpty ())
		return;
	if (!platformFrame || !platformFrame->scrollRect (r, distance))
		invalidRect (r);
}

void CFrame::registerIdleView (CView* view)
{
	if (view && std::find (idleViews.begin (), idleViews.end (), view) == idleViews.end ())
		idleViews.push_back (view);
}

void CFrame::unregisterIdleView (CView* view)
{
	idleViews.erase (std::remove (idleViews.begin (), idleViews.end (), view), idleViews.end ());
}

void CFrame::setViewSize (const CRect& rect, bool doInvalid)
{
	CRect r (0., 0., rect.getWidth (), rect.getHeight ());
	CViewContainer::setViewSize (r, false);
	if (platformFrame)
		platformFrame->setSize (r);
	if (doInvalid)
		invalid ();
}

void CFrame::invalidChildRect (const CRect& rect) { invalidRect (rect); }

void CFrame::invalidRect (const CRect& rect)
{
	if (!platformFrame)
		return;
	CRect r (rect);
	r.bound (getViewSize ());
	if (!r.isEmpty ())
		platformFrame->invalidRect (r);
}

void CFrame::platformDrawRect (CDrawContext* context, const CRect& rect)
{
	drawRect (context, rect);
}

CMouseEventResult CFrame::platformOnMouseDown (CPoint where, const CButtonState& pressed)
{
	return platformOnMouseDown (where, pressed, nowMs ());
}

CMouseEventResult CFrame::platformOnMouseDown (CPoint where, const CButtonState& pressed, uint32_t time)
{
	SharedPointer<CFrame> guard (this); // the host may close the editor in reaction
	const CButtonState buttons = withDoubleClick (where, pressed, time);
	// A click beside the focus view ends its focus first (a text field applies its text).
	if (focusView && !containsInFrame (focusView, where))
		setFocusView (nullptr);
	const auto result = onMouseDown (where, buttons);
	if (!isAttached ())
		return result;
	const bool taken =
	    result == kMouseEventHandled || result == kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	if (buttons.isRightButton ())
	{
		if (!taken && editor && editor->onContextMenu (where))
			return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
		return result;
	}
	// The view that took the click gets the keys; any other click gives them back.
	CView* hit = taken ? getViewAt (where, true) : nullptr;
	setFocusView (hit && hit->wantsFocus () ? hit : nullptr);
	return result;
}

CMouseEventResult CFrame::platformOnMouseMoved (CPoint where, const CButtonState& buttons)
{
	SharedPointer<CFrame> guard (this); // the host may close the editor in reaction
	return onMouseMoved (where, buttons);
}

CMouseEventResult CFrame::platformOnMouseUp (CPoint where, const CButtonState& buttons)
{
	SharedPointer<CFrame> guard (this); // the host may close the editor in reaction
	return onMouseUp (where, buttons);
}

CMouseEventResult CFrame::platformOnMouseExited (CPoint, const CButtonState&)
{
	// A drag keeps its view until the button comes up, inside the window or not.
	return kMouseEventHandled;
}

bool CFrame::platformOnMouseWheel (CPoint where, CMouseWheelAxis axis, float distance,
                                   const CButtonState& buttons)
{
	SharedPointer<CFrame> guard (this);
	return onWheel (where, axis, distance, buttons);
}

bool CFrame::platformOnKeyDown (VstKeyCode& key) { return onKeyDown (key) == kKeyEventHandled; }

bool CFrame::platformOnKeyUp (VstKeyCode& key) { return onKeyUp (key) == kKeyEventHandled; }

void CFrame::platformOnIdle ()
{
	SharedPointer<CFrame> guard (this);
	// The editor first: the values that it hands out now are the ones the views then show.
	if (editor)
		editor->onFrameIdle ();
	// A view may leave the window (or another one) while it is called.
	const auto views = idleViews;
	for (auto* view : views)
	{
		if (std::find (idleViews.begin (), idleViews.end (), view) != idleViews.end ())
			view->onIdle ();
	}
}

} // namespace VSTGUI
