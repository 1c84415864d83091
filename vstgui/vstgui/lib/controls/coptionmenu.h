#pragma once

#include "../cpoint.h"
#include "../vstguibase.h"

#include <functional>
#include <string>
#include <vector>

namespace VSTGUI {

class CFrame;

/** One entry of a menu: a title, a tag, flags, and what choosing it does. */
class CMenuItem
{
public:
	enum Flags : int32_t
	{
		kNoFlags = 0,
		kDisabled = 1 << 0,
		kChecked = 1 << 1,
		kSeparator = 1 << 2
	};
	using Action = std::function<void ()>;

	explicit CMenuItem (std::string title, int32_t tag = -1, int32_t flags = kNoFlags,
	                    Action action = {})
	: title (std::move (title)), tag (tag), flags (flags), action (std::move (action))
	{
	}

	const std::string& getTitle () const { return title; }
	int32_t getTag () const { return tag; }
	int32_t getFlags () const { return flags; }
	bool isSeparator () const { return flags & kSeparator; }
	bool isChecked () const { return flags & kChecked; }
	/** Can be chosen: neither disabled nor a separator. */
	bool isEnabled () const { return !(flags & (kDisabled | kSeparator)); }
	const Action& getAction () const { return action; }

private:
	std::string title;
	int32_t tag;
	int32_t flags;
	Action action;
};

/** A popup menu. The frame's platform shows it: on X11 a window of the library's own, driven
    by the host's run loop (popup returns at once), on Windows the system's menu. */
class COptionMenu : public CBaseObject
{
public:
	CMenuItem& addEntry (std::string title, int32_t tag = -1, int32_t flags = CMenuItem::kNoFlags,
	                     CMenuItem::Action action = {});
	void addSeparator ();
	int32_t getNbEntries () const { return static_cast<int32_t> (items.size ()); }
	const CMenuItem* getEntry (int32_t index) const;
	const std::vector<CMenuItem>& getItems () const { return items; }

	/** Runs the action of an entry that can be chosen; false for any other index. */
	bool executeEntry (int32_t index);
	/** Shows the menu with its top left corner at where (frame coordinates). The chosen entry's
	    action runs when it is chosen. False when the frame has no window or the menu no entry. */
	bool popup (CFrame* frame, const CPoint& where);
	/** The entry chosen from the last popup; -1 while open or when none was chosen. */
	int32_t getLastResult () const { return lastResult; }

private:
	std::vector<CMenuItem> items;
	int32_t lastResult {-1};
};

} // namespace VSTGUI
