/*
 * Provides one process-wide host context whose getName copies the ASCII kName into the plug-in's
 * 128-unit UTF-16 buffer.
 */
#include "kvhost/hostcontext.h"

#include "pluginterfaces/base/ustring.h"

namespace kvhost {

Steinberg::tresult PLUGIN_API HostContext::getName (Steinberg::Vst::String128 name)
{
	Steinberg::UString (name, 128).fromAscii (kName);
	return Steinberg::kResultTrue;
}

HostContext& hostContext ()
{
	static HostContext context;
	return context;
}

} // namespace kvhost
