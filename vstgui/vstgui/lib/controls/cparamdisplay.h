#pragma once

#include "../ccolor.h"
#include "../cdrawcontext.h"
#include "../cfont.h"
#include "ccontrol.h"

#include <functional>
#include <string>

namespace VSTGUI {

/** Shows a value as text, on an optional background and frame. */
class CParamDisplay : public CControl
{
public:
	enum Style : int32_t
	{
		kNoTextStyle = 1 << 0,   // no text
		kNoDrawStyle = 1 << 1,   // nothing at all
		kNoFrame = 1 << 2,       // no frame
		kRoundRectStyle = 1 << 3 // rounded background and frame
	};

	/** Writes the text for a value; false to fall back to the plain number. */
	using ValueToStringFunction = std::function<bool (float value, std::string& text, CParamDisplay*)>;

	explicit CParamDisplay (const CRect& size, CBitmap* background = nullptr, int32_t style = 0);

	void setFont (CFontRef f);
	CFontRef getFont () const { return font; }
	void setFontColor (const CColor& c);
	const CColor& getFontColor () const { return fontColor; }
	void setBackColor (const CColor& c);
	const CColor& getBackColor () const { return backColor; }
	void setFrameColor (const CColor& c);
	const CColor& getFrameColor () const { return frameColor; }
	void setHoriAlign (CHoriTxtAlign a);
	CHoriTxtAlign getHoriAlign () const { return horiAlign; }
	void setStyle (int32_t s);
	int32_t getStyle () const { return style; }
	void setRoundRectRadius (CCoord r);
	CCoord getRoundRectRadius () const { return roundRectRadius; }
	void setFrameWidth (CCoord w);
	CCoord getFrameWidth () const { return frameWidth; }
	void setTextInset (const CPoint& p);
	const CPoint& getTextInset () const { return textInset; }
	void setPrecision (uint8_t p);
	uint8_t getPrecision () const { return precision; }
	void setValueToStringFunction (ValueToStringFunction f);

	/** The text this display shows for its value. */
	virtual std::string getDisplayText () const;

	// CView
	void draw (CDrawContext* context) override;

protected:
	void drawBack (CDrawContext* context);
	void drawText (CDrawContext* context, const std::string& text);

	SharedPointer<CFontDesc> font;
	CColor fontColor {kWhiteCColor};
	CColor backColor {kBlackCColor};
	CColor frameColor {kBlackCColor};
	CHoriTxtAlign horiAlign {kCenterText};
	int32_t style;
	CCoord roundRectRadius {4.};
	CCoord frameWidth {1.};
	CPoint textInset {0., 0.};
	uint8_t precision {2};
	ValueToStringFunction valueToString;
};

} // namespace VSTGUI
