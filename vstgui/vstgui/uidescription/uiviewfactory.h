#pragma once

#include "../lib/vstguibase.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CView;
class IController;
class IUIDescription;
class UIAttributes;

/** Creates the view that the "class" attribute names and applies the attributes that the
    view's class understands. Controls that name a control tag get the tag from the
    description (through the controller) and the controller's listener. */
class UIViewFactory
{
public:
	static CView* createView (const UIAttributes& attributes, const IUIDescription* description,
	                          IController* controller);
	static std::vector<std::string> getClassNames ();
	/** Applies the attributes to a view that exists already (custom views, for instance). */
	static void applyAttributes (CView* view, const UIAttributes& attributes,
	                             const IUIDescription* description, IController* controller);
};

} // namespace VSTGUI
