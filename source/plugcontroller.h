// The edit controller: publishes the twelve parameters, follows the
// processor's stored state, and (with the editor) opens the editor and
// gives it the about panel's sub-controller.
#pragma once

#include "version.h"

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "vstgui/plugin-bindings/vst3editor.h"

#include <vector>

namespace Steinberg {
namespace Vst {

template <typename ControllerType>
class PlugAboutController;

class PlugController : public EditController, public VSTGUI::VST3EditorDelegate
{
public:
	using AboutController = PlugAboutController<PlugController>;

	PlugController () = default;
	/** A controller for the editor of another plug-in format: formatText ("LV2") is what its
	    about panel names. */
	explicit PlugController (const char* formatText) : formatText (formatText) {}
	~PlugController () override;

	static FUnknown* createInstance (void* /*context*/);

	//---from IPluginBase------
	tresult PLUGIN_API initialize (FUnknown* context) SMTG_OVERRIDE;

	//---from IEditController--
	tresult PLUGIN_API setComponentState (IBStream* state) SMTG_OVERRIDE;
	/** As the base, but an index outside the list is refused instead of throwing. */
	tresult PLUGIN_API getParameterInfo (int32 paramIndex, ParameterInfo& info) SMTG_OVERRIDE;
	/** As the base, but a value that is not a number is refused: it cannot be clamped. */
	tresult PLUGIN_API setParamNormalized (ParamID tag, ParamValue value) SMTG_OVERRIDE;
	IPlugView* PLUGIN_API createView (FIDString name) SMTG_OVERRIDE;

	//---from VST3EditorDelegate--
	VSTGUI::IController* createSubController (VSTGUI::UTF8StringPtr name,
	                                          const VSTGUI::IUIDescription* description,
	                                          VSTGUI::VST3Editor* editor) override;

	/** Called by an about sub-controller as it goes. */
	void removeAboutController (AboutController* about);

	/** The about sub-controllers alive, in creation order (not owned). */
	const std::vector<AboutController*>& getAboutControllers () const { return aboutControllers; }

protected:
	std::vector<AboutController*> aboutControllers;

private:
	void addParameters ();

	const char* formatText {KV_FORMAT_TEXT};
};

} // namespace Vst
} // namespace Steinberg
