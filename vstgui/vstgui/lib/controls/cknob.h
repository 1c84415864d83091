#pragma once

#include "../ccolor.h"
#include "ccontrol.h"

namespace VSTGUI {

/** A rotary control. How mouse movement turns it follows the frame's knob mode: circular
    (jumps to the clicked angle), relative circular, or linear (up and right turn it up). */
class CKnob : public CControl
{
public:
	enum DrawStyle : int32_t
	{
		kHandleCircleDrawing = 1 << 0, // a dot instead of a line
		kCoronaDrawing = 1 << 1,       // an arc from the start (or centre) to the value
		kCoronaFromCenter = 1 << 2,
		kSkipHandleDrawing = 1 << 3
	};

	CKnob (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background);

	//--- geometry: angles in degrees, clockwise from 3 o'clock
	void setStartAngle (float a) { startAngle = a; setDirty (); }
	float getStartAngle () const { return startAngle; }
	void setRangeAngle (float a) { rangeAngle = a; setDirty (); }
	float getRangeAngle () const { return rangeAngle; }
	void setInsetValue (CCoord v) { inset = v; setDirty (); }
	CCoord getInsetValue () const { return inset; }
	void setCoronaInset (CCoord v) { coronaInset = v; setDirty (); }
	CCoord getCoronaInset () const { return coronaInset; }
	/** Pixels of linear movement for the whole range. */
	void setKnobRange (CCoord r) { knobRange = r; }
	CCoord getKnobRange () const { return knobRange; }
	/** How much finer the movement is with Shift held. */
	void setZoomFactor (float f) { zoomFactor = f; }
	float getZoomFactor () const { return zoomFactor; }

	//--- looks
	void setDrawStyle (int32_t style) { drawStyle = style; setDirty (); }
	int32_t getDrawStyle () const { return drawStyle; }
	void setCoronaColor (const CColor& c) { coronaColor = c; setDirty (); }
	const CColor& getCoronaColor () const { return coronaColor; }
	void setColorHandle (const CColor& c) { colorHandle = c; setDirty (); }
	const CColor& getColorHandle () const { return colorHandle; }
	void setColorShadowHandle (const CColor& c) { colorShadowHandle = c; setDirty (); }
	const CColor& getColorShadowHandle () const { return colorShadowHandle; }
	void setHandleLineWidth (CCoord w) { handleLineWidth = w; setDirty (); }
	CCoord getHandleLineWidth () const { return handleLineWidth; }
	void setCoronaLineWidth (CCoord w) { coronaLineWidth = w; setDirty (); }
	CCoord getCoronaLineWidth () const { return coronaLineWidth; }

	/** The normalized value that the angle of where (container coordinates) points to. */
	float valueFromPoint (const CPoint& where) const;
	/** The point at the value's angle, at distance radius from the centre. */
	CPoint pointFromValue (float normValue, CCoord radius) const;

	// CView
	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
	              const CButtonState& buttons) override;

protected:
	double angleOf (const CPoint& where) const;
	void setValueFromUser (float normValue);

	float startAngle {135.f};
	float rangeAngle {270.f};
	CCoord inset {3.};
	CCoord coronaInset {0.};
	CCoord knobRange {200.};
	float zoomFactor {10.f};
	int32_t drawStyle {0};
	CColor coronaColor {kWhiteCColor};
	CColor colorHandle {kWhiteCColor};
	CColor colorShadowHandle {kTransparentCColor};
	CCoord handleLineWidth {2.};
	CCoord coronaLineWidth {3.};

	// drag state
	int32_t dragMode {2};
	CPoint firstPoint;
	float startValue {0.f};
	double lastAngle {0.};
	int32_t lastModifiers {0};

};

} // namespace VSTGUI
