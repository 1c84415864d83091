#include "cframe.h"

#include "cdrawcontext.h"
#include "platform/platformfactory.h"

namespace VSTGUI {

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
		platformFrame->setScaleFactor (scaleFactor);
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
	const bool result = CViewContainer::removed (parent);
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
	if (platformFrame)
		platformFrame->setScaleFactor (factor);
	invalid ();
	return true;
}

void CFrame::flushRedraws ()
{
	if (platformFrame)
		platformFrame->flushRedraws ();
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

CMouseEventResult CFrame::platformOnMouseDown (CPoint where, const CButtonState& buttons)
{
	SharedPointer<CFrame> guard (this); // the host may close the editor in reaction
	return onMouseDown (where, buttons);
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

void CFrame::platformOnIdle ()
{
	SharedPointer<CFrame> guard (this);
	if (editor)
		editor->onFrameIdle ();
}

} // namespace VSTGUI
