/*
 * Draws a rotary knob, with an optional corona arc and a line or dot handle, and turns mouse drags
 * and the wheel into a normalized value. Angles are degrees from atan2 around the view centre,
 * starting at startAngle and spanning rangeAngle. A press opens an edit and takes its drag mode
 * from the frame's knob mode; moves apply that mode, and the release closes the edit. Every user
 * change goes through setValueFromUser, which notifies listeners only when the value really
 * changed.
 */
#include "cknob.h"

#include "../cdrawcontext.h"
#include "../cframe.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {
constexpr double kPi = 3.14159265358979323846;
double degToRad (double d) { return d * kPi / 180.; }
double radToDeg (double r) { return r * 180. / kPi; }
} // namespace

CKnob::CKnob (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
: CControl (size, listener, tag, background)
{
}

double CKnob::angleOf (const CPoint& where) const
{
	const CPoint c = getViewSize ().getCenter ();
	// atan2 gives -180..180 degrees, the same convention that pointFromValue turns back into a
	// point with cos and sin.
	return radToDeg (std::atan2 (where.y - c.y, where.x - c.x));
}

float CKnob::valueFromPoint (const CPoint& where) const
{
	// A zero or negative sweep has no mapping, so the value stays as it is.
	if (!(rangeAngle > 0.f))
		return getValueNormalized ();
	// The angle is measured from the start and folded into 0..360: with start 135 and range 270, a
	// point at 45 degrees gives fmod (-90) = -90, then 270, which is value 1.0.
	double d = std::fmod (angleOf (where) - startAngle, 360.);
	if (d < 0.)
		d += 360.;
	// With range 270, d = 300 is 30 past the end and 60 before the start, so it snaps to 1.
	if (d > rangeAngle)
	{
		// In the dead zone: snap to the nearer end.
		return (d - rangeAngle) < (360. - d) ? 1.f : 0.f;
	}
	return static_cast<float> (d / rangeAngle);
}

CPoint CKnob::pointFromValue (float normValue, CCoord radius) const
{
	const double a = degToRad (startAngle + normValue * rangeAngle);
	const CPoint c = getViewSize ().getCenter ();
	return {c.x + std::cos (a) * radius, c.y + std::sin (a) * radius};
}

void CKnob::setValueFromUser (float normValue)
{
	const float before = getValue ();
	setValueNormalized (std::clamp (normValue, 0.f, 1.f));
	// Listeners hear only real changes, so dragging through the dead zone at an end sends nothing.
	if (getValue () != before)
		valueChanged ();
}

void CKnob::draw (CDrawContext* context)
{
	const CRect& r = getViewSize ();
	if (background)
		background->draw (context, r);

	const float v = getValueNormalized ();
	const CCoord radius = std::min (r.getWidth (), r.getHeight ()) / 2.;
	if (drawStyle & kCoronaDrawing)
	{
		CRect arcRect (r.getCenter (), CPoint ());
		// The arc is stroked along its centre line, so half the line width is taken off to keep
		// the stroke inside the inset.
		const CCoord cr = radius - coronaInset - coronaLineWidth / 2.;
		arcRect.extend (cr, cr);
		double from = startAngle;
		double to = startAngle + v * rangeAngle;
		// Drawn from the centre, the arc spans from the midpoint to the value; the swap below
		// orders the ends when the value lies below the middle.
		if (drawStyle & kCoronaFromCenter)
			from = startAngle + rangeAngle / 2.;
		if (to < from)
			std::swap (from, to);
		// Near-zero arcs and a non-positive radius are not drawn.
		if (to - from > 0.01 && cr > 0.)
		{
			context->setFrameColor (coronaColor);
			context->setLineWidth (coronaLineWidth);
			context->drawArc (arcRect, from, to, kDrawStroked);
		}
	}
	if (!(drawStyle & kSkipHandleDrawing))
	{
		const CCoord outer = radius - inset;
		if (drawStyle & kHandleCircleDrawing)
		{
			const CCoord dot = handleLineWidth * 1.5;
			const CPoint p = pointFromValue (v, outer - dot);
			CRect dotRect (p, CPoint ());
			dotRect.extend (dot, dot);
			context->setFillColor (colorHandle);
			context->drawEllipse (dotRect, kDrawFilled);
		}
		else
		{
			const CPoint outerPoint = pointFromValue (v, outer);
			const CPoint innerPoint = pointFromValue (v, outer * 0.45);
			// A shadow line, offset by 0.5 across and 1 down and 2 wider, is drawn beneath the
			// handle only when its color is not fully transparent.
			if (colorShadowHandle.alpha)
			{
				context->setFrameColor (colorShadowHandle);
				context->setLineWidth (handleLineWidth + 2.);
				context->drawLine (innerPoint + CPoint (0.5, 1.), outerPoint + CPoint (0.5, 1.));
			}
			context->setFrameColor (colorHandle);
			context->setLineWidth (handleLineWidth);
			context->drawLine (innerPoint, outerPoint);
		}
	}
	setDirty (false);
}

CMouseEventResult CKnob::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	// The Ctrl-click reset is a complete edit by itself, so no drag starts.
	if (checkDefaultValue (buttons))
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;

	beginEdit ();
	firstPoint = where;
	startValue = getValueNormalized ();
	lastAngle = angleOf (where);
	lastModifiers = buttons.getModifierState ();
	// Without a frame circular mode is used; only circular mode jumps to the pointed angle at
	// once, and the other modes wait for movement.
	dragMode = getFrame () ? getFrame ()->getKnobMode () : kCircularMode;
	if (dragMode == kCircularMode)
		setValueFromUser (valueFromPoint (where));
	return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!isEditing ())
		return kMouseEventNotHandled;
	switch (dragMode)
	{
		case kCircularMode: setValueFromUser (valueFromPoint (where)); break;
		case kRelativCircularMode:
		{
			const double angle = angleOf (where);
			double delta = angle - lastAngle;
			// Wrapping keeps a crossing of the ±180 line from counting as almost a full turn:
			// going from 170 to -170 is +20, not -340.
			if (delta > 180.)
				delta -= 360.;
			else if (delta < -180.)
				delta += 360.;
			lastAngle = angle;
			if (rangeAngle > 0.f)
				setValueFromUser (getValueNormalized () + static_cast<float> (delta / rangeAngle));
			break;
		}
		default:
		{
			// Changing Shift mid-drag starts a new leg from here, so the value never jumps.
			if (buttons.getModifierState () != lastModifiers)
			{
				firstPoint = where;
				startValue = getValueNormalized ();
				lastModifiers = buttons.getModifierState ();
			}
			// Units of movement for the full range: with 200, a move with dx 50 and a y 50 smaller
			// adds 100 / 200 = 0.5; Shift multiplies the range by zoomFactor for finer control.
			CCoord range = knobRange > 0. ? knobRange : 200.;
			if (buttons.isShiftSet ())
				range *= zoomFactor;
			const CCoord diff = (firstPoint.y - where.y) + (where.x - firstPoint.x);
			setValueFromUser (startValue + static_cast<float> (diff / range));
			break;
		}
	}
	return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp (CPoint&, const CButtonState&)
{
	if (isEditing ())
		endEdit ();
	return kMouseEventHandled;
}

bool CKnob::onWheel (const CPoint&, const CMouseWheelAxis& axis, const float& distance,
                     const CButtonState& buttons)
{
	// Only vertical wheel motion is used; zero distance is declined.
	if (axis != kMouseWheelAxisY || distance == 0.f)
		return false;
	// With wheelInc 0.1 and distance 1 the value moves by 0.1 of the range; Shift divides the step
	// by zoomFactor.
	float step = wheelInc * distance;
	if (buttons.isShiftSet ())
		step /= zoomFactor;
	// Each wheel event is one complete edit.
	beginEdit ();
	setValueFromUser (getValueNormalized () + step);
	endEdit ();
	return true;
}

} // namespace VSTGUI
