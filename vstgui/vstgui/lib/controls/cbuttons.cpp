/*
 * Draws a two-state button and toggles it on a left click, sending each toggle to the listeners as
 * one complete edit.
 */
#include "cbuttons.h"

#include "../cdrawcontext.h"

namespace VSTGUI {

COnOffButton::COnOffButton (const CRect& size, IControlListener* listener, int32_t tag,
                            CBitmap* background)
: CControl (size, listener, tag, background)
{
	// Up and Down: on and off.
	setKeyboardSteps (1.f, 1.f);
}

void COnOffButton::draw (CDrawContext* context)
{
	const CRect& r = getViewSize ();
	if (background)
	{
		// The bitmap stacks the off picture above the on picture, each one view tall, so the on
		// state is read one view height down.
		const CCoord offset = isOn () ? r.getHeight () : 0.;
		background->draw (context, r, CPoint (0., offset));
	}
	else
	{
		// Without a picture: a plain frame, filled while on.
		CRect box (r);
		box.inset (1., 1.);
		context->setFillColor (isOn () ? CColor (220, 160, 60) : CColor (60, 60, 64));
		context->setFrameColor (CColor (20, 20, 22));
		context->setLineWidth (1.);
		context->drawRoundRect (box, 3., kDrawFilledAndStroked);
	}
	setDirty (false);
}

CMouseEventResult COnOffButton::onMouseDown (CPoint&, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	beginEdit ();
	// The value jumps to the other end of the range; isOn tests against the midpoint, so 0.6 in
	// 0..1 counts as on and goes to 0.
	setValue (isOn () ? getMin () : getMax ());
	valueChanged ();
	endEdit ();
	return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

} // namespace VSTGUI
