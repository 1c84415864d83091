// A host that offers its context menu (IComponentHandler3, IContextMenu): it records what the
// editor asks for and adds, and plays the user who picks an entry when the menu pops up.
#pragma once

#include "kvhost/componenthandler.h"

#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace KVTest {

/** The host's menu: one entry of the host's own first, then whatever the plug-in adds. */
class TestContextMenu : public Steinberg::FObject, public Steinberg::Vst::IContextMenu
{
public:
	static constexpr const char* kHostEntry = "Show Automation";

	struct Entry
	{
		std::string title;
		Steinberg::int32 tag;
		Steinberg::int32 flags;
		Steinberg::IPtr<Steinberg::Vst::IContextMenuTarget> target;
	};

	TestContextMenu ();

	const std::vector<Entry>& entries () const { return list; }
	std::vector<std::string> titles () const;
	/** Where popup () was called (view pixels); empty until then. */
	std::optional<std::pair<Steinberg::UCoord, Steinberg::UCoord>> poppedAt;
	/** Runs the target of the entry with this title, as the host does when it is chosen. */
	bool choose (const std::string& title);
	/** Called inside popup (): the user's choice while the menu is open. */
	std::function<void (TestContextMenu&)> onPopup;

	// IContextMenu
	Steinberg::int32 PLUGIN_API getItemCount () override;
	Steinberg::tresult PLUGIN_API getItem (Steinberg::int32 index, Item& item,
	                                       Steinberg::Vst::IContextMenuTarget** target) override;
	Steinberg::tresult PLUGIN_API addItem (const Item& item, Steinberg::Vst::IContextMenuTarget* target) override;
	Steinberg::tresult PLUGIN_API removeItem (const Item& item, Steinberg::Vst::IContextMenuTarget* target) override;
	Steinberg::tresult PLUGIN_API popup (Steinberg::UCoord x, Steinberg::UCoord y) override;

	OBJ_METHODS (TestContextMenu, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (Steinberg::Vst::IContextMenu)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

private:
	std::vector<Entry> list;
	std::vector<Item> items;
};

/** A component handler that also answers IComponentHandler3. */
class ContextMenuHandler : public kvhost::ComponentHandler, public Steinberg::Vst::IComponentHandler3
{
public:
	struct Request
	{
		bool withParameter;
		Steinberg::Vst::ParamID id;
	};
	/** Every createContextMenu, in order. */
	std::vector<Request> requests;
	/** The menu handed out last. */
	Steinberg::IPtr<TestContextMenu> lastMenu;
	/** Set on every menu handed out. */
	std::function<void (TestContextMenu&)> onPopup;
	/** False: the host has the interface but gives no menu. */
	bool giveMenus {true};

	// IComponentHandler3
	Steinberg::Vst::IContextMenu* PLUGIN_API createContextMenu (Steinberg::IPlugView* view,
	                                                            const Steinberg::Vst::ParamID* id) override;
	// FUnknown
	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
	Steinberg::uint32 PLUGIN_API addRef () override { return ComponentHandler::addRef (); }
	Steinberg::uint32 PLUGIN_API release () override { return ComponentHandler::release (); }
};

} // namespace KVTest
