// Keys of the X server as the views want them, with xkbcommon: the keyboard layout of the
// server (and its current group) decides which character a key types.
#pragma once

#include "../../vstkeycode.h"

#include <xcb/xcb.h>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace VSTGUI {
namespace X11 {

class Keyboard
{
public:
	/** Reads the keymap of the connection's core keyboard; without the XKB extension
	    ok () is false and no key is translated. */
	explicit Keyboard (xcb_connection_t* connection);
	~Keyboard ();
	Keyboard (const Keyboard&) = delete;
	Keyboard& operator= (const Keyboard&) = delete;

	bool ok () const { return state != nullptr; }
	/** Reads the keymap again. */
	void reload ();
	/** Takes the server's news of a changed keyboard or layout (the keymap is read again);
	    false for every other event. */
	bool handleEvent (const xcb_generic_event_t* event);
	/** The key of a key event (its keycode and modifier state); false for a key that is
	    neither a character nor one of the virtual keys. */
	bool translate (xcb_keycode_t keycode, uint16_t modifierState, VstKeyCode& key);

private:
	void release ();

	xcb_connection_t* connection;
	xkb_context* context {nullptr};
	xkb_keymap* keymap {nullptr};
	xkb_state* state {nullptr};
	int32_t deviceId {-1};
	uint8_t firstXkbEvent {0};
};

} // namespace X11
} // namespace VSTGUI
