/*
 * Keeps a host context menu in two vectors that line up index by index: items holds each Item
 * exactly as the plug-in gave it, which getItem returns, and list holds its UTF-8 title, tag,
 * flags and a counted reference to its target, which titles and choose read. addItem and
 * removeItem change both vectors at the same index. ContextMenuHandler records each
 * createContextMenu request, then hands out a new menu carrying its onPopup callback, so a test
 * can pick an entry from inside popup.
 */
#include "contextmenuhost.h"

#include "pluginterfaces/gui/iplugview.h"

namespace KVTest {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// Stops at the first zero or after 128 code units; any code unit above 0x7F becomes '?'.
std::string toUtf8 (const String128 name)
{
	// The editor's titles are ASCII.
	std::string s;
	for (int i = 0; i < 128 && name[i]; ++i)
		s += name[i] < 0x80 ? static_cast<char> (name[i]) : '?';
	return s;
}
} // namespace

TestContextMenu::TestContextMenu ()
{
	// Zero-initialised, so the rest of name after the copied title stays zero and ends it.
	Item own {};
	const std::string title = kHostEntry;
	for (size_t i = 0; i < title.size (); ++i)
		own.name[i] = static_cast<char16> (title[i]);
	own.tag = 1000;
	addItem (own, nullptr);
}

std::vector<std::string> TestContextMenu::titles () const
{
	std::vector<std::string> t;
	for (auto& e : list)
		t.push_back ((e.flags & Item::kIsSeparator) ? std::string ("---") : e.title);
	return t;
}

bool TestContextMenu::choose (const std::string& title)
{
	for (auto& e : list)
	{
		if (e.title == title && e.target && !(e.flags & (Item::kIsSeparator | Item::kIsDisabled)))
			return e.target->executeMenuItem (e.tag) == kResultTrue;
	}
	return false;
}

int32 PLUGIN_API TestContextMenu::getItemCount () { return static_cast<int32> (list.size ()); }

tresult PLUGIN_API TestContextMenu::getItem (int32 index, Item& item, IContextMenuTarget** target)
{
	if (index < 0 || index >= getItemCount ())
		return kInvalidArgument;
	// The Item comes back as added; the target comes from the entry at the same index.
	item = items[static_cast<size_t> (index)];
	if (target)
	{
		*target = list[static_cast<size_t> (index)].target;
		// The caller receives its own reference.
		if (*target)
			(*target)->addRef ();
	}
	return kResultTrue;
}

tresult PLUGIN_API TestContextMenu::addItem (const Item& item, IContextMenuTarget* target)
{
	items.push_back (item);
	list.push_back ({toUtf8 (item.name), item.tag, item.flags, target});
	return kResultTrue;
}

tresult PLUGIN_API TestContextMenu::removeItem (const Item& item, IContextMenuTarget* target)
{
	for (size_t i = 0; i < list.size (); ++i)
	{
		// An entry matches on both tag and target pointer, and only the first match is removed.
		if (list[i].tag == item.tag && list[i].target.get () == target)
		{
			list.erase (list.begin () + static_cast<std::ptrdiff_t> (i));
			items.erase (items.begin () + static_cast<std::ptrdiff_t> (i));
			return kResultTrue;
		}
	}
	return kResultFalse;
}

tresult PLUGIN_API TestContextMenu::popup (UCoord x, UCoord y)
{
	poppedAt = std::make_pair (x, y);
	if (onPopup)
		onPopup (*this);
	return kResultTrue;
}

//------------------------------------------------------------------------
IContextMenu* PLUGIN_API ContextMenuHandler::createContextMenu (IPlugView* view, const ParamID* id)
{
	requests.push_back ({id != nullptr, id ? *id : 0});
	if (!view || !giveMenus)
		return nullptr;
	lastMenu = owned (new TestContextMenu);
	lastMenu->onPopup = onPopup;
	// lastMenu keeps one reference and the returned pointer carries a second.
	lastMenu->addRef (); // the caller's reference
	return lastMenu;
}

tresult PLUGIN_API ContextMenuHandler::queryInterface (const TUID iid, void** obj)
{
	if (obj && FUnknownPrivate::iidEqual (iid, IComponentHandler3::iid))
	{
		*obj = static_cast<IComponentHandler3*> (this);
		addRef ();
		return kResultOk;
	}
	return ComponentHandler::queryInterface (iid, obj);
}

} // namespace KVTest
