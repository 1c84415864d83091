#pragma once

#include "crect.h"

namespace VSTGUI {

class CView;

/** Told about a view's life and changes; register with CView::registerViewListener. */
class IViewListener
{
public:
	virtual ~IViewListener () noexcept = default;

	virtual void viewSizeChanged (CView* view, const CRect& oldSize) = 0;
	virtual void viewAttached (CView* view) = 0;
	virtual void viewRemoved (CView* view) = 0;
	virtual void viewLostFocus (CView* view) = 0;
	virtual void viewTookFocus (CView* view) = 0;
	/** The view is about to be deleted: stop using it. */
	virtual void viewWillDelete (CView* view) = 0;
};

/** An IViewListener whose operations do nothing; override what is needed. */
class ViewListenerAdapter : public IViewListener
{
public:
	void viewSizeChanged (CView*, const CRect&) override {}
	void viewAttached (CView*) override {}
	void viewRemoved (CView*) override {}
	void viewLostFocus (CView*) override {}
	void viewTookFocus (CView*) override {}
	void viewWillDelete (CView*) override {}
};

} // namespace VSTGUI
