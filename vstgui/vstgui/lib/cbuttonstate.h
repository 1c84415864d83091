// Mouse buttons and modifier keys of an input event, and what a view did with it.
#pragma once

#include <cstdint>

namespace VSTGUI {

// Single-bit flags combined with | into one state; bits 0 and 7 are unused.
enum CButton : int32_t
{
	kLButton = 1 << 1,
	kMButton = 1 << 2,
	kRButton = 1 << 3,
	kShift = 1 << 4,
	kControl = 1 << 5,
	kAlt = 1 << 6,
	kDoubleClick = 1 << 8
};

struct CButtonState
{
	// Implicit from int32_t, so a raw flag combination converts directly.
	constexpr CButtonState (int32_t s = 0) : state (s) {}
	bool isLeftButton () const { return state & kLButton; }
	bool isRightButton () const { return state & kRButton; }
	bool isShiftSet () const { return state & kShift; }
	bool isControlSet () const { return state & kControl; }
	bool isDoubleClick () const { return state & kDoubleClick; }
	// Keeps only Shift, Control and Alt: kLButton|kShift|kDoubleClick gives kShift.
	int32_t getModifierState () const { return state & (kShift | kControl | kAlt); }
	int32_t operator() () const { return state; }

	int32_t state;
};

enum CMouseEventResult
{
	kMouseEventNotImplemented = 0,
	kMouseEventHandled,
	kMouseEventNotHandled,
	kMouseDownEventHandledButDontNeedMovedOrUpEvents
};

enum CMouseWheelAxis
{
	kMouseWheelAxisX = 0,
	kMouseWheelAxisY
};

} // namespace VSTGUI
