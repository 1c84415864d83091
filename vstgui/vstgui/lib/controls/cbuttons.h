#pragma once

#include "ccontrol.h"

namespace VSTGUI {

/** A two-state button: each click switches between minimum and maximum. Its bitmap holds the
    off picture above the on picture. */
class COnOffButton : public CControl
{
public:
	COnOffButton (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
	              CBitmap* background = nullptr);

	bool isOn () const { return getValue () > getMin () + getRange () / 2.f; }

	// CView
	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
};

} // namespace VSTGUI
