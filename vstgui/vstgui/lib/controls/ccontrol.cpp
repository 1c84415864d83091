/*
 * Keeps a control's value inside its min/max, converts it to and from a 0..1 share, and notifies
 * the main listener and then the registered sub-listeners of value changes, tag changes and edit
 * begin/end. Edits nest through a counter, so listeners see one begin and one end for each
 * outermost pair. Removal or a cancelled mouse closes any edit still open. Keyboard Up/Down steps
 * and the Ctrl-click reset each run as a complete edit of their own.
 */
#include "ccontrol.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CControl::CControl (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
: CView (size), listener (listener), tag (tag)
{
	if (background)
		setBackground (background);
}

CControl::~CControl () noexcept = default;

template <class F>
void CControl::forEachListener (F f)
{
	if (listener)
		f (listener);
	// A sub-listener may unregister itself (or others) while it is called.
	auto copy = subListeners;
	for (auto* l : copy)
	{
		// The check skips a listener removed during the loop; one added during the loop is not
		// called this round.
		if (std::find (subListeners.begin (), subListeners.end (), l) != subListeners.end ())
			f (l);
	}
}

void CControl::setValue (float val)
{
	if (std::isnan (val))
		return;
	// The bounds are ordered first, so an inverted range (vmin 1, vmax 0) still clamps to 0..1;
	// NaN is refused above.
	val = std::clamp (val, std::min (vmin, vmax), std::max (vmin, vmax));
	if (val != value)
	{
		value = val;
		setDirty ();
	}
}

void CControl::setValueNormalized (float val)
{
	if (std::isnan (val))
		return;
	val = std::clamp (val, 0.f, 1.f);
	// With vmin 2 and vmax 10, 0.25 becomes 2 + 0.25 * 8 = 4.
	setValue (vmin + val * getRange ());
}

float CControl::getValueNormalized () const
{
	const float range = getRange ();
	// A zero-width range would divide by zero, so it reports 0.
	if (range == 0.f)
		return 0.f;
	return std::clamp ((value - vmin) / range, 0.f, 1.f);
}

void CControl::bounceValue ()
{
	value = std::clamp (value, std::min (vmin, vmax), std::max (vmin, vmax));
}

void CControl::setTag (int32_t val)
{
	forEachListener ([this] (IControlListener* l) { l->controlTagWillChange (this); });
	tag = val;
	forEachListener ([this] (IControlListener* l) { l->controlTagDidChange (this); });
}

void CControl::registerControlListener (IControlListener* l)
{
	if (l && std::find (subListeners.begin (), subListeners.end (), l) == subListeners.end ())
		subListeners.push_back (l);
}

void CControl::unregisterControlListener (IControlListener* l)
{
	auto it = std::find (subListeners.begin (), subListeners.end (), l);
	if (it != subListeners.end ())
		subListeners.erase (it);
}

void CControl::valueChanged ()
{
	forEachListener ([this] (IControlListener* l) { l->valueChanged (this); });
}

void CControl::beginEdit ()
{
	// Only the outermost begin reaches the listeners; editing counts the nesting depth.
	if (editing++ == 0)
		forEachListener ([this] (IControlListener* l) { l->controlBeginEdit (this); });
}

void CControl::endEdit ()
{
	// An unmatched endEdit is ignored, so the counter never goes below zero.
	if (editing == 0)
		return;
	if (--editing == 0)
		forEachListener ([this] (IControlListener* l) { l->controlEndEdit (this); });
}

bool CControl::checkDefaultValue (const CButtonState& buttons)
{
	// Only a left click whose modifier state is exactly Control resets.
	if (!buttons.isLeftButton () || buttons.getModifierState () != kControl)
		return false;
	beginEdit ();
	setValue (defaultValue);
	valueChanged ();
	endEdit ();
	return true;
}

void CControl::setKeyboardSteps (float step, float fineStep)
{
	// Zero or negative steps are ignored, and the previous steps stay.
	if (step > 0.f && fineStep > 0.f)
	{
		keyStep = step;
		fineKeyStep = fineStep;
	}
}

namespace {
bool isStepKey (const VstKeyCode& key)
{
	return (key.virt == VKEY_UP || key.virt == VKEY_DOWN) && key.onlyModifiers (MODIFIER_SHIFT);
}
} // namespace

int32_t CControl::onKeyDown (VstKeyCode& key)
{
	if (!isStepKey (key))
		return kKeyEventNotHandled;
	// Shift picks the fine step.
	const float step = getKeyboardStep (key.modifier & MODIFIER_SHIFT);
	const float now = getValueNormalized ();
	// Steps are shares of the 0..1 range: at 0.995 with step 0.01, Up clamps to 1.0; at 1.0
	// nothing changes and no edit is sent, yet the key still counts as handled.
	const float target = std::clamp (now + (key.virt == VKEY_UP ? step : -step), 0.f, 1.f);
	if (target != now)
	{
		beginEdit ();
		setValueNormalized (target);
		valueChanged ();
		endEdit ();
	}
	return kKeyEventHandled;
}

int32_t CControl::onKeyUp (VstKeyCode& key)
{
	// Releasing a step key is claimed too, matching its press.
	return isStepKey (key) ? kKeyEventHandled : kKeyEventNotHandled;
}

bool CControl::removed (CView* parent)
{
	// An edit never stays open on the host's side.
	while (editing > 0)
		endEdit ();
	return CView::removed (parent);
}

CMouseEventResult CControl::onMouseCancel ()
{
	while (editing > 0)
		endEdit ();
	return kMouseEventHandled;
}

} // namespace VSTGUI
