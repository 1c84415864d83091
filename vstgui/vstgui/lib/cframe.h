#pragma once

#include "cviewcontainer.h"
#include "platform/iplatformframe.h"

#include <optional>

namespace VSTGUI {

/** What a frame asks of the editor that owns it. */
class VSTGUIEditorInterface
{
public:
	virtual ~VSTGUIEditorInterface () = default;
	/** 0 circular, 1 relative circular, 2 linear (the VST 3 knob modes). */
	virtual int32_t getKnobMode () const = 0;
	/** Called at the steady redraw rate while the frame is open. */
	virtual void onFrameIdle () {}
	/** A right-click that no view took, at where (frame coordinates); true if a menu opened. */
	virtual bool onContextMenu (const CPoint& /*where*/) { return false; }
};

enum CKnobMode : int32_t
{
	kCircularMode = 0,
	kRelativCircularMode,
	kLinearMode
};

/** The root of the view hierarchy, living in a platform window. */
class CFrame : public CViewContainer, public IPlatformFrameCallback
{
public:
	CFrame (const CRect& size, VSTGUIEditorInterface* editor);

	/** Opens a platform window inside parent. With no parent the frame is attached without a
	    window (views work, nothing is shown). */
	bool open (void* parent, PlatformType type = PlatformType::kDefault,
	           IPlatformFrameConfig* config = nullptr);
	/** Removes all views from the window, closes it and forgets the frame. */
	void close ();
	bool isOpen () const { return isAttached (); }

	VSTGUIEditorInterface* getEditor () const { return editor; }
	IPlatformFrame* getPlatformFrame () const { return platformFrame; }
	int32_t getKnobMode () const;

	/** The host's content scale: device pixels per unit at 100 % zoom. */
	bool setScaleFactor (double factor);
	double getScaleFactor () const { return scaleFactor; }
	/** The whole frame drawn larger or smaller (layout, text, lines, pictures alike). */
	bool setZoom (double factor);
	double getZoom () const { return zoom; }
	/** Device pixels per coordinate unit: the content scale times the zoom. */
	double getDeviceScale () const { return scaleFactor * zoom; }
	/** Draws what is pending now. */
	void flushRedraws ();
	/** Moves the pixels inside rect (frame coordinates) by distance and makes the part left
	    uncovered invalid: a scrolling view draws only its new part. Without a window, or
	    where the platform cannot move pixels, the whole rect becomes invalid instead. */
	void scrollRect (const CRect& rect, const CPoint& distance);

	/** Views whose onIdle () is called at the steady redraw rate (CView::setWantsIdle). */
	void registerIdleView (CView* view);
	void unregisterIdleView (CView* view);

	/** The view that gets the keys; none (nullptr) gives them to nobody. */
	void setFocusView (CView* view);
	CView* getFocusView () const { return focusView; }
	/** A key for the focus view (CKeyEventResult). */
	int32_t onKeyDown (VstKeyCode& key) override;
	int32_t onKeyUp (VstKeyCode& key) override;

	static constexpr double kMinZoom = 0.5;
	static constexpr double kMaxZoom = 2.;
	/** Two presses of the left button this close in place (and within the platform's
	    double-click time) make a double-click. */
	static constexpr CCoord kDoubleClickDistance = 4.;

	// CViewContainer
	void setViewSize (const CRect& rect, bool invalid = true) override;
	void invalidChildRect (const CRect& rect) override;
	void invalidRect (const CRect& rect) override;
	bool removed (CView* parent) override;

	// IPlatformFrameCallback
	void platformDrawRect (CDrawContext* context, const CRect& rect) override;
	CMouseEventResult platformOnMouseDown (CPoint where, const CButtonState& buttons, uint32_t time) override;
	/** A press at this moment. */
	CMouseEventResult platformOnMouseDown (CPoint where, const CButtonState& buttons);
	CMouseEventResult platformOnMouseMoved (CPoint where, const CButtonState& buttons) override;
	CMouseEventResult platformOnMouseUp (CPoint where, const CButtonState& buttons) override;
	CMouseEventResult platformOnMouseExited (CPoint where, const CButtonState& buttons) override;
	bool platformOnMouseWheel (CPoint where, CMouseWheelAxis axis, float distance,
	                           const CButtonState& buttons) override;
	bool platformOnKeyDown (VstKeyCode& key) override;
	bool platformOnKeyUp (VstKeyCode& key) override;
	void platformOnIdle () override;
	void platformOnPressOutside () override;

protected:
	~CFrame () noexcept override;
	CButtonState withDoubleClick (const CPoint& where, const CButtonState& buttons, uint32_t time);
	int32_t keyToFocusView (VstKeyCode& key, bool down);
	void updatePlatformScale ();
	/** The window holds the keyboard while the focus view asks for it. */
	void updateKeyboardHold ();

	VSTGUIEditorInterface* editor;
	SharedPointer<IPlatformFrame> platformFrame;
	double scaleFactor {1.};
	double zoom {1.};
	CView* focusView {nullptr};
	std::vector<CView*> idleViews;
	std::optional<uint32_t> lastClickTime;
	CPoint lastClickPoint;
};

} // namespace VSTGUI
