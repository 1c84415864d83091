// The host's side of one plug-in instance in the editor tests: the bundle's module, the
// instance, the host's component handler and the controller.
#pragma once

#include "kvhost/kvhost.h"

#include <memory>

namespace KVTest {

class PluginHost
{
protected:
	/** A new instance of 'module' whose host is newHandler (taken over); the instance before
	    it and its handler go first. */
	void createPlugin (kvhost::ComponentHandler* newHandler);
	/** As hosts do: the instance, then the host's objects (which may hold what the plug-in
	    handed out, menu targets), then the module. */
	void releasePlugin ();

	std::shared_ptr<kvhost::Module> module;
	std::unique_ptr<kvhost::PluginInstance> plugin;
	kvhost::ComponentHandler* handler {nullptr};
	Steinberg::Vst::IEditController* controller {nullptr};
};

} // namespace KVTest
