// Where views draw. The platform layer supplies the implementation.
#pragma once

#include "ccolor.h"
#include "cfont.h"
#include "crect.h"

#include <vector>

namespace VSTGUI {

class CBitmap;

enum CDrawStyle
{
	kDrawStroked = 0,
	kDrawFilled,
	kDrawFilledAndStroked
};

enum CHoriTxtAlign
{
	kLeftText = 0,
	kCenterText,
	kRightText
};

/** Drawing state is saved and restored as a whole; clips only ever shrink until restored. */
class CDrawContext : public CBaseObject
{
public:
	/** Saves the settings below and the back end's own state (clip, origin). */
	void saveGlobalState ()
	{
		saved.push_back ({frameColor, fillColor, fontColor, lineWidth, font, globalAlpha});
		platformSaveState ();
	}
	/** Restores the last saved state; nothing when none is saved. */
	void restoreGlobalState ()
	{
		if (saved.empty ())
			return;
		const Settings& s = saved.back ();
		frameColor = s.frameColor;
		fillColor = s.fillColor;
		fontColor = s.fontColor;
		lineWidth = s.lineWidth;
		font = s.font;
		globalAlpha = s.globalAlpha;
		saved.pop_back ();
		platformRestoreState ();
	}
	/** Intersects the clip with r (in current coordinates). */
	virtual void setClipRect (const CRect& r) = 0;
	/** Moves the origin of the current coordinates. */
	virtual void translate (CCoord dx, CCoord dy) = 0;
	/** Device pixels per coordinate unit. */
	virtual double getScaleFactor () const = 0;

	void setFrameColor (const CColor& c) { frameColor = c; }
	void setFillColor (const CColor& c) { fillColor = c; }
	void setFontColor (const CColor& c) { fontColor = c; }
	void setLineWidth (CCoord w) { lineWidth = w; }
	void setFont (CFontRef f) { font = f; }
	void setGlobalAlpha (float a) { globalAlpha = a; }
	const CColor& getFrameColor () const { return frameColor; }
	const CColor& getFillColor () const { return fillColor; }
	const CColor& getFontColor () const { return fontColor; }
	CCoord getLineWidth () const { return lineWidth; }
	CFontRef getFont () const { return font; }
	float getGlobalAlpha () const { return globalAlpha; }

	virtual void drawLine (const CPoint& from, const CPoint& to) = 0;
	virtual void drawRect (const CRect& r, CDrawStyle style = kDrawStroked) = 0;
	virtual void drawRoundRect (const CRect& r, CCoord radius, CDrawStyle style = kDrawStroked) = 0;
	virtual void drawEllipse (const CRect& r, CDrawStyle style = kDrawStroked) = 0;
	/** Arc of the ellipse in r, angles in degrees clockwise from 3 o'clock. */
	virtual void drawArc (const CRect& r, double startAngle, double endAngle,
	                      CDrawStyle style = kDrawStroked) = 0;
	/** Draws the part of the bitmap at offset into dest. */
	virtual void drawBitmap (CBitmap* bitmap, const CRect& dest, const CPoint& offset = {},
	                         float alpha = 1.f) = 0;
	/** One line of text, vertically centred in r. */
	virtual void drawString (UTF8StringPtr text, const CRect& r, CHoriTxtAlign align = kCenterText,
	                         bool antialias = true) = 0;
	virtual CCoord getStringWidth (UTF8StringPtr text) = 0;

protected:
	/** The back end's part of saving and restoring: calls pair up like a stack. */
	virtual void platformSaveState () = 0;
	virtual void platformRestoreState () = 0;
	/** Back ends unwind what is still saved before they let go of their target. */
	void restoreAllStates ()
	{
		while (!saved.empty ())
			restoreGlobalState ();
	}

	CColor frameColor {kBlackCColor};
	CColor fillColor {kWhiteCColor};
	CColor fontColor {kWhiteCColor};
	CCoord lineWidth {1.};
	CFontRef font {nullptr};
	float globalAlpha {1.f};

private:
	struct Settings
	{
		CColor frameColor, fillColor, fontColor;
		CCoord lineWidth;
		CFontRef font;
		float globalAlpha;
	};
	std::vector<Settings> saved;
};

/** Saves the context's state for a scope. */
class ConcatClip
{
public:
	ConcatClip (CDrawContext* c, const CRect& clip) : context (c)
	{
		context->saveGlobalState ();
		context->setClipRect (clip);
	}
	~ConcatClip () { context->restoreGlobalState (); }

private:
	CDrawContext* context;
};

} // namespace VSTGUI
