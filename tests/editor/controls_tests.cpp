// Controls driven through a frame without a window, as the platform layer drives them.
#include "headless.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/ctextedit.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/controls/cvumeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace VSTGUI;
using KVTest::HeadlessFrame;
using KVTest::RecordingController;

namespace {

// Each test gets a fresh frame without a window, holding one knob that covers 100..180 on both
// axes, has tag 2 and starts at 0.2; listener records its begin, changed and end events as
// "knob:..." strings.
struct KnobFixture : testing::Test
{
	KnobFixture ()
	{
		knob = new CKnob (CRect (100, 100, 180, 180), &listener, 2, nullptr);
		knob->setValueNormalized (0.2f);
		frame->addView (knob);
	}
	// Presses the left button at from, moves through every point of path, and releases at the last
	// point, or at from when path is empty; modifiers are held the whole time, so an empty path is
	// a plain click.
	void drag (CPoint from, std::initializer_list<CPoint> path, int32_t modifiers = 0)
	{
		frame->platformOnMouseDown (from, kLButton | modifiers);
		for (auto p : path)
			frame->platformOnMouseMoved (p, kLButton | modifiers);
		frame->platformOnMouseUp (path.size () ? *(path.end () - 1) : from, kLButton | modifiers);
	}
	// The middle of the knob's 80-pixel square, the pivot for the angle modes.
	static CPoint center () { return {140., 140.}; }

	HeadlessFrame frame;
	RecordingController listener {"knob"};
	CKnob* knob {nullptr};
};

} // namespace

TEST_F (KnobFixture, LinearModeFollowsVerticalAndHorizontalMovement)
{
	frame.editor.knobMode = kLinearMode;
	// The press is at y 110 and the moves go to 100 and then 70, 40 pixels up in all: 0.2 + 40/200
	// = 0.4, with one changed event for each move.
	drag (center () + CPoint (0, -30), {center () + CPoint (0, -40), center () + CPoint (0, -70)});
	EXPECT_NEAR (knob->getValueNormalized (), 0.2f + 40.f / 200.f, 1e-5f)
	    << "a click does not jump; 200 pixels of movement are the whole range";
	EXPECT_EQ (listener.events.front (), "knob:begin");
	EXPECT_EQ (listener.events.back (), "knob:end");
	EXPECT_EQ (std::count (listener.events.begin (), listener.events.end (), "knob:changed"), 2);

	// 20 pixels to the left of 0.4 gives 0.4 - 20/200 = 0.3.
	drag (center (), {center () + CPoint (-20, 0)});
	EXPECT_NEAR (knob->getValueNormalized (), 0.3f, 1e-5f) << "moving left turns it down";
}

TEST_F (KnobFixture, LinearModeWithShiftIsFinerAndNeverJumps)
{
	frame.editor.knobMode = kLinearMode;
	// Shift makes the scale ten times finer, so 100 pixels up add 100/2000 = 0.05, giving 0.25.
	drag (center (), {center () + CPoint (0, -100)}, kShift);
	EXPECT_NEAR (knob->getValueNormalized (), 0.2f + 100.f / 2000.f, 1e-5f);

	// Shift let go mid-drag: the movement after it counts at full rate from where it was.
	frame->platformOnMouseDown (center (), kLButton | kShift);
	frame->platformOnMouseMoved (center () + CPoint (0, -100), kLButton | kShift);
	// The same point without Shift is no movement and changes nothing; the next 20 pixels count at
	// 20/200 = 0.1, so the result is 0.25 + 0.05 + 0.1 = 0.4.
	frame->platformOnMouseMoved (center () + CPoint (0, -100), kLButton);
	frame->platformOnMouseMoved (center () + CPoint (0, -120), kLButton);
	frame->platformOnMouseUp (center () + CPoint (0, -120), kLButton);
	EXPECT_NEAR (knob->getValueNormalized (), 0.25f + 0.05f + 0.1f, 1e-5f);
}

TEST_F (KnobFixture, CircularModeJumpsToTheClickedAngle)
{
	frame.editor.knobMode = kCircularMode;
	// Over a 270-degree sweep, straight up lies 135 degrees in: 135/270 = 0.5.
	drag (center () + CPoint (0, -30), {});
	EXPECT_NEAR (knob->getValueNormalized (), 0.5f, 1e-5f) << "straight up is the middle";
	// Dragging from 3 o'clock round to 9 o'clock ends 45 degrees in, so 45/270 ≈ 0.167.
	drag (center () + CPoint (30, 0), {center () + CPoint (-30, 0)});
	EXPECT_NEAR (knob->getValueNormalized (), 45.f / 270.f, 1e-5f) << "9 o'clock is 45 degrees in";
	drag (center () + CPoint (0, 30), {});
	EXPECT_NEAR (knob->getValueNormalized (), 0.f, 1e-5f)
	    << "the dead zone at the bottom snaps to the nearer end";
}

TEST_F (KnobFixture, RelativeCircularModeTurnsByTheAngleMoved)
{
	frame.editor.knobMode = kRelativCircularMode;
	// From 12 o'clock to 3 o'clock is 90 degrees clockwise, added to the value already held: 0.2 +
	// 90/270 ≈ 0.533.
	drag (center () + CPoint (0, -30), {center () + CPoint (30, 0)});
	EXPECT_NEAR (knob->getValueNormalized (), 0.2f + 90.f / 270.f, 1e-4f);
}

TEST_F (KnobFixture, WheelAndResetToDefault)
{
	knob->setWheelInc (0.05f);
	// Two wheel steps of 0.05 from 0.2 give 0.3, reported as one complete edit.
	EXPECT_TRUE (frame->platformOnMouseWheel (center (), kMouseWheelAxisY, 2.f, 0));
	EXPECT_NEAR (knob->getValueNormalized (), 0.3f, 1e-5f);
	EXPECT_EQ (listener.events, (std::vector<std::string> {"knob:begin", "knob:changed", "knob:end"}));
	knob->setDefaultValue (0.5f);
	// Control with the left button resets the knob to the default of 0.5 and leaves no edit open.
	frame->platformOnMouseDown (center (), kLButton | kControl);
	EXPECT_EQ (knob->getValue (), 0.5f);
	EXPECT_FALSE (knob->isEditing ());
}

TEST_F (KnobFixture, AnEditNeverStaysOpenWhenTheKnobLeavesTheWindow)
{
	// The press opens an edit; closing the frame with the button still down must still end it for
	// the listener.
	frame->platformOnMouseDown (center (), kLButton);
	EXPECT_TRUE (knob->isEditing ());
	frame.close ();
	EXPECT_EQ (listener.events.back (), "knob:end");
}

TEST (OnOffButton, ClickTogglesAsOneEditAndTellsEveryListener)
{
	HeadlessFrame frame;
	RecordingController main ("main"), extra ("extra");
	// main is the listener given at construction and extra is added afterwards; both must see the
	// same begin, changed and end sequence.
	auto* button = new COnOffButton (CRect (0, 0, 20, 20), &main, 4);
	button->registerControlListener (&extra);
	frame->addView (button);
	frame->platformOnMouseDown (CPoint (5, 5), kLButton);
	EXPECT_TRUE (button->isOn ());
	EXPECT_EQ (main.events, (std::vector<std::string> {"main:begin", "main:changed", "main:end"}));
	EXPECT_EQ (extra.events, (std::vector<std::string> {"extra:begin", "extra:changed", "extra:end"}));
	// Once unregistered, extra gets none of the later events, so its count stays at 3.
	button->unregisterControlListener (&extra);
	frame->platformOnMouseDown (CPoint (5, 5), kRButton);
	EXPECT_TRUE (button->isOn ()) << "only the left button switches";
	frame->platformOnMouseDown (CPoint (5, 5), kLButton);
	EXPECT_FALSE (button->isOn ());
	EXPECT_EQ (extra.events.size (), 3u);
}

TEST (DisplayOnlyControls, TakeNoInputAndRedrawOnlyWhenTheirPictureChanges)
{
	HeadlessFrame frame;
	RecordingController listener;
	// All four views share the rectangle 0..50; the button is added first, so the three displays
	// lie above it.
	auto* below = new COnOffButton (CRect (0, 0, 50, 50), &listener, 1);
	auto* meter = new CVuMeter (CRect (0, 0, 50, 50), nullptr, nullptr, 10);
	auto* lamp = new CLamp (CRect (0, 0, 50, 50), 7);
	auto* label = new CTextLabel (CRect (0, 0, 50, 50), "x");
	frame->addView (below);
	frame->addView (meter);
	frame->addView (lamp);
	frame->addView (label);
	frame->platformOnMouseDown (CPoint (5, 5), kLButton);
	EXPECT_TRUE (below->isOn ()) << "a click goes through displays to the control below";

	// Clearing the dirty flag first lets each setValue show whether it asked for a redraw.
	meter->setDirty (false);
	// With 10 segments, 0.04 is 0.4 of a segment and lights none, while 0.06 is 0.6 of a segment
	// and lights one; 1.0 lights all 10.
	meter->setValue (0.04f);
	EXPECT_EQ (meter->getLitSegments (), 0);
	EXPECT_FALSE (meter->isDirty ()) << "no segment changed";
	meter->setValue (0.06f);
	EXPECT_EQ (meter->getLitSegments (), 1);
	EXPECT_TRUE (meter->isDirty ());
	meter->setValue (1.f);
	EXPECT_EQ (meter->getLitSegments (), 10);

	lamp->setDirty (false);
	// 0.3 leaves the lamp's picture as it was, so the lamp is not marked dirty; 1.0 lights it and
	// marks it dirty.
	lamp->setValue (0.3f);
	EXPECT_FALSE (lamp->isDirty ());
	lamp->setValue (1.f);
	EXPECT_TRUE (lamp->isLit ());
	EXPECT_TRUE (lamp->isDirty ());
}

//------------------------------------------------------------------------
// Keys: the text being typed into a field, and what the frame does with keys and clicks.
namespace {

// A key given as a character with no virtual key; virtualKey below is the reverse, with character
// 0.
VstKeyCode typed (char32_t c, uint8_t modifier = 0) { return {c, VKEY_NONE, modifier}; }
VstKeyCode virtualKey (VirtualKey k, uint8_t modifier = 0) { return {0, k, modifier}; }

// One editing case: the text set at the start, the keys applied in order, and the expected text,
// caret (a byte offset) and whether a selection remains.
struct EditCase
{
	const char* what;
	std::string start;
	std::vector<VstKeyCode> keys;
	std::string text;
	size_t caret;
	bool selection;
};

} // namespace

TEST (TextEditBuffer, EditingKeysChangeTheTextAndItsSelection)
{
	const std::string minusSix = "\u22126 dB"; // a minus sign of three bytes, then "6 dB"
	// setText selects the whole text, so the first key of most cases acts on that selection; for
	// example '-' then '3' on "-6.0 dB" leave "-3".
	const std::vector<EditCase> cases {
	    {"typing replaces the selected text", "-6.0 dB", {typed ('-'), typed ('3')}, "-3", 2, false},
	    {"Backspace erases the selection", "-6.0 dB", {virtualKey (VKEY_BACK)}, "", 0, false},
	    {"Left ends the selection at its start", "-6.0", {virtualKey (VKEY_LEFT), typed ('x')}, "x-6.0", 1, false},
	    {"Right ends it at its end, Backspace erases one before",
	     "-6.0",
	     {virtualKey (VKEY_RIGHT), virtualKey (VKEY_BACK)},
	     "-6.",
	     3,
	     false},
	    {"Home and Delete", "250", {virtualKey (VKEY_HOME), virtualKey (VKEY_DELETE)}, "50", 0, false},
	    {"Shift+Left selects", "250", {virtualKey (VKEY_END), virtualKey (VKEY_LEFT, MODIFIER_SHIFT), typed ('1')}, "251", 3, false},
	    {"Shift+Home selects to the start", "250", {virtualKey (VKEY_RIGHT), virtualKey (VKEY_HOME, MODIFIER_SHIFT)}, "250", 0, true},
	    {"a character of several bytes moves and goes whole",
	     minusSix,
	     {virtualKey (VKEY_HOME), virtualKey (VKEY_RIGHT), virtualKey (VKEY_BACK)},
	     "6 dB",
	     0,
	     false},
	    {"characters beyond ASCII are typed", "", {typed (U'\u00e9'), typed (U'\u20ac')}, "\u00e9\u20ac", 5, false},
	    {"Ctrl with a letter is a shortcut, not text", "1", {typed ('a', MODIFIER_COMMAND)}, "1", 1, true},
	    {"Ctrl and Alt (AltGr) type", "", {typed ('@', MODIFIER_COMMAND | MODIFIER_ALTERNATE)}, "@", 1, false},
	    {"control characters are not typed", "1", {typed (0x1b), typed (0x7f), typed (0x85)}, "1", 1, true},
	};
	// Every case starts from a new buffer, so no caret or selection carries over from the case
	// before.
	for (const auto& c : cases)
	{
		TextEditBuffer buffer;
		buffer.setText (c.start);
		for (const auto& key : c.keys)
			buffer.applyKey (key);
		EXPECT_EQ (buffer.getText (), c.text) << c.what;
		EXPECT_EQ (buffer.getCaret (), c.caret) << c.what;
		EXPECT_EQ (buffer.hasSelection (), c.selection) << c.what;
	}

	TextEditBuffer full;
	// Ten bytes more than kMaxBytes, which setText cuts off.
	full.setText (std::string (TextEditBuffer::kMaxBytes + 10, '9'));
	EXPECT_EQ (full.getText ().size (), TextEditBuffer::kMaxBytes) << "long text is cut";
	full.applyKey (virtualKey (VKEY_END));
	// applyKey returns whether the key belongs to the text; a typed character is taken even when
	// there is no room to insert it.
	EXPECT_TRUE (full.applyKey (typed ('1'))) << "a full field still takes the key";
	EXPECT_EQ (full.getText ().size (), TextEditBuffer::kMaxBytes) << "but does not grow";
	EXPECT_FALSE (full.applyKey (virtualKey (VKEY_UP))) << "Up is no key of a text";
	EXPECT_FALSE (full.applyKey (virtualKey (VKEY_TAB)));
	EXPECT_FALSE (full.applyKey (virtualKey (VKEY_LEFT, MODIFIER_ALTERNATE))) << "Alt+Left belongs to the host";
}

namespace {

/** A value display that reads "n" as n/10 (and nothing else), in a frame without a window. */
struct TextEditFixture : testing::Test
{
	// Value and text convert by tens: 0.2 shows as "2", and only a string of digits converts back,
	// as digits / 10, so "7" is 0.7 while "x" or "" is refused.
	TextEditFixture ()
	{
		edit = new CTextEdit (CRect (100, 100, 200, 122), &listener, 1);
		edit->setValueToStringFunction ([] (float v, std::string& text, CParamDisplay*) {
			text = std::to_string (static_cast<int> (std::lround (v * 10.f)));
			return true;
		});
		edit->setStringToValueFunction ([] (const std::string& text, float& value, CTextEdit*) {
			if (text.empty () || text.find_first_not_of ("0123456789") != std::string::npos)
				return false;
			value = std::stof (text) / 10.f;
			return true;
		});
		edit->setValue (0.2f);
		frame->addView (edit);
	}
	// Two press-and-release pairs at one point inside the field's rectangle, 100..200 by 100..122.
	void doubleClick (CPoint p = {150, 110})
	{
		frame->platformOnMouseDown (p, kLButton);
		frame->platformOnMouseUp (p, kLButton);
		frame->platformOnMouseDown (p, kLButton);
		frame->platformOnMouseUp (p, kLButton);
	}
	// Keys go through the frame, which passes them to the view with focus.
	int32_t key (VstKeyCode k) { return frame->onKeyDown (k); }
	void type (const std::string& text)
	{
		// Each character must be handled, which happens only while the field is open and has
		// focus.
		for (char c : text)
			EXPECT_EQ (key (typed (static_cast<char32_t> (c))), kKeyEventHandled) << c;
	}

	HeadlessFrame frame;
	RecordingController listener {"edit"};
	CTextEdit* edit {nullptr};
};

} // namespace

TEST_F (TextEditFixture, ADoubleClickOpensTheFieldWithTheTextSelectedAndEnterAppliesItAsOneEdit)
{
	frame->platformOnMouseDown (CPoint (150, 110), kLButton);
	EXPECT_FALSE (edit->isFieldOpen ()) << "one click opens nothing";
	frame->platformOnMouseUp (CPoint (150, 110), kLButton);
	frame->platformOnMouseDown (CPoint (150, 110), kLButton);
	ASSERT_TRUE (edit->isFieldOpen ()) << "the second click of a double-click does";
	EXPECT_EQ (frame->getFocusView (), edit) << "and the field has the keys";
	EXPECT_EQ (edit->getField ().getText (), "2");
	EXPECT_TRUE (edit->getField ().hasSelection ());
	// Opening the field starts no edit, so the listener hears nothing until the text is applied.
	EXPECT_TRUE (listener.events.empty ());

	type ("7");
	EXPECT_EQ (key (virtualKey (VKEY_RETURN)), kKeyEventHandled);
	EXPECT_FALSE (edit->isFieldOpen ());
	EXPECT_EQ (frame->getFocusView (), nullptr);
	EXPECT_FLOAT_EQ (edit->getValue (), 0.7f);
	EXPECT_EQ (listener.events, (std::vector<std::string> {"edit:begin", "edit:changed", "edit:end"}));
}

TEST_F (TextEditFixture, RefusedTextEscapeAndTheSameValueChangeNothing)
{
	// Three ways to close without a change: the string-to-value function refuses "x", Escape drops
	// "9", and Enter applies "2", which is the value already held (0.2); none of them reach the
	// listener.
	for (auto [text, end] : {std::pair<const char*, VirtualKey> {"x", VKEY_RETURN}, {"9", VKEY_ESCAPE}, {"2", VKEY_ENTER}})
	{
		doubleClick ();
		ASSERT_TRUE (edit->isFieldOpen ()) << text;
		type (text);
		EXPECT_EQ (key (virtualKey (end)), kKeyEventHandled) << text;
		EXPECT_FALSE (edit->isFieldOpen ()) << text;
		EXPECT_FLOAT_EQ (edit->getValue (), 0.2f) << text;
	}
	EXPECT_TRUE (listener.events.empty ());
}

TEST_F (TextEditFixture, AClickElsewhereAppliesAndRemovingTheFieldDropsIt)
{
	doubleClick ();
	type ("5");
	// The click at (10,10) lies outside the field; it applies "5" as 0.5 and produces one begin,
	// changed and end.
	frame->platformOnMouseDown (CPoint (10, 10), kLButton);
	EXPECT_FALSE (edit->isFieldOpen ());
	EXPECT_FLOAT_EQ (edit->getValue (), 0.5f);
	EXPECT_EQ (listener.events.size (), 3u);

	doubleClick ();
	type ("9");
	// Removing with false detaches the view without releasing it, which is why the test calls
	// forget () at the end.
	frame->removeView (edit, false);
	EXPECT_FALSE (edit->isFieldOpen ());
	EXPECT_EQ (frame->getFocusView (), nullptr) << "no key goes to a view that left the window";
	EXPECT_FLOAT_EQ (edit->getValue (), 0.5f) << "the text is dropped";
	EXPECT_EQ (listener.events.size (), 3u);
	VstKeyCode one = typed ('1');
	EXPECT_EQ (frame->onKeyDown (one), kKeyEventNotHandled);
	edit->forget ();
}

TEST_F (TextEditFixture, PressesFarApartOrWithAnotherButtonBetweenAreNoDoubleClick)
{
	// Presses 80 pixels apart do not pair into a double-click.
	frame->platformOnMouseDown (CPoint (110, 110), kLButton);
	frame->platformOnMouseDown (CPoint (190, 110), kLButton);
	EXPECT_FALSE (edit->isFieldOpen ()) << "too far apart";
	// A right press between two left presses breaks the pair; the two left presses that follow at
	// (150,110) do pair.
	frame->platformOnMouseDown (CPoint (150, 110), kRButton);
	frame->platformOnMouseDown (CPoint (150, 110), kLButton);
	EXPECT_FALSE (edit->isFieldOpen ()) << "another button between";
	frame->platformOnMouseDown (CPoint (150, 110), kLButton);
	EXPECT_TRUE (edit->isFieldOpen ());
}

TEST_F (KnobFixture, UpAndDownStepTheClickedKnobAndOtherKeysAreLeft)
{
	VstKeyCode up = virtualKey (VKEY_UP);
	// Before any click the knob has no focus, so the frame passes Up on.
	EXPECT_EQ (frame->onKeyDown (up), kKeyEventNotHandled) << "no click, no keys";
	frame->platformOnMouseDown (center (), kLButton);
	frame->platformOnMouseUp (center (), kLButton);
	EXPECT_EQ (frame->getFocusView (), knob);
	listener.events.clear ();

	// Up adds 0.01 (0.2 to 0.21) and Shift+Down subtracts 0.001 (0.21 to 0.209), each as one
	// complete edit.
	EXPECT_EQ (frame->onKeyDown (up), kKeyEventHandled);
	EXPECT_NEAR (knob->getValueNormalized (), 0.21f, 1e-6f);
	EXPECT_EQ (listener.events, (std::vector<std::string> {"knob:begin", "knob:changed", "knob:end"}));
	VstKeyCode fineDown = virtualKey (VKEY_DOWN, MODIFIER_SHIFT);
	EXPECT_EQ (frame->onKeyDown (fineDown), kKeyEventHandled);
	EXPECT_NEAR (knob->getValueNormalized (), 0.209f, 1e-6f);
	// Ctrl+Up, Space, a letter, Return and Left are left unhandled, so they go back to the host.
	for (VstKeyCode other : {virtualKey (VKEY_UP, MODIFIER_COMMAND), virtualKey (VKEY_SPACE), typed ('a'),
	                         virtualKey (VKEY_RETURN), virtualKey (VKEY_LEFT)})
		EXPECT_EQ (frame->onKeyDown (other), kKeyEventNotHandled) << int (other.virt) << " " << int (other.character);

	// At 1.0 Up has nowhere to go: the key is handled, but no events are sent.
	knob->setValueNormalized (1.f);
	listener.events.clear ();
	EXPECT_EQ (frame->onKeyDown (up), kKeyEventHandled) << "at the top the key is still the knob's";
	EXPECT_TRUE (listener.events.empty ()) << "but nothing is edited";

	frame->platformOnMouseDown (CPoint (10, 10), kLButton);
	EXPECT_EQ (frame->getFocusView (), nullptr) << "a click beside it takes the keys away";
}

TEST (OnOffButton, UpAndDownSwitchItOnAndOff)
{
	HeadlessFrame frame;
	RecordingController listener;
	auto* button = new COnOffButton (CRect (0, 0, 20, 20), &listener, 4);
	frame->addView (button);
	frame->platformOnMouseDown (CPoint (5, 5), kLButton);
	ASSERT_TRUE (button->isOn ());
	VstKeyCode down = virtualKey (VKEY_DOWN);
	// Down switches the button off and Shift+Up switches it on: one step either way.
	EXPECT_EQ (frame->onKeyDown (down), kKeyEventHandled);
	EXPECT_FALSE (button->isOn ());
	VstKeyCode up = virtualKey (VKEY_UP, MODIFIER_SHIFT);
	EXPECT_EQ (frame->onKeyDown (up), kKeyEventHandled);
	EXPECT_TRUE (button->isOn ()) << "one step, with Shift too";
}

TEST (Frame, ARightClickThatNoViewTakesAsksTheEditorForAMenu)
{
	HeadlessFrame frame;
	RecordingController listener;
	frame->addView (new COnOffButton (CRect (0, 0, 20, 20), &listener, 4));
	// Right presses on the button at (5,6) and on empty space at (50,60) are both recorded as
	// context menu requests; the left press at (50,60) adds none.
	frame->platformOnMouseDown (CPoint (5, 6), kRButton);
	frame->platformOnMouseDown (CPoint (50, 60), kRButton);
	frame->platformOnMouseDown (CPoint (50, 60), kLButton);
	ASSERT_EQ (frame.editor.contextMenus.size (), 2u);
	EXPECT_EQ (frame.editor.contextMenus[0], CPoint (5, 6));
	EXPECT_EQ (frame.editor.contextMenus[1], CPoint (50, 60));
	EXPECT_TRUE (listener.events.empty ()) << "the right button switches nothing";

	// 0.49 and 2.01 are refused while 1.5 is accepted; with a content scale of 2 the device scale
	// is 1.5 × 2 = 3.
	EXPECT_FALSE (frame->setZoom (0.49));
	EXPECT_FALSE (frame->setZoom (2.01));
	EXPECT_TRUE (frame->setZoom (1.5));
	frame->setScaleFactor (2.);
	EXPECT_DOUBLE_EQ (frame->getDeviceScale (), 3.) << "the zoom times the host's content scale";
}
