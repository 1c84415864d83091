/*
 * Turns X key events into VstKeyCode values through xkbcommon, using the keymap and state read
 * from the server's core keyboard. The constructor and reload () build the context, keymap and
 * state in that order and ask the server for news of keyboard and layout changes. handleEvent ()
 * rebuilds everything when such news arrives. translate () loads each event's own modifiers and
 * group into the state, then looks for a virtual key first and falls back to the typed character.
 */
#include "x11keyboard.h"

// The XKB protocol header names two fields 'explicit', a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <utility>

namespace VSTGUI {
namespace X11 {

namespace {

// One row of the keysym-to-virtual-key table; several keysyms, such as a key and its keypad twin,
// may map to the same virtual key.
struct KeysymKey
{
	xkb_keysym_t keysym;
	VirtualKey virt;
};

// Keys that are virtual keys whatever the layout; the keypad's included.
constexpr KeysymKey kVirtualKeys[] = {
    {XKB_KEY_BackSpace, VKEY_BACK},   {XKB_KEY_Tab, VKEY_TAB},
    {XKB_KEY_ISO_Left_Tab, VKEY_TAB}, {XKB_KEY_Clear, VKEY_CLEAR},
    {XKB_KEY_Return, VKEY_RETURN},    {XKB_KEY_Pause, VKEY_PAUSE},
    {XKB_KEY_Escape, VKEY_ESCAPE},    {XKB_KEY_space, VKEY_SPACE},
    {XKB_KEY_KP_Space, VKEY_SPACE},   {XKB_KEY_End, VKEY_END},
    {XKB_KEY_KP_End, VKEY_END},       {XKB_KEY_Home, VKEY_HOME},
    {XKB_KEY_KP_Home, VKEY_HOME},     {XKB_KEY_Left, VKEY_LEFT},
    {XKB_KEY_KP_Left, VKEY_LEFT},     {XKB_KEY_Up, VKEY_UP},
    {XKB_KEY_KP_Up, VKEY_UP},         {XKB_KEY_Right, VKEY_RIGHT},
    {XKB_KEY_KP_Right, VKEY_RIGHT},   {XKB_KEY_Down, VKEY_DOWN},
    {XKB_KEY_KP_Down, VKEY_DOWN},     {XKB_KEY_Page_Up, VKEY_PAGEUP},
    {XKB_KEY_KP_Page_Up, VKEY_PAGEUP}, {XKB_KEY_Page_Down, VKEY_PAGEDOWN},
    {XKB_KEY_KP_Page_Down, VKEY_PAGEDOWN}, {XKB_KEY_Select, VKEY_SELECT},
    {XKB_KEY_Print, VKEY_PRINT},      {XKB_KEY_KP_Enter, VKEY_ENTER},
    {XKB_KEY_Insert, VKEY_INSERT},    {XKB_KEY_KP_Insert, VKEY_INSERT},
    {XKB_KEY_Delete, VKEY_DELETE},    {XKB_KEY_KP_Delete, VKEY_DELETE},
};

// Linear search that returns the first matching row; an unlisted keysym gives VKEY_NONE, so
// translate () falls back to the key's character.
VirtualKey virtualKeyOf (xkb_keysym_t keysym)
{
	for (auto& k : kVirtualKeys)
		if (k.keysym == keysym)
			return k.virt;
	return VKEY_NONE;
}

} // namespace

Keyboard::Keyboard (xcb_connection_t* connection) : connection (connection) { reload (); }

Keyboard::~Keyboard () { release (); }

// Unrefs in the reverse order of creation and nulls each pointer, so reload () and the destructor
// may both call it, even twice.
void Keyboard::release ()
{
	if (state)
		xkb_state_unref (state);
	if (keymap)
		xkb_keymap_unref (keymap);
	if (context)
		xkb_context_unref (context);
	state = nullptr;
	keymap = nullptr;
	context = nullptr;
}

// Every early return leaves state null, so ok () is false and translate () refuses keys. If setup
// of the extension fails, firstXkbEvent may stay 0, which makes handleEvent () ignore all events.
void Keyboard::reload ()
{
	release ();
	if (!connection ||
	    !xkb_x11_setup_xkb_extension (connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
	                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstXkbEvent,
	                                  nullptr))
		return;
	deviceId = xkb_x11_get_core_keyboard_device_id (connection);
	if (deviceId < 0)
		return;
	// The keymap comes from the server: no include paths or environment are needed.
	context = xkb_context_new (static_cast<xkb_context_flags> (XKB_CONTEXT_NO_DEFAULT_INCLUDES |
	                                                           XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
	if (!context)
		return;
	keymap = xkb_x11_keymap_new_from_device (context, connection, deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
	if (keymap)
		state = xkb_x11_state_new_from_device (keymap, connection, deviceId);
	// A keymap without a state is no use, so a failure at either step drops all three objects.
	if (!state)
	{
		release ();
		return;
	}
	// News of another keyboard or layout (setxkbmap, a desktop's layout switch).
	const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
	const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
	                          XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
	                          XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
	                          XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
	// New-keyboard notifies are asked for only when keycodes change; map notifies come only for
	// the map parts listed above.
	xcb_xkb_select_events_details_t details {};
	details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
	details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
	xcb_xkb_select_events_aux (connection, static_cast<xcb_xkb_device_spec_t> (deviceId), events, 0, 0, mapParts,
	                           mapParts, &details);
}

// The response type is masked with 0x7f to drop the bit X sets on events sent by clients. All XKB
// events share the extension's one event code, so every one of them is consumed (true), but only
// the two kinds selected in reload () trigger a rebuild.
bool Keyboard::handleEvent (const xcb_generic_event_t* event)
{
	if (!firstXkbEvent || (event->response_type & 0x7f) != firstXkbEvent)
		return false;
	const auto* e = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t*> (event);
	if (e->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || e->xkbType == XCB_XKB_MAP_NOTIFY)
		reload ();
	return true;
}

bool Keyboard::translate (xcb_keycode_t keycode, uint16_t modifierState, VstKeyCode& key)
{
	if (!state)
		return false;
	// The event carries the modifiers and the layout group that were in effect for it.
	const xkb_mod_mask_t mods = modifierState & 0xff;
	// The core state keeps the layout group in bits 13 and 14. Example: state 0x2001 gives mods
	// 0x01 (Shift) and group 1.
	const xkb_layout_index_t group = (modifierState >> 13) & 3;
	// Mods are loaded as depressed and the group as locked, with nothing latched. This overwrites
	// the state on every call, so no earlier key affects this one.
	xkb_state_update_mask (state, mods, 0, 0, 0, 0, group);

	// Reset here so a key that is not translated leaves no stale character or modifier behind.
	key = {};
	if (modifierState & XCB_MOD_MASK_SHIFT)
		key.modifier |= MODIFIER_SHIFT;
	if (modifierState & XCB_MOD_MASK_1)
		key.modifier |= MODIFIER_ALTERNATE;
	if (modifierState & XCB_MOD_MASK_CONTROL)
		key.modifier |= MODIFIER_COMMAND; // Ctrl is the command key away from the Mac
	if (modifierState & XCB_MOD_MASK_4)
		key.modifier |= MODIFIER_CONTROL; // and the Windows (Super) key takes Control's place

	const xkb_keysym_t keysym = xkb_state_key_get_one_sym (state, keycode);
	key.virt = virtualKeyOf (keysym);
	// Space is the only virtual key that also carries a character. Other virtual keys such as
	// Return carry none, even though xkbcommon would give one.
	if (key.virt == VKEY_SPACE)
		key.character = U' ';
	else if (key.virt == VKEY_NONE)
	{
		const uint32_t c = xkb_state_key_get_utf32 (state, keycode);
		// Keeps control characters (below 0x20) and DEL out of character keys.
		if (c >= 0x20 && c != 0x7f)
			key.character = c;
	}
	return key.virt != VKEY_NONE || key.character != 0;
}

} // namespace X11
} // namespace VSTGUI
