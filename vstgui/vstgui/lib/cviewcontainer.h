#pragma once

#include "ccolor.h"
#include "cview.h"

#include <vector>

namespace VSTGUI {

/** A view that holds views, draws its background and passes input on to them. */
class CViewContainer : public CView
{
public:
	explicit CViewContainer (const CRect& size);
	~CViewContainer () noexcept override;

	/** Takes over one reference of the view; false if it is already somewhere. */
	virtual bool addView (CView* view);
	/** Removes the view and forgets it (deletes it when that was the last reference). */
	virtual bool removeView (CView* view, bool withForget = true);
	virtual bool removeAll (bool withForget = true);
	uint32_t getNbViews () const { return static_cast<uint32_t> (children.size ()); }
	CView* getView (uint32_t index) const;
	bool isChild (CView* view, bool deep = false) const;
	/** Visits the children (and theirs when deep), in order. */
	template <class F>
	void forEachChild (F&& f, bool deep = false) const;
	/** The topmost view under where (container coordinates), optionally searching deep. */
	CView* getViewAt (const CPoint& where, bool deep = false) const;

	void setBackgroundColor (const CColor& color);
	const CColor& getBackgroundColor () const { return backgroundColor; }
	virtual void drawBackgroundRect (CDrawContext* context, const CRect& localRect);

	/** rect in this container's own coordinates. */
	virtual void invalidChildRect (const CRect& rect);

	// CView
	void drawRect (CDrawContext* context, const CRect& updateRect) override;
	void draw (CDrawContext* context) override;
	void setViewSize (const CRect& rect, bool invalid = true) override;
	bool coversOpaquely (const CRect& rect) const override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;
	bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
	              const CButtonState& buttons) override;
	bool attached (CView* parent) override;
	bool removed (CView* parent) override;
	CViewContainer* asViewContainer () override { return this; }

protected:
	void beforeDelete () override;
	void layoutChildren (const CRect& oldSize);

	std::vector<CView*> children;
	CColor backgroundColor {kTransparentCColor};
	CView* mouseDownView {nullptr};
};

template <class F>
void CViewContainer::forEachChild (F&& f, bool deep) const
{
	for (auto* child : children)
	{
		f (child);
		if (deep)
		{
			if (auto* c = child->asViewContainer ())
				c->forEachChild (f, true);
		}
	}
}

} // namespace VSTGUI
