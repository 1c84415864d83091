/*
 * Base view behavior: size, visibility, transparency, alpha and background, plus the dirty flag
 * and invalidation through the parent container. It also gives default event handlers that handle
 * nothing and converts coordinates through the parent chain. attached and removed keep the parent
 * links, idle registration and focus in step with the window. Each of these changes is reported to
 * the registered view listeners.
 */
#include "cview.h"

#include "cdrawcontext.h"
#include "cframe.h"
#include "iviewlistener.h"
#include "../uidescription/icontroller.h"

namespace VSTGUI {

CView::CView (const CRect& size) : size (size) {}

CView::~CView () noexcept = default;

void CView::beforeDelete ()
{
	// The controller may still talk to this view (and its children) while it goes.
	destroyOwnedController ();
	// Listeners hear of the deletion after the controller is gone, and are then forgotten.
	forEachViewListener ([this] (IViewListener* l) { l->viewWillDelete (this); });
	viewListeners.clear ();
}

void CView::setOwnedController (IController* controller)
{
	// An earlier controller is destroyed before the new one is taken.
	destroyOwnedController ();
	ownedController.reset (controller);
}

void CView::destroyOwnedController ()
{
	// Released before it is destroyed, so the view no longer names it while it goes.
	std::unique_ptr<IController> c (ownedController.release ());
}

void CView::draw (CDrawContext* context)
{
	if (background)
		background->draw (context, size);
	setDirty (false);
}

void CView::drawRect (CDrawContext* context, const CRect& updateRect)
{
	ConcatClip clip (context, updateRect);
	// Alpha multiplies into the context's current global alpha: 0.5 over a context at 0.8 draws at
	// 0.4.
	if (alphaValue < 1.f)
		context->setGlobalAlpha (context->getGlobalAlpha () * alphaValue);
	draw (context);
	setDirty (false);
}

void CView::setDirty (bool state)
{
	dirty = state;
	// Only setting the flag asks for a repaint; clearing it after a draw does not.
	if (state)
		invalid ();
}

void CView::invalidRect (const CRect& rect)
{
	// Nothing is invalidated while detached, hidden or without a parent; the request goes to the
	// parent container for its child.
	if (viewAttached && visible && parentView)
	{
		if (auto* container = parentView->asViewContainer ())
			container->invalidChildRect (rect);
	}
}

CMouseEventResult CView::onMouseDown (CPoint&, const CButtonState&)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp (CPoint&, const CButtonState&)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved (CPoint&, const CButtonState&)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseCancel () { return kMouseEventNotImplemented; }

bool CView::onWheel (const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&)
{
	return false;
}

int32_t CView::onKeyDown (VstKeyCode&) { return kKeyEventNotHandled; }

int32_t CView::onKeyUp (VstKeyCode&) { return kKeyEventNotHandled; }

void CView::takeFocus ()
{
	forEachViewListener ([this] (IViewListener* l) { l->viewTookFocus (this); });
}

void CView::looseFocus ()
{
	forEachViewListener ([this] (IViewListener* l) { l->viewLostFocus (this); });
}

bool CView::hitTest (const CPoint& where, const CButtonState&) { return size.pointInside (where); }

void CView::setViewSize (const CRect& rect, bool doInvalid)
{
	if (rect == size)
		return;
	const CRect old = size;
	// Invalidating before and after the change repaints both the old and the new area.
	if (doInvalid)
		invalid ();
	size = rect;
	if (doInvalid)
		invalid ();
	forEachViewListener ([&] (IViewListener* l) { l->viewSizeChanged (this, old); });
}

CPoint& CView::localToFrame (CPoint& point) const
{
	// Adds the top-left of each ancestor's view size up to the root; frameToLocal subtracts the
	// same amounts.
	for (auto* p = parentView; p; p = p->getParentView ())
		point.offset (p->getViewSize ().left, p->getViewSize ().top);
	return point;
}

CPoint& CView::frameToLocal (CPoint& point) const
{
	for (auto* p = parentView; p; p = p->getParentView ())
		point.offset (-p->getViewSize ().left, -p->getViewSize ().top);
	return point;
}

void CView::setWantsIdle (bool state)
{
	if (idle == state)
		return;
	idle = state;
	// Registers only while attached; for a view that already wants idle, attached and removed
	// register and unregister it.
	if (viewAttached && parentFrame && parentFrame != this)
	{
		if (state)
			parentFrame->registerIdleView (this);
		else
			parentFrame->unregisterIdleView (this);
	}
}

void CView::setBackground (CBitmap* bitmap)
{
	background = bitmap;
	setDirty ();
}

void CView::setTransparency (bool state)
{
	if (transparent != state)
	{
		transparent = state;
		setDirty ();
	}
}

void CView::setVisible (bool state)
{
	if (visible == state)
		return;
	// Invalidated before hiding and after showing, so the area is marked while the view still
	// counts as visible.
	if (!state)
		invalid ();
	visible = state;
	if (state)
		invalid ();
}

void CView::setAlphaValue (float alpha)
{
	if (alphaValue != alpha)
	{
		alphaValue = alpha;
		setDirty ();
	}
}

bool CView::attached (CView* parent)
{
	// A second attach is refused and changes nothing; a null parent keeps the current links.
	if (viewAttached)
		return false;
	if (parent)
	{
		parentView = parent;
		parentFrame = parent->getFrame ();
	}
	viewAttached = true;
	if (idle && parentFrame && parentFrame != this)
		parentFrame->registerIdleView (this);
	forEachViewListener ([this] (IViewListener* l) { l->viewAttached (this); });
	invalid ();
	return true;
}

bool CView::removed (CView*)
{
	if (!viewAttached)
		return false;
	invalid ();
	// Keys never go to a view that left the window.
	if (parentFrame && parentFrame != this && parentFrame->getFocusView () == this)
		parentFrame->setFocusView (nullptr);
	viewAttached = false;
	if (idle && parentFrame && parentFrame != this)
		parentFrame->unregisterIdleView (this);
	forEachViewListener ([this] (IViewListener* l) { l->viewRemoved (this); });
	destroyOwnedController ();
	// Only a view with a parent drops its frame link; a parentless view keeps it.
	if (parentView)
		parentFrame = nullptr;
	return true;
}

void CView::registerViewListener (IViewListener* listener)
{
	// Null and already registered listeners are ignored, so each listener is told once per event.
	if (listener &&
	    std::find (viewListeners.begin (), viewListeners.end (), listener) == viewListeners.end ())
		viewListeners.push_back (listener);
}

void CView::unregisterViewListener (IViewListener* listener)
{
	auto it = std::find (viewListeners.begin (), viewListeners.end (), listener);
	if (it != viewListeners.end ())
		viewListeners.erase (it);
}

} // namespace VSTGUI
