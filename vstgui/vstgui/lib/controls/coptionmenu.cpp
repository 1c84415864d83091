/*
 * Holds a menu's entries in order, where the index passed to getEntry and executeEntry is the
 * position of addition. popup hands the menu to the frame's platform frame with a callback. The
 * callback records the chosen index in lastResult and runs that entry's action through
 * executeEntry.
 */
#include "coptionmenu.h"

#include "../cframe.h"

namespace VSTGUI {

CMenuItem& COptionMenu::addEntry (std::string title, int32_t tag, int32_t flags, CMenuItem::Action action)
{
	items.emplace_back (std::move (title), tag, flags, std::move (action));
	return items.back ();
}

// A separator has no title and tag -1; isEnabled is false for it, so executeEntry refuses it.
void COptionMenu::addSeparator () { items.emplace_back ("", -1, CMenuItem::kSeparator); }

const CMenuItem* COptionMenu::getEntry (int32_t index) const
{
	return index >= 0 && index < getNbEntries () ? &items[static_cast<size_t> (index)] : nullptr;
}

bool COptionMenu::executeEntry (int32_t index)
{
	const CMenuItem* item = getEntry (index);
	if (!item || !item->isEnabled ())
		return false;
	// A copy: the action may change the menu.
	if (auto action = item->getAction ())
		action ();
	// An enabled entry without an action still counts as executed.
	return true;
}

bool COptionMenu::popup (CFrame* frame, const CPoint& where)
{
	if (!frame || !frame->getPlatformFrame () || items.empty ())
		return false;
	// lastResult stays -1 until the callback reports a choice.
	lastResult = -1;
	// The callback holds this shared reference, so the menu stays alive until the platform calls
	// back.
	SharedPointer<COptionMenu> self (this);
	// Drawn at the editor's size: the host's content scale times the zoom.
	return frame->getPlatformFrame ()->popupMenu (this, where, frame->getDeviceScale (),
	                                              [self] (int32_t index) {
		                                              self->lastResult = index;
		                                              self->executeEntry (index);
	                                              });
}

} // namespace VSTGUI
