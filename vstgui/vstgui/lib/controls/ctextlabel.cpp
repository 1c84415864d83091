/*
 * A display that shows its own UTF-8 text; setText redraws only when the text actually changes.
 */
#include "ctextlabel.h"

namespace VSTGUI {

CTextLabel::CTextLabel (const CRect& size, UTF8StringPtr text, CBitmap* background, int32_t style)
: CParamDisplay (size, background, style), text (text)
{
}

void CTextLabel::setText (const UTF8String& newText)
{
	if (text != newText)
	{
		text = newText;
		setDirty ();
	}
}

} // namespace VSTGUI
