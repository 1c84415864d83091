#pragma once

#include "../cview.h"
#include "icontrollistener.h"

#include <vector>

namespace VSTGUI {

/** A view with a value between a minimum and a maximum, a tag, and listeners.
    The listener that the UI description gives comes first; others can register beside it. */
class CControl : public CView
{
public:
	CControl (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
	          CBitmap* background = nullptr);
	~CControl () noexcept override;

	//--- value
	virtual void setValue (float val);
	float getValue () const { return value; }
	virtual void setValueNormalized (float val);
	float getValueNormalized () const;
	virtual void setMin (float val) { vmin = val; }
	float getMin () const { return vmin; }
	virtual void setMax (float val) { vmax = val; }
	float getMax () const { return vmax; }
	float getRange () const { return vmax - vmin; }
	void setDefaultValue (float val) { defaultValue = val; }
	float getDefaultValue () const { return defaultValue; }
	void setWheelInc (float val) { wheelInc = val; }
	float getWheelInc () const { return wheelInc; }
	/** Up and Down change the value by these shares of the range (the fine one with Shift). */
	void setKeyboardSteps (float step, float fineStep);
	float getKeyboardStep (bool fine) const { return fine ? fineKeyStep : keyStep; }
	/** Keeps the value inside the range. */
	void bounceValue ();

	//--- identity and listeners
	virtual void setTag (int32_t val);
	int32_t getTag () const { return tag; }
	virtual void setListener (IControlListener* l) { listener = l; }
	IControlListener* getListener () const { return listener; }
	void registerControlListener (IControlListener* l);
	void unregisterControlListener (IControlListener* l);

	//--- editing
	/** Tells the listeners that the value changed (by the user). */
	virtual void valueChanged ();
	virtual void beginEdit ();
	virtual void endEdit ();
	bool isEditing () const { return editing > 0; }
	/** Ctrl-click resets to the default value; true if it did. */
	bool checkDefaultValue (const CButtonState& buttons);

	// CView
	bool removed (CView* parent) override;
	CMouseEventResult onMouseCancel () override;
	/** Up and Down step the value, each press one edit of its own. */
	int32_t onKeyDown (VstKeyCode& key) override;
	int32_t onKeyUp (VstKeyCode& key) override;
	bool wantsFocus () const override { return true; }

protected:
	template <class F>
	void forEachListener (F f);

	IControlListener* listener;
	std::vector<IControlListener*> subListeners;
	int32_t tag;
	int32_t editing {0};
	float value {0.f};
	float vmin {0.f};
	float vmax {1.f};
	float defaultValue {0.5f};
	float wheelInc {0.1f};
	float keyStep {0.01f};
	float fineKeyStep {0.001f};
};

} // namespace VSTGUI
