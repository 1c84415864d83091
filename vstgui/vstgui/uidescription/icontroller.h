#pragma once

#include "../lib/controls/icontrollistener.h"
#include "../lib/vstguibase.h"

namespace VSTGUI {

class CView;
class IUIDescription;
class UIAttributes;

/** Answers for the views that a UI description builds in its scope: the editor itself, or a
    sub-controller that the editor created for a view that names one. */
class IController : public IControlListener
{
public:
	/** The tag for a control-tag name; registeredTag is the one the description gives. */
	virtual int32_t getTagForName (UTF8StringPtr /*name*/, int32_t registeredTag) const
	{
		return registeredTag;
	}
	/** Who listens to a control that names this tag; by default this controller. */
	virtual IControlListener* getControlListener (UTF8StringPtr /*controlTagName*/) { return this; }
	/** A custom view for a view that names one; none by default. */
	virtual CView* createView (const UIAttributes& /*attributes*/,
	                           const IUIDescription* /*description*/)
	{
		return nullptr;
	}
	/** Called for every view built in this controller's scope (children before their
	    container); returns the view to use. */
	virtual CView* verifyView (CView* view, const UIAttributes& /*attributes*/,
	                           const IUIDescription* /*description*/)
	{
		return view;
	}
	/** A controller for a view inside this scope that names one; none by default. */
	virtual IController* getSubController (UTF8StringPtr /*name*/,
	                                       const IUIDescription* /*description*/)
	{
		return nullptr;
	}
};

} // namespace VSTGUI
