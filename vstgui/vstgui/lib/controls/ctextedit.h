#pragma once

#include "cparamdisplay.h"

#include <functional>
#include <string>
#include <utility>

namespace VSTGUI {

/** Text being typed: UTF-8 text with a caret and a selection, changed by editing keys. A plain
    value, so that the editing rules can be tried without a window. */
class TextEditBuffer
{
public:
	/** Longer text is not typed into (a value never needs it). */
	static constexpr size_t kMaxBytes = 256;

	/** New text, all of it selected. */
	void setText (std::string newText);
	const std::string& getText () const { return text; }
	/** Byte offset of the caret (the moving end of the selection). */
	size_t getCaret () const { return caret; }
	/** The selected bytes [first, second); first == second when nothing is selected. */
	std::pair<size_t, size_t> getSelection () const { return {std::min (caret, anchor), std::max (caret, anchor)}; }
	bool hasSelection () const { return caret != anchor; }

	/** A printable character types (replacing the selection); Backspace and Delete erase;
	    Left, Right, Home and End move the caret (with Shift they select). False for every
	    other key, which the text then leaves to others. */
	bool applyKey (const VstKeyCode& key);
	/** The keys that applyKey takes. */
	static bool isEditingKey (const VstKeyCode& key);
	/** A character that types: printable, and not a shortcut (Ctrl without AltGr). */
	static bool isTextCharacter (const VstKeyCode& key);

private:
	size_t previousBoundary (size_t pos) const;
	size_t nextBoundary (size_t pos) const;
	void eraseSelection ();
	void moveTo (size_t pos, bool extend);

	std::string text;
	size_t caret {0};
	size_t anchor {0};
};

/** A value display that can be typed into: a double-click opens a text field over it with the
    shown text selected. Return or Enter reads the text into the value as one edit (begin,
    change, end), Escape drops it, and a click elsewhere reads it too. Text that cannot be read
    leaves the value as it was. */
class CTextEdit : public CParamDisplay
{
public:
	/** Reads typed text into a value of the control; false refuses the text. */
	using StringToValueFunction =
	    std::function<bool (const std::string& text, float& value, CTextEdit* textEdit)>;

	explicit CTextEdit (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
	                    CBitmap* background = nullptr, int32_t style = 0);

	/** Without one, the text is read as a plain number in the control's range. */
	void setStringToValueFunction (StringToValueFunction f) { stringToValue = std::move (f); }

	/** Opens the field with the shown text selected; it takes the keyboard. */
	void openField ();
	/** Closes the field; with apply the text is read into the value. */
	void closeField (bool apply);
	bool isFieldOpen () const { return fieldOpen; }
	const TextEditBuffer& getField () const { return field; }

	// CView
	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	int32_t onKeyDown (VstKeyCode& key) override;
	int32_t onKeyUp (VstKeyCode& key) override;
	bool wantsFocus () const override { return fieldOpen; }
	bool holdsKeyboard () const override { return fieldOpen; }
	void looseFocus () override;
	bool removed (CView* parent) override;

private:
	bool readValue (const std::string& text, float& value);
	void drawField (CDrawContext* context);

	StringToValueFunction stringToValue;
	TextEditBuffer field;
	bool fieldOpen {false};
};

} // namespace VSTGUI
