// The editor view of a VST 3 edit controller, built from a UI description. Controls whose tag
// is a parameter identifier are bound to that parameter: the user's edits go to the host
// through the controller, and values set on the controller move the controls. The editor
// zooms as a whole, takes keys from the host or its own window, and opens the host's context
// menu (or its own) on a right-click.
#pragma once

#include "../lib/cframe.h"
#include "../lib/iviewlistener.h"
#include "../uidescription/icontroller.h"
#include "../uidescription/uidescription.h"

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstplugview.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace VSTGUI {

class COptionMenu;
class IMultiTagView;
class VST3Editor;

/** What the edit controller can add to its editor; the editor finds it by a dynamic_cast of
    the controller. Every hook has a default that does nothing. */
class VST3EditorDelegate
{
public:
	virtual ~VST3EditorDelegate () {}

	virtual CView* createCustomView (UTF8StringPtr /*name*/, const UIAttributes& /*attributes*/,
	                                 const IUIDescription* /*description*/, VST3Editor* /*editor*/)
	{
		return nullptr;
	}
	virtual CView* verifyView (CView* view, const UIAttributes& /*attributes*/,
	                           const IUIDescription* /*description*/, VST3Editor* /*editor*/)
	{
		return view;
	}
	virtual bool findParameter (const CPoint& /*pos*/, Steinberg::Vst::ParamID& /*paramID*/,
	                            VST3Editor* /*editor*/)
	{
		return false;
	}
	virtual bool isPrivateParameter (const Steinberg::Vst::ParamID /*paramID*/) { return false; }
	virtual void didOpen (VST3Editor* /*editor*/) {}
	virtual void willClose (VST3Editor* /*editor*/) {}
	/** Entries of the delegate's own for the context menu at pos (frame coordinates); the
	    editor takes over the menu's reference. */
	virtual COptionMenu* createContextMenu (const CPoint& /*pos*/, VST3Editor* /*editor*/)
	{
		return nullptr;
	}
	virtual IController* createSubController (UTF8StringPtr /*name*/,
	                                          const IUIDescription* /*description*/,
	                                          VST3Editor* /*editor*/)
	{
		return nullptr;
	}
};

class VST3Editor : public Steinberg::Vst::EditorView,
                   public Steinberg::Vst::IParameterFinder,
                   public Steinberg::IPlugViewContentScaleSupport,
                   public IController,
                   public VSTGUIEditorInterface,
                   public ViewListenerAdapter
{
public:
	VST3Editor (Steinberg::Vst::EditController* controller, UTF8StringPtr templateName,
	            UTF8StringPtr xmlFile);
	~VST3Editor () noexcept override;

	CFrame* getFrame () const { return frame; }
	const UIDescription* getUIDescription () const { return description.get (); }
	VST3EditorDelegate* getDelegate () const { return delegate; }
	/** The template was found and the window shows it (rather than an empty window). */
	bool hasLayout () const { return layoutValid; }

	/** Size used when the UI description cannot be read. */
	static constexpr int32_t kDefaultWidth = 400;
	static constexpr int32_t kDefaultHeight = 200;

	/** The zoom sizes that the context menu offers. */
	static constexpr std::array<double, 6> kZoomFactors {0.5, 0.75, 1., 1.25, 1.5, 2.};
	/** Draws the editor larger or smaller (kMinZoom to kMaxZoom of CFrame) and asks the host
	    to resize its window; the host refusing leaves the zoom as it was (false). The zoom
	    chosen holds for editors opened later by the same loaded module. */
	bool setZoom (double factor);
	double getZoom () const { return zoom; }

	// IPlugView
	Steinberg::tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) override;
	Steinberg::tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) override;
	Steinberg::tresult PLUGIN_API removed () override;
	Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) override;
	Steinberg::tresult PLUGIN_API canResize () override;
	Steinberg::tresult PLUGIN_API checkSizeConstraint (Steinberg::ViewRect* rect) override;
	Steinberg::tresult PLUGIN_API onKeyDown (Steinberg::char16 key, Steinberg::int16 keyCode,
	                                         Steinberg::int16 modifiers) override;
	Steinberg::tresult PLUGIN_API onKeyUp (Steinberg::char16 key, Steinberg::int16 keyCode,
	                                       Steinberg::int16 modifiers) override;

	// IParameterFinder
	Steinberg::tresult PLUGIN_API findParameter (Steinberg::int32 xPos, Steinberg::int32 yPos,
	                                             Steinberg::Vst::ParamID& resultTag) override;
	// IPlugViewContentScaleSupport
	Steinberg::tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override;

	// IController
	void valueChanged (CControl* control) override;
	void controlBeginEdit (CControl* control) override;
	void controlEndEdit (CControl* control) override;
	CView* createView (const UIAttributes& attributes, const IUIDescription* description) override;
	CView* verifyView (CView* view, const UIAttributes& attributes,
	                   const IUIDescription* description) override;
	IController* getSubController (UTF8StringPtr name, const IUIDescription* description) override;

	// VSTGUIEditorInterface
	int32_t getKnobMode () const override;
	void onFrameIdle () override;
	bool onContextMenu (const CPoint& where) override;

	// IViewListener: bound controls leave their bindings when they go
	void viewRemoved (CView* view) override;
	void viewWillDelete (CView* view) override;

	OBJ_METHODS (VST3Editor, Steinberg::Vst::EditorView)
	DEFINE_INTERFACES
		DEF_INTERFACE (Steinberg::Vst::IParameterFinder)
		DEF_INTERFACE (Steinberg::IPlugViewContentScaleSupport)
	END_DEFINE_INTERFACES (Steinberg::Vst::EditorView)
	REFCOUNT_METHODS (Steinberg::Vst::EditorView)

private:
	class ParameterBinding;
	class ContextMenuTarget;

	void readLayout ();
	void closeFrame ();
	/** The frame's background (the strip beside the layout in a window of another shape). */
	void useLayoutBackground (CView* root);
	bool isResizableLayout () const { return layoutValid && minSize != maxSize; }
	/** The window's size in pixels at a zoom, at the current content scale. */
	Steinberg::ViewRect sizeForZoom (double factor) const;
	void applyZoom (double factor);
	/** The largest zoom (within CFrame's limits) at which the layout fits into size. */
	double zoomToFit (const Steinberg::ViewRect& size) const;
	/** Takes the host's window size as it is and draws the layout to fit inside it. */
	void showInHostSize (const Steinberg::ViewRect& size);
	/** The editor is drawn at this zoom (to the pixel). */
	bool isZoomShown (double factor) const;
	/** The frame takes the window's size in pixels, the root view the layout's size. */
	void fitFrame ();
	/** The frame fills a host window of this size in pixels, the root view the layout's size. */
	void sizeFrame (const Steinberg::ViewRect& window);
	/** The host answers a smaller size that the editor asked for with a window between that
	    size and the one it had, as if it could not shrink (any further). */
	bool keepsLargerWindow (const Steinberg::ViewRect& size) const;
	/** Shows the zoom asked for in the host's larger window and asks the host's top-level
	    window, once, to shrink to the size asked. */
	void shrinkHostWindow (const Steinberg::ViewRect& size);
	void addMenuEntries (COptionMenu& menu, const Steinberg::Vst::ParamID* id, const CPoint& where);
	void resetToDefault (Steinberg::Vst::ParamID id);
	ParameterBinding* bindingFor (CControl* control) const;
	void bindControl (CControl* control);
	/** A display-only view that shows several parameters: each of its tags is bound. */
	void bindTagReader (CView* view, IMultiTagView* reader);
	/** A bound control or tag reader leaves its bindings. */
	void unbindControl (CView* view);
	bool isPrivate (Steinberg::Vst::ParamID id) const;
	void updateRect ();

	std::string templateName;
	std::unique_ptr<UIDescription> description;
	VST3EditorDelegate* delegate {nullptr};
	CFrame* frame {nullptr};
	std::map<Steinberg::Vst::ParamID, Steinberg::IPtr<ParameterBinding>> bindings;
	std::thread::id uiThread;
	CPoint layoutSize {kDefaultWidth, kDefaultHeight};
	CPoint minSize {kDefaultWidth, kDefaultHeight};
	CPoint maxSize {kDefaultWidth, kDefaultHeight};
	double scaleFactor {1.};
	double zoom {1.};
	Steinberg::IPtr<ContextMenuTarget> menuTarget;
	/** A smaller window asked of the host for a zoom, while the host's window is larger. It
	    ends when the host's window has the size asked (hosts that say so by getSize alone
	    call no onSize for it: the window is looked at every kShrinkCheckTicks idle calls), or
	    when the host gives a size outside the range: from then on every size is the host's or
	    its user's. */
	struct ShrinkRequest
	{
		Steinberg::ViewRect asked;
		Steinberg::ViewRect kept; // the host's window, which may only shrink towards asked
		bool topLevelAsked {false};
		int idleTicks {0};
	};
	static constexpr int kShrinkCheckTicks = 4;
	std::optional<ShrinkRequest> shrinkRequest;
	void endShrinkRequestIfDone ();
	/** The host's window that the frame fills, in pixels. */
	Steinberg::ViewRect frameSize;
	bool layoutValid {false};
};

} // namespace VSTGUI
