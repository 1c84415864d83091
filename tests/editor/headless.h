// Views without a window: a frame attached with no platform window, and a controller that
// records what the UI description reader asks of it.
#pragma once

#include "vstgui/lib/cframe.h"
#include "vstgui/uidescription/icontroller.h"
#include "vstgui/uidescription/uiattributes.h"

#include <functional>
#include <string>
#include <vector>

namespace KVTest {

struct KnobModeEditor : VSTGUI::VSTGUIEditorInterface
{
	int32_t knobMode {VSTGUI::kLinearMode};
	int32_t getKnobMode () const override { return knobMode; }
	/** Where the right-clicks that no view took asked for a menu. */
	std::vector<VSTGUI::CPoint> contextMenus;
	bool onContextMenu (const VSTGUI::CPoint& where) override
	{
		contextMenus.push_back (where);
		return true;
	}
};

/** A frame attached without a window; close() takes it down with all its views. */
class HeadlessFrame
{
public:
	explicit HeadlessFrame (VSTGUI::CRect size = {0., 0., 400., 300.})
	{
		frame = new VSTGUI::CFrame (size, &editor);
		frame->open (nullptr);
	}
	~HeadlessFrame () { close (); }
	void close ()
	{
		if (frame)
			std::exchange (frame, nullptr)->close ();
	}
	VSTGUI::CFrame* operator-> () const { return frame; }
	VSTGUI::CFrame* get () const { return frame; }

	KnobModeEditor editor;
	VSTGUI::CFrame* frame {nullptr};
};

/** Records the views it verifies (by their "id" attribute) and the control events. */
class RecordingController : public VSTGUI::IController
{
public:
	explicit RecordingController (std::string name = "root") : name (std::move (name)) {}
	~RecordingController () override
	{
		if (onDestroy)
			onDestroy (*this);
	}

	void valueChanged (VSTGUI::CControl*) override { events.push_back (name + ":changed"); }
	void controlBeginEdit (VSTGUI::CControl*) override { events.push_back (name + ":begin"); }
	void controlEndEdit (VSTGUI::CControl*) override { events.push_back (name + ":end"); }
	VSTGUI::CView* verifyView (VSTGUI::CView* view, const VSTGUI::UIAttributes& a,
	                           const VSTGUI::IUIDescription*) override
	{
		auto* id = a.getAttributeValue ("id");
		verified.push_back (id ? *id : std::string ("?"));
		return view;
	}
	VSTGUI::IController* getSubController (VSTGUI::UTF8StringPtr subName,
	                                       const VSTGUI::IUIDescription*) override
	{
		return makeSubController ? makeSubController (subName) : nullptr;
	}

	std::string name;
	std::vector<std::string> verified;
	std::vector<std::string> events;
	std::function<VSTGUI::IController* (const char*)> makeSubController;
	std::function<void (RecordingController&)> onDestroy;
};

} // namespace KVTest
