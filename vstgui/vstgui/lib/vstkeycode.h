// A key as the views see it, whichever way it came: from the window system or from the host
// (IPlugView::onKeyDown). A key is a character, a virtual key, or both (Space, Return).
#pragma once

#include <cstdint>

namespace VSTGUI {

/** Keys without a character of their own. The numbers are those of the VST 3 SDK's key
    codes, so that the editor binding can pass a host's code on unchanged. */
enum VirtualKey : uint8_t
{
	VKEY_NONE = 0,
	VKEY_BACK = 1,
	VKEY_TAB = 2,
	VKEY_CLEAR = 3,
	VKEY_RETURN = 4,
	VKEY_PAUSE = 5,
	VKEY_ESCAPE = 6,
	VKEY_SPACE = 7,
	VKEY_NEXT = 8,
	VKEY_END = 9,
	VKEY_HOME = 10,
	VKEY_LEFT = 11,
	VKEY_UP = 12,
	VKEY_RIGHT = 13,
	VKEY_DOWN = 14,
	VKEY_PAGEUP = 15,
	VKEY_PAGEDOWN = 16,
	VKEY_SELECT = 17,
	VKEY_PRINT = 18,
	VKEY_ENTER = 19,
	VKEY_SNAPSHOT = 20,
	VKEY_INSERT = 21,
	VKEY_DELETE = 22
};

/** Modifier keys held with a key (the SDK's modifier numbers). */
enum KeyModifier : uint8_t
{
	MODIFIER_SHIFT = 1 << 0,
	MODIFIER_ALTERNATE = 1 << 1,
	MODIFIER_COMMAND = 1 << 2,
	MODIFIER_CONTROL = 1 << 3
};

struct VstKeyCode
{
	/** The Unicode code point that the key types, 0 when it types none. */
	char32_t character {0};
	uint8_t virt {VKEY_NONE};
	uint8_t modifier {0};

	bool isVirtual (VirtualKey k) const { return virt == k; }
	/** Only these modifiers (or none) are held. */
	bool onlyModifiers (uint8_t allowed) const { return (modifier & ~allowed) == 0; }
};

/** What a view did with a key. */
enum CKeyEventResult : int32_t
{
	kKeyEventNotHandled = -1,
	kKeyEventHandled = 1
};

} // namespace VSTGUI
