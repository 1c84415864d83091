// The editor's about panel: a text label and an on/off button inside a view that names
// "AboutController". While the button is on, the label shows the version, format and
// platform of this build; while it is off, the label is empty.
#pragma once

#include "version.h"

#include "base/source/fstring.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/iviewlistener.h"
#include "vstgui/uidescription/icontroller.h"

#include <cmath>

namespace Steinberg {
namespace Vst {

template <typename ControllerType>
class PlugAboutController : public VSTGUI::IController, public VSTGUI::ViewListenerAdapter
{
public:
	/** formatText names the plug-in format of the module that shows the panel ("VST3",
	    "LV2"). */
	explicit PlugAboutController (ControllerType* controller, const char* formatText = KV_FORMAT_TEXT)
	: controller (controller)
	, formatText (formatText)
	, versionText (KV_VERSION_STR)
	, platformText (KV_PLATFORM_STR)
	{
	}

	~PlugAboutController () override
	{
		if (aboutLabel)
			viewWillDelete (aboutLabel);
		if (aboutButton)
			viewWillDelete (aboutButton);
		controller->removeAboutController (this);
	}

	//---from IControlListener--
	void valueChanged (VSTGUI::CControl* control) override
	{
		if (!control || control != aboutButton)
			return;
		const float value = aboutButton->getValue ();
		String text;
		if (value != 0.f && !std::isnan (value))
		{
			text.append (versionText);
			text.append (", ");
			text.append (formatText);
			text.append (" ");
			text.append (platformText);
		}
		if (aboutLabel)
			aboutLabel->setText (VSTGUI::UTF8String (text.text8 ()));
	}

	//---from IController--
	VSTGUI::CView* verifyView (VSTGUI::CView* view, const VSTGUI::UIAttributes& /*attributes*/,
	                           const VSTGUI::IUIDescription* /*description*/) override
	{
		if (auto* label = dynamic_cast<VSTGUI::CTextLabel*> (view))
		{
			// A label attached before this one is let go, so that no view keeps a listener
			// that is gone by the time the view is deleted.
			if (aboutLabel && aboutLabel != label)
				viewWillDelete (aboutLabel);
			aboutLabel = label;
			aboutLabel->registerViewListener (this);
			aboutLabel->setText (VSTGUI::UTF8String (""));
		}
		if (auto* button = dynamic_cast<VSTGUI::COnOffButton*> (view))
		{
			if (aboutButton && aboutButton != button)
				viewWillDelete (aboutButton);
			aboutButton = button;
			aboutButton->registerControlListener (this);
			valueChanged (aboutButton);
		}
		return view;
	}

	//---from IViewListener--
	void viewWillDelete (VSTGUI::CView* view) override
	{
		if (view && view == aboutLabel)
		{
			aboutLabel->unregisterViewListener (this);
			aboutLabel = nullptr;
		}
		if (view && view == aboutButton)
		{
			aboutButton->unregisterControlListener (this);
			aboutButton = nullptr;
		}
	}

	VSTGUI::CTextLabel* getAboutLabel () const { return aboutLabel; }
	VSTGUI::COnOffButton* getAboutButton () const { return aboutButton; }

private:
	ControllerType* controller;
	VSTGUI::COnOffButton* aboutButton {nullptr};
	VSTGUI::CTextLabel* aboutLabel {nullptr};
	const String formatText;
	const String versionText;
	const String platformText;
};

} // namespace Vst
} // namespace Steinberg
