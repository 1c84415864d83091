// One plug-in instance the way a host holds it: the component (created from
// the factory's "Audio Module Class" record) and its edit controller, both
// initialized with the host context, connected when both offer
// IConnectionPoint, the controller told the component's state. The
// destructor undoes it all in reverse order.
#pragma once

#include "kvhost/module.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <memory>
#include <string>

namespace kvhost {

struct PluginOptions
{
	/** The component's class; null: the first "Audio Module Class" record. */
	const Steinberg::TUID* componentClass {nullptr};
	/** Create and initialize the edit controller (if the component names one). */
	bool withController {true};
	/** Connect component and controller through IConnectionPoint when both offer it. */
	bool connect {true};
	/** Hand the component's state to the controller after creation. */
	bool transferState {true};
	/** The context passed to initialize (); null: kvhost::hostContext (). */
	Steinberg::FUnknown* hostContext {nullptr};
	/** Set on the controller before the state transfer; may be null. */
	Steinberg::Vst::IComponentHandler* componentHandler {nullptr};
};

class PluginInstance
{
public:
	/** Null, with 'error' set, when the component cannot be created or initialized. A
	    missing or failing controller is not an error: controller () is then null and
	    controllerNote () says why. */
	static std::unique_ptr<PluginInstance> create (std::shared_ptr<Module> module, std::string& error,
	                                               const PluginOptions& options = {});
	~PluginInstance ();
	PluginInstance (const PluginInstance&) = delete;
	PluginInstance& operator= (const PluginInstance&) = delete;

	Steinberg::Vst::IComponent* component () const { return comp.get (); }
	Steinberg::Vst::IAudioProcessor* processor () const { return proc.get (); }
	Steinberg::Vst::IEditController* controller () const { return ctrl.get (); }
	const std::string& controllerNote () const { return note; }
	bool isConnected () const { return connected; }
	/** True when one object is both component and controller. */
	bool isSingleComponent () const { return singleObject; }
	const Module& module () const { return *mod; }

	/** The component's state handed to the controller (getState, then setComponentState
	    from the start of the same bytes), as hosts do after loading a project. */
	Steinberg::tresult transferState ();

	/** setActive on the component, remembered so that the destructor deactivates. */
	Steinberg::tresult setActive (bool state);
	/** setProcessing on the processor, remembered likewise. */
	Steinberg::tresult setProcessing (bool state);

private:
	PluginInstance () = default;

	std::shared_ptr<Module> mod;
	Steinberg::IPtr<Steinberg::Vst::IComponent> comp;
	Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> proc;
	Steinberg::IPtr<Steinberg::Vst::IEditController> ctrl;
	Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> compPoint;
	Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> ctrlPoint;
	bool componentInitialized {false};
	bool controllerInitialized {false};
	bool connected {false};
	bool handlerSet {false};
	bool singleObject {false};
	bool active {false};
	bool processing {false};
	std::string note;
};

} // namespace kvhost
