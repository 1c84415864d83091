// The LV2 edition's UI module: the plug-in's own edit controller and its editor, bound to
// the plug-in's ports by the GUI library's LV2 binding. It holds no signal processing: the
// controller only converts between the ports' plain values and its parameters.
#include "plugcontroller.h"
#include "version.h"

#include "uihost.h"

#include <cstring>
#include <new>

namespace {

LV2UI_Handle instantiate (const LV2UI_Descriptor* /*descriptor*/, const char* pluginUri, const char* bundlePath,
                          LV2UI_Write_Function writeFunction, LV2UI_Controller hostController,
                          LV2UI_Widget* widget, const LV2_Feature* const* features)
{
	if (!pluginUri || std::strcmp (pluginUri, KV_LV2_URI) != 0 || !widget)
		return nullptr;
	try
	{
		auto controller = Steinberg::owned (new Steinberg::Vst::PlugController (KV_LV2_FORMAT_TEXT));
		if (controller->initialize (nullptr) != Steinberg::kResultOk)
			return nullptr;
		const auto host = kv::lv2::uiHost (bundlePath, writeFunction, hostController, features);
		auto editor = VSTGUI::LV2Editor::open (controller, host);
		if (!editor)
			return nullptr;
		*widget = editor->getWidget ();
		return editor.release ();
	}
	catch (...)
	{
		return nullptr; // nothing may leave a call that the host makes
	}
}

void cleanup (LV2UI_Handle handle) { delete static_cast<VSTGUI::LV2Editor*> (handle); }

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
	static_cast<VSTGUI::LV2Editor*> (handle)->portEvent (port, size, format, buffer);
}

const LV2UI_Descriptor descriptor {KV_LV2_URI "#ui", instantiate, cleanup, portEvent,
                                   VSTGUI::LV2Editor::extensionData};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
	return index == 0 ? &descriptor : nullptr;
}
