#pragma once

#include "cbitmap.h"
#include "cbuttonstate.h"
#include "crect.h"
#include "vstkeycode.h"

#include <memory>
#include <vector>

namespace VSTGUI {

class CDrawContext;
class CFrame;
class CViewContainer;
class IController;
class IViewListener;

/** Which edges of a view follow its container's edges when the container is resized. */
enum CViewAutosizing : int32_t
{
	kAutosizeNone = 0,
	kAutosizeLeft = 1 << 0,
	kAutosizeTop = 1 << 1,
	kAutosizeRight = 1 << 2,
	kAutosizeBottom = 1 << 3,
	kAutosizeAll = kAutosizeLeft | kAutosizeTop | kAutosizeRight | kAutosizeBottom
};

/** The base of everything on screen. Its size is in its container's coordinates. */
class CView : public CBaseObject
{
public:
	explicit CView (const CRect& size);
	~CView () noexcept override;

	//--- drawing
	virtual void draw (CDrawContext* context);
	/** updateRect is in the container's coordinates, like the view's size. */
	virtual void drawRect (CDrawContext* context, const CRect& updateRect);
	virtual void setDirty (bool state = true);
	bool isDirty () const { return dirty; }
	/** Marks the whole view for redrawing. */
	virtual void invalid () { invalidRect (getViewSize ()); }
	/** rect in the container's coordinates. */
	virtual void invalidRect (const CRect& rect);
	/** The view paints every pixel of rect (container coordinates) and lets nothing behind
	    show: its container need not draw what lies behind it there. */
	virtual bool coversOpaquely (const CRect& /*rect*/) const { return false; }

	//--- mouse; where is in the container's coordinates
	virtual CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseCancel ();
	virtual bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
	                      const CButtonState& buttons);
	virtual bool hitTest (const CPoint& where, const CButtonState& buttons = -1);
	void setMouseEnabled (bool state) { mouseEnabled = state; }
	bool getMouseEnabled () const { return mouseEnabled; }

	//--- keyboard: keys go to the frame's focus view (CKeyEventResult)
	virtual int32_t onKeyDown (VstKeyCode& key);
	virtual int32_t onKeyUp (VstKeyCode& key);
	/** The view takes the keyboard when a click into it is handled. */
	virtual bool wantsFocus () const { return false; }
	/** As the focus view, it gets every key, whatever the host does with the keyboard focus,
	    until it lets go (a text field while it is open). */
	virtual bool holdsKeyboard () const { return false; }
	/** The frame made this view its focus view, or took that away again. */
	virtual void takeFocus ();
	virtual void looseFocus ();

	//--- time: views that want it are called at the frame's steady redraw rate
	virtual void onIdle () {}
	void setWantsIdle (bool state);
	bool wantsIdle () const { return idle; }

	//--- size and place
	const CRect& getViewSize () const { return size; }
	virtual void setViewSize (const CRect& rect, bool invalid = true);
	CCoord getWidth () const { return size.getWidth (); }
	CCoord getHeight () const { return size.getHeight (); }
	void setAutosizeFlags (int32_t flags) { autosizeFlags = flags; }
	int32_t getAutosizeFlags () const { return autosizeFlags; }
	/** Converts a point from the view's container coordinates to the frame's. */
	CPoint& localToFrame (CPoint& point) const;
	/** Converts a point from the frame's coordinates to the view's container coordinates. */
	CPoint& frameToLocal (CPoint& point) const;

	//--- looks
	virtual void setBackground (CBitmap* bitmap);
	CBitmap* getBackground () const { return background; }
	virtual void setTransparency (bool state);
	bool getTransparency () const { return transparent; }
	virtual void setVisible (bool state);
	bool isVisible () const { return visible; }
	virtual void setAlphaValue (float alpha);
	float getAlphaValue () const { return alphaValue; }

	//--- place in the hierarchy
	virtual bool attached (CView* parent);
	virtual bool removed (CView* parent);
	bool isAttached () const { return viewAttached; }
	CView* getParentView () const { return parentView; }
	CFrame* getFrame () const { return parentFrame; }
	void setParentView (CView* parent) { parentView = parent; }
	void setParentFrame (CFrame* frame) { parentFrame = frame; }
	virtual CViewContainer* asViewContainer () { return nullptr; }

	//--- listeners
	void registerViewListener (IViewListener* listener);
	void unregisterViewListener (IViewListener* listener);

	/** Gives the view a controller that it owns: destroyed when the view leaves its
	    window, or with the view if it never had one. */
	void setOwnedController (IController* controller);
	IController* getOwnedController () const { return ownedController.get (); }

protected:
	void beforeDelete () override;
	void destroyOwnedController ();

	template <class F>
	void forEachViewListener (F f)
	{
		// A listener may unregister itself while it is called.
		auto copy = viewListeners;
		for (auto* l : copy)
		{
			if (std::find (viewListeners.begin (), viewListeners.end (), l) != viewListeners.end ())
				f (l);
		}
	}

	CRect size;
	SharedPointer<CBitmap> background;
	CView* parentView {nullptr};
	CFrame* parentFrame {nullptr};
	float alphaValue {1.f};
	int32_t autosizeFlags {kAutosizeNone};
	bool mouseEnabled {true};
	bool transparent {false};
	bool visible {true};
	bool viewAttached {false};
	bool dirty {false};
	bool idle {false};

private:
	std::vector<IViewListener*> viewListeners;
	std::unique_ptr<IController> ownedController;
};

} // namespace VSTGUI
