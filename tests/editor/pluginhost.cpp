/*
 * Creates and releases the test's plug-in instance in a fixed order: the instance goes first, then
 * the host's handler, then, on release, the module.
 */
#include "pluginhost.h"

#include <gtest/gtest.h>

namespace KVTest {

void PluginHost::createPlugin (kvhost::ComponentHandler* newHandler)
{
	plugin.reset ();
	if (handler)
		handler->release ();
	handler = newHandler;
	controller = nullptr;
	std::string error;
	kvhost::PluginOptions options;
	options.componentHandler = handler;
	plugin = kvhost::PluginInstance::create (module, error, options);
	// If this fails the function returns early, and controller stays null.
	ASSERT_TRUE (plugin) << error;
	ASSERT_TRUE (plugin->controller ()) << plugin->controllerNote ();
	controller = plugin->controller ();
}

void PluginHost::releasePlugin ()
{
	plugin.reset ();
	if (handler)
		handler->release ();
	handler = nullptr;
	controller = nullptr;
	module.reset ();
}

} // namespace KVTest
