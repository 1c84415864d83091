/*
 * Keeps child views in a vector ordered back to front, so the last one added is drawn last and
 * asked first about input. Drawing clips to the update area, moves into the container's own
 * coordinates and skips whatever lies behind the topmost child that paints the area opaquely.
 * Input arrives in the parent's coordinates and is shifted by the container's origin before it is
 * passed on. A click that a child handles makes that child the mouseDownView, which alone gets the
 * moves, the release or the cancel that follow. Several loops walk a copy of the list and re-check
 * isChild, since a child's callback may add or remove views.
 */
#include "cviewcontainer.h"

#include "cdrawcontext.h"

namespace VSTGUI {

CViewContainer::CViewContainer (const CRect& size) : CView (size) {}

CViewContainer::~CViewContainer () noexcept = default;

void CViewContainer::beforeDelete ()
{
	// The sub-controller goes while the views that it knows still exist.
	destroyOwnedController ();
	removeAll ();
	CView::beforeDelete ();
}

bool CViewContainer::addView (CView* view)
{
	if (!view || view->getParentView () || view == this)
		return false;
	children.push_back (view);
	view->setParentView (this);
	// Only a container that is already attached attaches the new view now; otherwise attached()
	// does it later for all children.
	if (isAttached ())
		view->attached (this);
	return true;
}

bool CViewContainer::removeView (CView* view, bool withForget)
{
	auto it = std::find (children.begin (), children.end (), view);
	if (it == children.end ())
		return false;
	// A view in the middle of a click is cancelled first, so it does not wait for a release that
	// will never reach it.
	if (mouseDownView == view)
	{
		view->onMouseCancel ();
		mouseDownView = nullptr;
	}
	if (view->isAttached ())
		view->removed (this);
	// Looked up again: removing may have changed the list.
	it = std::find (children.begin (), children.end (), view);
	if (it != children.end ())
		children.erase (it);
	view->setParentView (nullptr);
	// Drops the reference that addView took over; with false the caller keeps the view alive.
	if (withForget)
		view->forget ();
	return true;
}

bool CViewContainer::removeAll (bool withForget)
{
	// Back to front, so that the ones added first go last.
	while (!children.empty ())
		removeView (children.back (), withForget);
	return true;
}

CView* CViewContainer::getView (uint32_t index) const
{
	return index < children.size () ? children[index] : nullptr;
}

bool CViewContainer::isChild (CView* view, bool deep) const
{
	for (auto* child : children)
	{
		if (child == view)
			return true;
		if (deep)
		{
			if (auto* c = child->asViewContainer (); c && c->isChild (view, true))
				return true;
		}
	}
	return false;
}

CView* CViewContainer::getViewAt (const CPoint& where, bool deep) const
{
	// From the back of the list, so the topmost visible child under the point wins; mouse-disabled
	// children still count.
	for (auto it = children.rbegin (); it != children.rend (); ++it)
	{
		CView* child = *it;
		if (!child->isVisible () || !child->getViewSize ().pointInside (where))
			continue;
		if (deep)
		{
			if (auto* c = child->asViewContainer ())
			{
				CPoint local (where);
				// Into the nested container's own coordinates: where (50, 40) over a container at
				// left 30, top 10 becomes (20, 30).
				local.offset (-c->getViewSize ().left, -c->getViewSize ().top);
				if (auto* v = c->getViewAt (local, true))
					return v;
			}
		}
		// A container with nothing deeper under the point is itself the answer.
		return child;
	}
	return nullptr;
}

void CViewContainer::setBackgroundColor (const CColor& color)
{
	if (backgroundColor != color)
	{
		backgroundColor = color;
		setDirty ();
	}
}

void CViewContainer::drawBackgroundRect (CDrawContext* context, const CRect& localRect)
{
	if (transparent)
		return;
	const CRect local (0., 0., getWidth (), getHeight ());
	if (backgroundColor.alpha != 0)
	{
		context->setFillColor (backgroundColor);
		context->drawRect (CRect (localRect).bound (local), kDrawFilled);
	}
	if (background)
		background->draw (context, local);
}

void CViewContainer::draw (CDrawContext* context) { drawRect (context, getViewSize ()); }

void CViewContainer::drawRect (CDrawContext* context, const CRect& updateRect)
{
	CRect clip (updateRect);
	clip.bound (getViewSize ());
	if (clip.isEmpty ())
		return;
	context->saveGlobalState ();
	context->setClipRect (clip);
	if (alphaValue < 1.f)
		context->setGlobalAlpha (context->getGlobalAlpha () * alphaValue);
	context->translate (getViewSize ().left, getViewSize ().top);
	// The clip follows the translation: with the view at left 100, top 20, a clip of (110, 30,
	// 150, 60) becomes (10, 10, 50, 40), the coordinates that the children's sizes use.
	clip.offset (-getViewSize ().left, -getViewSize ().top);

	// What lies behind the topmost child that paints all of the area is not drawn.
	auto first = children.begin ();
	bool covered = false;
	// Each later covering child replaces an earlier one, so first ends at the topmost; when one
	// covers, neither the background nor the children below it are drawn.
	for (auto it = children.begin (); it != children.end (); ++it)
	{
		if ((*it)->isVisible () && (*it)->coversOpaquely (clip))
		{
			first = it;
			covered = true;
		}
	}
	if (!covered)
		drawBackgroundRect (context, clip);
	for (auto it = first; it != children.end (); ++it)
	{
		CView* child = *it;
		if (!child->isVisible () || !child->getViewSize ().rectOverlap (clip))
			continue;
		CRect childClip (clip);
		childClip.bound (child->getViewSize ());
		child->drawRect (context, childClip);
	}
	context->restoreGlobalState ();
	setDirty (false);
}

bool CViewContainer::coversOpaquely (const CRect& rect) const
{
	// The background bitmap is not considered: only a fully opaque colour, with nothing making the
	// view see-through and the rect within the view, counts.
	return !transparent && alphaValue >= 1.f && backgroundColor.alpha == 255 && getViewSize ().contains (rect);
}

void CViewContainer::invalidChildRect (const CRect& rect)
{
	CRect r (rect);
	// From this container's coordinates into its parent's: (5, 5, 15, 15) in a container at left
	// 100, top 20 becomes (105, 25, 115, 35) before it is bounded.
	r.offset (getViewSize ().left, getViewSize ().top);
	r.bound (getViewSize ());
	if (!r.isEmpty ())
		invalidRect (r);
}

void CViewContainer::setViewSize (const CRect& rect, bool doInvalid)
{
	const CRect old = getViewSize ();
	CView::setViewSize (rect, doInvalid);
	// A move alone leaves the children in place; only a change of width or height lays them out.
	if (old.getSize () != rect.getSize ())
		layoutChildren (old);
}

void CViewContainer::layoutChildren (const CRect& oldSize)
{
	const CCoord dw = getWidth () - oldSize.getWidth ();
	const CCoord dh = getHeight () - oldSize.getHeight ();
	for (auto* child : children)
	{
		const int32_t flags = child->getAutosizeFlags ();
		CRect r = child->getViewSize ();
		// A right flag moves the right edge by the growth; without the left flag the left edge
		// moves too, so the child keeps its width. Growing 40 wide, a child at 10..30 becomes
		// 50..70 with Right alone and 10..70 with Left and Right; Left or Top alone changes
		// nothing.
		if (flags & kAutosizeRight)
		{
			r.right += dw;
			if (!(flags & kAutosizeLeft))
				r.left += dw;
		}
		if (flags & kAutosizeBottom)
		{
			r.bottom += dh;
			if (!(flags & kAutosizeTop))
				r.top += dh;
		}
		if (r != child->getViewSize ())
			child->setViewSize (r);
	}
}

CMouseEventResult CViewContainer::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	CPoint local (where);
	local.offset (-getViewSize ().left, -getViewSize ().top);
	mouseDownView = nullptr;
	// Topmost first; a view that does not take the click lets the ones below have it.
	auto copy = children;
	for (auto it = copy.rbegin (); it != copy.rend (); ++it)
	{
		CView* child = *it;
		if (!isChild (child) || !child->isVisible () || !child->getMouseEnabled () ||
		    !child->hitTest (local, buttons))
			continue;
		CPoint p (local);
		const auto result = child->onMouseDown (p, buttons);
		if (result == kMouseEventHandled)
		{
			// Kept only if the handler did not take the child out; it then gets the moves and the
			// release.
			if (isChild (child))
				mouseDownView = child;
			return kMouseEventHandled;
		}
		// Taken, but nothing follows, so no target is kept; any other result lets the views below
		// try.
		if (result == kMouseDownEventHandledButDontNeedMovedOrUpEvents)
			return result;
	}
	return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	// Cleared before the call, so events raised during it see no target; the release counts as
	// handled whatever the child returns.
	if (auto* view = std::exchange (mouseDownView, nullptr))
	{
		CPoint local (where);
		local.offset (-getViewSize ().left, -getViewSize ().top);
		view->onMouseUp (local, buttons);
		return kMouseEventHandled;
	}
	return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (mouseDownView)
	{
		CPoint local (where);
		local.offset (-getViewSize ().left, -getViewSize ().top);
		const auto result = mouseDownView->onMouseMoved (local, buttons);
		// A child that stops handling moves is cancelled and dropped, yet the move still counts as
		// handled here.
		if (result != kMouseEventHandled)
		{
			mouseDownView->onMouseCancel ();
			mouseDownView = nullptr;
		}
		return kMouseEventHandled;
	}
	return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseCancel ()
{
	if (auto* view = std::exchange (mouseDownView, nullptr))
		view->onMouseCancel ();
	return kMouseEventHandled;
}

bool CViewContainer::onWheel (const CPoint& where, const CMouseWheelAxis& axis,
                              const float& distance, const CButtonState& buttons)
{
	CPoint local (where);
	local.offset (-getViewSize ().left, -getViewSize ().top);
	auto copy = children;
	for (auto it = copy.rbegin (); it != copy.rend (); ++it)
	{
		CView* child = *it;
		if (!isChild (child) || !child->isVisible () || !child->getMouseEnabled () ||
		    !child->hitTest (local, buttons))
			continue;
		if (child->onWheel (local, axis, distance, buttons))
			return true;
	}
	return false;
}

bool CViewContainer::attached (CView* parent)
{
	if (!CView::attached (parent))
		return false;
	auto copy = children;
	for (auto* child : copy)
		if (isChild (child))
			child->attached (this);
	return true;
}

bool CViewContainer::removed (CView* parent)
{
	if (!isAttached ())
		return false;
	if (mouseDownView)
		onMouseCancel ();
	// The views inside leave first, then the container (and with it its controller).
	auto copy = children;
	for (auto* child : copy)
		if (isChild (child))
			child->removed (this);
	return CView::removed (parent);
}

} // namespace VSTGUI
