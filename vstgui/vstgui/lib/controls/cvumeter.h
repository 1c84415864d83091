#pragma once

#include "ccontrol.h"

namespace VSTGUI {

/** A level meter of nbLed segments: the on picture over the part that the value reaches,
    the off picture over the rest. Display only. */
class CVuMeter : public CControl
{
public:
	enum Style : int32_t
	{
		kHorizontal = 1 << 0,
		kVertical = 1 << 1
	};

	CVuMeter (const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, int32_t nbLed,
	          int32_t style = kVertical);

	void setOnBitmap (CBitmap* b);
	CBitmap* getOnBitmap () const { return onBitmap; }
	void setOffBitmap (CBitmap* b);
	CBitmap* getOffBitmap () const { return offBitmap; }
	void setNbLed (int32_t n);
	int32_t getNbLed () const { return nbLed; }
	void setStyle (int32_t s);
	int32_t getStyle () const { return style; }
	/** How far the value may fall per update (1: no fall-back). */
	void setDecreaseStepValue (float v) { decreaseValue = v; }
	float getDecreaseStepValue () const { return decreaseValue; }

	/** Segments lit for the current value. */
	int32_t getLitSegments () const;

	// CControl
	void setValue (float val) override;
	void draw (CDrawContext* context) override;

private:
	SharedPointer<CBitmap> onBitmap;
	SharedPointer<CBitmap> offBitmap;
	int32_t nbLed;
	int32_t style;
	float decreaseValue {1.f};
};

/** A two-state indicator: lit when its value is above the middle of its range. Its bitmap holds
    the off picture above the lit one. Display only. */
class CLamp : public CControl
{
public:
	CLamp (const CRect& size, int32_t tag = -1, CBitmap* background = nullptr);

	bool isLit () const { return getValue () > getMin () + getRange () / 2.f; }

	// CControl
	void setValue (float val) override;
	void draw (CDrawContext* context) override;
};

} // namespace VSTGUI
