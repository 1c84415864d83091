// What both LV2 UIs (X11 and GTK 3) tell the GUI library's LV2 binding about the host and
// about this plug-in's ports, made in one place.
#pragma once

#include "../lv2ports.h"

#include "vstgui/plugin-bindings/lv2editor.h"

namespace kv::lv2 {

inline VSTGUI::LV2Editor::Host uiHost (const char* bundlePath, LV2UI_Write_Function write,
                                       LV2UI_Controller controller, const LV2_Feature* const* features)
{
	VSTGUI::LV2Editor::Host host;
	host.resourceFolder = bundlePath ? bundlePath : "";
	host.write = write;
	host.controller = controller;
	host.features = features;
	host.portOfParam = [] (Steinberg::Vst::ParamID id) { return portOfParam (id); };
	host.paramOfPort = [] (uint32_t port, Steinberg::Vst::ParamID& id) { return paramOfPort (port, id); };
	return host;
}

} // namespace kv::lv2
