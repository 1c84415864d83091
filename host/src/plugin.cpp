/*
 * Builds a plug-in instance from a loaded module in the order a VST 3 host uses: component created
 * and initialised, then a controller either as a separate class or as the component itself, then
 * an optional component handler, the link between the two connection points and a state transfer.
 * Each step sets a flag, and the destructor undoes only the steps whose flags are set, in reverse
 * order. Controller problems end up in note instead of failing create.
 */
#include "kvhost/plugin.h"

#include "kvhost/hostcontext.h"
#include "kvhost/streams.h"

#include <cstring>

namespace kvhost {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::unique_ptr<PluginInstance> PluginInstance::create (std::shared_ptr<Module> module, std::string& error,
                                                        const PluginOptions& options)
{
	if (!module)
	{
		error = "no module";
		return nullptr;
	}
	// An explicit class ID wins; otherwise the first class in the audio-effect category is used.
	const ClassRecord* record = options.componentClass ? module->findClass (*options.componentClass)
	                                                   : module->findCategory (kVstAudioEffectClass);
	if (!record)
	{
		error = options.componentClass ? "the factory has no class " + toString (*options.componentClass)
		                               : std::string ("the factory has no \"") + kVstAudioEffectClass + "\" class";
		return nullptr;
	}

	std::unique_ptr<PluginInstance> plugin (new PluginInstance);
	// Holding the module keeps the library loaded for the instance's whole life; the destructor
	// drops it last.
	plugin->mod = module;
	plugin->comp = module->createInstance<IComponent> (record->info.cid);
	if (!plugin->comp)
	{
		error = "the factory created no IComponent for class " + toString (record->info.cid);
		return nullptr;
	}
	FUnknown* context = options.hostContext ? options.hostContext : &hostContext ();
	if (plugin->comp->initialize (context) != kResultOk)
	{
		error = "initialize of the component failed";
		return nullptr;
	}
	// Set only after a successful initialize, so the destructor terminates only what was
	// initialised.
	plugin->componentInitialized = true;
	// Null when the component has no IAudioProcessor; setProcessing then returns kNoInterface.
	plugin->proc = FUnknownPtr<IAudioProcessor> (plugin->comp);

	if (!options.withController)
	{
		plugin->note = "no controller asked for";
		return plugin;
	}

	// The controller: the class the component names, else the component itself.
	TUID controllerCid {};
	static const TUID noCid {};
	if (plugin->comp->getControllerClassId (controllerCid) == kResultOk &&
	    std::memcmp (controllerCid, noCid, sizeof (TUID)) != 0)
	{
		plugin->ctrl = module->createInstance<IEditController> (controllerCid);
		if (!plugin->ctrl)
			plugin->note = "the factory created no IEditController for class " + toString (controllerCid);
		else if (plugin->ctrl->initialize (context) != kResultOk)
		{
			plugin->note = "initialize of the controller failed";
			plugin->ctrl = nullptr;
		}
		else
			plugin->controllerInitialized = true;
	}
	else if (FUnknownPtr<IEditController> single (plugin->comp); single)
	{
		// The component doubles as controller and is not initialised a second time, so
		// controllerInitialized stays false and only the component's terminate runs.
		plugin->ctrl = single;
		plugin->singleObject = true;
	}
	else
		plugin->note = "the component names no controller class";

	if (!plugin->ctrl)
		return plugin;

	if (options.componentHandler)
		plugin->handlerSet = plugin->ctrl->setComponentHandler (options.componentHandler) == kResultOk;

	// Connection points are linked only between two distinct objects; a single-object plug-in
	// skips this.
	if (options.connect && !plugin->singleObject)
	{
		plugin->compPoint = FUnknownPtr<IConnectionPoint> (plugin->comp);
		plugin->ctrlPoint = FUnknownPtr<IConnectionPoint> (plugin->ctrl);
		if (plugin->compPoint && plugin->ctrlPoint)
		{
			// Each side is connected to the other so either can send messages; the destructor
			// disconnects both.
			plugin->compPoint->connect (plugin->ctrlPoint);
			plugin->ctrlPoint->connect (plugin->compPoint);
			plugin->connected = true;
		}
	}

	if (options.transferState)
		plugin->transferState ();
	return plugin;
}

// Copies the component's state into the controller through one in-memory stream: written by
// getState, rewound, then read by setComponentState.
tresult PluginInstance::transferState ()
{
	if (!ctrl)
		return kResultFalse;
	ByteStream stream;
	const tresult got = comp->getState (&stream);
	if (got != kResultOk)
		return got;
	stream.rewind ();
	return ctrl->setComponentState (&stream);
}

tresult PluginInstance::setActive (bool state)
{
	const tresult result = comp->setActive (state);
	// active records only a successful activation; a deactivation or a failed call clears it.
	active = state && result == kResultOk;
	return result;
}

tresult PluginInstance::setProcessing (bool state)
{
	if (!proc)
		return kNoInterface;
	const tresult result = proc->setProcessing (state);
	// processing follows the request even when the call fails, so the destructor may still send
	// setProcessing (false).
	processing = state;
	return result;
}

PluginInstance::~PluginInstance ()
{
	if (processing && proc)
		proc->setProcessing (false);
	if (active && comp)
		comp->setActive (false);
	if (connected)
	{
		compPoint->disconnect (ctrlPoint);
		ctrlPoint->disconnect (compPoint);
	}
	// The connection pointers are released before the controller and component they refer to.
	compPoint = nullptr;
	ctrlPoint = nullptr;
	// Reverse order of creation: the controller goes first.
	if (ctrl && handlerSet)
		ctrl->setComponentHandler (nullptr);
	if (ctrl && controllerInitialized)
		ctrl->terminate ();
	ctrl = nullptr;
	if (comp && componentInitialized)
		comp->terminate ();
	proc = nullptr;
	comp = nullptr;
	// The module goes after every object made from its factory is released, so its exit function
	// runs after them.
	mod.reset ();
}

} // namespace kvhost
