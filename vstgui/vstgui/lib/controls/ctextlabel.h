#pragma once

#include "../cstring.h"
#include "cparamdisplay.h"

namespace VSTGUI {

/** A display that shows a text of its own instead of a value. */
class CTextLabel : public CParamDisplay
{
public:
	explicit CTextLabel (const CRect& size, UTF8StringPtr text = nullptr,
	                     CBitmap* background = nullptr, int32_t style = 0);

	virtual void setText (const UTF8String& text);
	const UTF8String& getText () const { return text; }

	std::string getDisplayText () const override { return text.getString (); }

private:
	UTF8String text;
};

} // namespace VSTGUI
