#pragma once

#include "../cbuttonstate.h"

#include <cstdint>

namespace VSTGUI {

class CControl;

/** Told when a control's value or tag changes and when the user starts and stops editing it. */
class IControlListener
{
public:
	virtual ~IControlListener () noexcept = default;
	virtual void valueChanged (CControl* pControl) = 0;
	virtual int32_t controlModifierClicked (CControl*, CButtonState) { return 0; }
	virtual void controlBeginEdit (CControl*) {}
	virtual void controlEndEdit (CControl*) {}
	virtual void controlTagWillChange (CControl*) {}
	virtual void controlTagDidChange (CControl*) {}
};

} // namespace VSTGUI
