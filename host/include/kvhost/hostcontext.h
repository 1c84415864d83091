// The host context handed to initialize (): the SDK's IHostApplication, which
// also creates IMessage and IAttributeList objects for plug-ins that connect
// their component and controller through messages.
#pragma once

#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace kvhost {

class HostContext : public Steinberg::Vst::HostApplication
{
public:
	/** The name that the plug-in reads from getName. */
	static constexpr const char* kName = "kvhost";

	Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) SMTG_OVERRIDE;
};

/** One context for the whole process: its reference count is fixed (the SDK class does
    not count), so it outlives every plug-in that holds it. */
HostContext& hostContext ();

} // namespace kvhost
