#pragma once

#include "cviewcontainer.h"
#include "platform/iplatformframe.h"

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

	/** Device pixels per coordinate unit (content scale of the host). */
	bool setScaleFactor (double factor);
	double getScaleFactor () const { return scaleFactor; }
	/** Draws what is pending now. */
	void flushRedraws ();

	// CViewContainer
	void setViewSize (const CRect& rect, bool invalid = true) override;
	void invalidChildRect (const CRect& rect) override;
	void invalidRect (const CRect& rect) override;
	bool removed (CView* parent) override;

	// IPlatformFrameCallback
	void platformDrawRect (CDrawContext* context, const CRect& rect) override;
	CMouseEventResult platformOnMouseDown (CPoint where, const CButtonState& buttons) override;
	CMouseEventResult platformOnMouseMoved (CPoint where, const CButtonState& buttons) override;
	CMouseEventResult platformOnMouseUp (CPoint where, const CButtonState& buttons) override;
	CMouseEventResult platformOnMouseExited (CPoint where, const CButtonState& buttons) override;
	bool platformOnMouseWheel (CPoint where, CMouseWheelAxis axis, float distance,
	                           const CButtonState& buttons) override;
	void platformOnIdle () override;

protected:
	~CFrame () noexcept override;

	VSTGUIEditorInterface* editor;
	SharedPointer<IPlatformFrame> platformFrame;
	double scaleFactor {1.};
};

} // namespace VSTGUI
