/*
 * Implements a text field that opens in place over a value display. TextEditBuffer holds UTF-8
 * text with a caret and an anchor, both byte offsets on character boundaries, and turns editing
 * keys into insertions, erasures and caret moves. CTextEdit opens the field on a double-click and
 * holds keyboard focus while it is open. It routes key-downs to the buffer and draws the field
 * itself. Closing reads the text back through readValue and reports a change as one begin, change,
 * end edit.
 */
#include "ctextedit.h"

#include "../cframe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace VSTGUI {

namespace {

// UTF-8 continuation bytes have the bit pattern 10xxxxxx; every other byte starts a character.
bool isContinuationByte (char c) { return (static_cast<unsigned char> (c) & 0xc0) == 0x80; }

// Encodes one code point as 1 to 4 UTF-8 bytes; its only caller passes code points that
// isTextCharacter accepted.
std::string toUtf8 (char32_t c)
{
	std::string s;
	if (c < 0x80)
		s += static_cast<char> (c);
	else if (c < 0x800)
	{
		s += static_cast<char> (0xc0 | (c >> 6));
		s += static_cast<char> (0x80 | (c & 0x3f));
	}
	else if (c < 0x10000)
	{
		s += static_cast<char> (0xe0 | (c >> 12));
		s += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
		s += static_cast<char> (0x80 | (c & 0x3f));
	}
	else
	{
		s += static_cast<char> (0xf0 | (c >> 18));
		s += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
		s += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
		s += static_cast<char> (0x80 | (c & 0x3f));
	}
	return s;
}

bool isEditingVirtualKey (uint8_t virt)
{
	switch (virt)
	{
		case VKEY_BACK:
		case VKEY_DELETE:
		case VKEY_LEFT:
		case VKEY_RIGHT:
		case VKEY_HOME:
		case VKEY_END: return true;
		default: return false;
	}
}

constexpr CColor kFieldBack {12, 13, 15, 255};

} // namespace

//------------------------------------------------------------------------
void TextEditBuffer::setText (std::string newText)
{
	text = std::move (newText);
	if (text.size () > kMaxBytes)
	{
		size_t end = kMaxBytes;
		// Backs off to the lead byte of a character cut by the limit: with a 3-byte character at
		// bytes 255 to 257, text[256] is a continuation byte, end stops at 255 and the partial
		// character is dropped.
		while (end > 0 && isContinuationByte (text[end]))
			--end;
		text.resize (end);
	}
	// Anchor at 0 and caret at the end select the whole text, so the first typed character
	// replaces it.
	anchor = 0;
	caret = text.size ();
}

bool TextEditBuffer::isTextCharacter (const VstKeyCode& key)
{
	const char32_t c = key.character;
	// Rejects C0 and C1 control codes, DEL, surrogate halves and values beyond the last code
	// point.
	if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || (c >= 0xd800 && c < 0xe000) || c > 0x10ffff)
		return false;
	// A character that comes with a virtual key other than Space belongs to that key, not to the
	// text.
	if (key.virt != VKEY_NONE && key.virt != VKEY_SPACE)
		return false;
	// Ctrl with a key is a shortcut; Ctrl and Alt together are AltGr, which types.
	return !(key.modifier & MODIFIER_COMMAND) || (key.modifier & MODIFIER_ALTERNATE);
}

bool TextEditBuffer::isEditingKey (const VstKeyCode& key)
{
	if (isTextCharacter (key))
		return true;
	return isEditingVirtualKey (key.virt) && key.onlyModifiers (MODIFIER_SHIFT);
}

size_t TextEditBuffer::previousBoundary (size_t pos) const
{
	if (pos == 0)
		return 0;
	// Steps back one byte, then past continuation bytes to the lead byte of the previous
	// character; at 0 it stays at 0.
	--pos;
	while (pos > 0 && isContinuationByte (text[pos]))
		--pos;
	return pos;
}

size_t TextEditBuffer::nextBoundary (size_t pos) const
{
	if (pos >= text.size ())
		return text.size ();
	++pos;
	while (pos < text.size () && isContinuationByte (text[pos]))
		++pos;
	return pos;
}

void TextEditBuffer::eraseSelection ()
{
	const auto [first, last] = getSelection ();
	text.erase (first, last - first);
	caret = anchor = first;
}

void TextEditBuffer::moveTo (size_t pos, bool extend)
{
	caret = std::min (pos, text.size ());
	if (!extend)
		anchor = caret;
}

bool TextEditBuffer::applyKey (const VstKeyCode& key)
{
	if (!isEditingKey (key))
		return false;
	const bool shift = key.modifier & MODIFIER_SHIFT;
	if (isTextCharacter (key))
	{
		const std::string typed = toUtf8 (key.character);
		const auto [first, last] = getSelection ();
		// Counts the size after the selection is replaced: with 256 bytes, nothing selected and a
		// 2-byte character typed, 258 exceeds kMaxBytes and the key is taken without a change.
		if (text.size () - (last - first) + typed.size () > kMaxBytes)
			return true; // full: the key is still the field's
		eraseSelection ();
		text.insert (caret, typed);
		caret = anchor = caret + typed.size ();
		return true;
	}
	switch (key.virt)
	{
		case VKEY_BACK:
			// With no selection, Backspace first selects the previous character, so both cases end
			// in eraseSelection; Delete does the same forward.
			if (!hasSelection ())
				anchor = previousBoundary (caret);
			eraseSelection ();
			break;
		case VKEY_DELETE:
			if (!hasSelection ())
				anchor = nextBoundary (caret);
			eraseSelection ();
			break;
		case VKEY_LEFT:
			// Without Shift, Left with a selection collapses it to its start instead of moving one
			// character further.
			if (hasSelection () && !shift)
				moveTo (getSelection ().first, false);
			else
				moveTo (previousBoundary (caret), shift);
			break;
		case VKEY_RIGHT:
			if (hasSelection () && !shift)
				moveTo (getSelection ().second, false);
			else
				moveTo (nextBoundary (caret), shift);
			break;
		case VKEY_HOME: moveTo (0, shift); break;
		case VKEY_END: moveTo (text.size (), shift); break;
		default: break;
	}
	return true;
}

//------------------------------------------------------------------------
CTextEdit::CTextEdit (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                      int32_t style)
: CParamDisplay (size, background, style)
{
	setListener (listener);
	setTag (tag);
	// Unlike a display it takes clicks: the double-click that opens the field.
	setMouseEnabled (true);
}

void CTextEdit::openField ()
{
	CFrame* frame = getFrame ();
	if (fieldOpen || !frame || !isAttached ())
		return;
	field.setText (getDisplayText ());
	// wantsFocus reports fieldOpen, so the flag is set before the frame is asked for focus; if the
	// frame does not give focus, the field stays closed.
	fieldOpen = true;
	frame->setFocusView (this);
	if (frame->getFocusView () != this)
	{
		fieldOpen = false;
		return;
	}
	setDirty ();
}

void CTextEdit::closeField (bool apply)
{
	if (!fieldOpen)
		return;
	// Holds a reference on this view until the call returns, across the focus change and the
	// listener calls below.
	SharedPointer<CTextEdit> guard (this);
	// Cleared first, so that if dropping focus leads to looseFocus, its closeField call returns at
	// once instead of reading the text twice.
	fieldOpen = false;
	if (CFrame* frame = getFrame (); frame && frame->getFocusView () == this)
		frame->setFocusView (nullptr);
	setDirty ();
	float typed = 0.f;
	// Escape, removal or unreadable text only closes the field; the value stays.
	if (!apply || !readValue (field.getText (), typed))
		return;
	// The same value again is no edit.
	if (std::clamp (typed, std::min (getMin (), getMax ()), std::max (getMin (), getMax ())) == getValue ())
		return;
	// Only a value that still differs after clamping into the range, with min and max in either
	// order, gets here.
	beginEdit ();
	setValue (typed);
	valueChanged ();
	endEdit ();
}

bool CTextEdit::readValue (const std::string& text, float& value)
{
	if (stringToValue)
		return stringToValue (text, value, this) && !std::isnan (value);
	const char* start = text.data ();
	char* end = nullptr;
	// strtod skips leading spaces and stops at the first character it cannot use: 12.5dB reads as
	// 12.5, abc reads nothing and is refused, and inf or nan fail isfinite.
	const double v = std::strtod (start, &end);
	if (end == start || !std::isfinite (v))
		return false;
	value = static_cast<float> (v);
	return true;
}

void CTextEdit::looseFocus ()
{
	// Losing focus, as on a click elsewhere, applies the text.
	closeField (true);
	CParamDisplay::looseFocus ();
}

bool CTextEdit::removed (CView* parent)
{
	closeField (false);
	return CParamDisplay::removed (parent);
}

CMouseEventResult CTextEdit::onMouseDown (CPoint&, const CButtonState& buttons)
{
	// Clicks into the open field keep it open (and open no menu over it).
	if (fieldOpen)
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	if (buttons.isLeftButton () && buttons.isDoubleClick ())
	{
		openField ();
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	}
	return kMouseEventNotHandled;
}

int32_t CTextEdit::onKeyDown (VstKeyCode& key)
{
	if (!fieldOpen)
		return kKeyEventNotHandled;
	if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER)
	{
		closeField (true);
		return kKeyEventHandled;
	}
	if (key.virt == VKEY_ESCAPE)
	{
		closeField (false);
		return kKeyEventHandled;
	}
	// Keys the buffer does not take, such as shortcuts, go back unhandled so others can act on
	// them.
	if (!field.applyKey (key))
		return kKeyEventNotHandled;
	setDirty ();
	return kKeyEventHandled;
}

int32_t CTextEdit::onKeyUp (VstKeyCode& key)
{
	// Swallows the key-ups of the key-downs that the open field took.
	if (fieldOpen && (TextEditBuffer::isEditingKey (key) || key.virt == VKEY_RETURN ||
	                  key.virt == VKEY_ENTER || key.virt == VKEY_ESCAPE))
		return kKeyEventHandled;
	return kKeyEventNotHandled;
}

void CTextEdit::draw (CDrawContext* context)
{
	if (fieldOpen)
		drawField (context);
	else
		CParamDisplay::draw (context);
	setDirty (false);
}

void CTextEdit::drawField (CDrawContext* context)
{
	const CRect& r = getViewSize ();
	CRect box (r);
	box.inset (1., 1.);
	context->setFillColor (kFieldBack);
	context->setFrameColor (CColor (fontColor.red, fontColor.green, fontColor.blue, 150));
	context->setLineWidth (1.);
	context->drawRoundRect (box, 3., kDrawFilledAndStroked);

	context->setFont (font);
	const std::string& text = field.getText ();
	// Widths of byte prefixes give the x of the caret and of the selection ends; the offsets lie
	// on character boundaries, so each prefix holds whole characters.
	auto widthOf = [&] (size_t bytes) { return context->getStringWidth (text.substr (0, bytes).data ()); };
	const CCoord width = widthOf (text.size ());
	CRect inner (r);
	inner.inset (textInset.x + 5., textInset.y);
	CCoord x = inner.left;
	// The text is placed by its alignment so that the caret and the selection line up with it:
	// centered, a 40-wide text in an inner box centered at 100 starts at x 80.
	if (horiAlign == kCenterText)
		x = inner.getCenter ().x - width / 2.;
	else if (horiAlign == kRightText)
		x = inner.right - width;
	// Line height follows the font but leaves at least 2 pixels above and below in a short view.
	const CCoord lineHeight = std::min (r.getHeight () - 4., font->getSize () * 1.35);
	const CCoord top = r.getCenter ().y - lineHeight / 2.;
	if (field.hasSelection ())
	{
		const auto [first, last] = field.getSelection ();
		context->setFillColor (CColor (fontColor.red, fontColor.green, fontColor.blue, 80));
		context->drawRect (CRect (x + widthOf (first), top, x + widthOf (last), top + lineHeight), kDrawFilled);
	}
	context->setFontColor (fontColor);
	// Drawn left-aligned in a box starting at x, 1 pixel wider than the text, so it lands where
	// the widths were measured.
	context->drawString (text.data (), CRect (x, r.top, x + width + 1., r.bottom), kLeftText);
	if (!field.hasSelection ())
	{
		// Rounded and moved half a pixel so the 1-pixel caret falls on a single pixel column
		// instead of blurring across two.
		const CCoord cx = std::round (x + widthOf (field.getCaret ())) + 0.5;
		context->setFrameColor (fontColor);
		context->setLineWidth (1.);
		context->drawLine (CPoint (cx, top), CPoint (cx, top + lineHeight));
	}
}

} // namespace VSTGUI
