// The module's factory: vendor information and the class records, in the
// order hosts see them (processor first, then controller).
#include "plugcids.h"
#include "plugcontroller.h"
#include "plugprocessor.h"
#include "version.h"

#include "public.sdk/source/main/moduleinit.h"
#include "public.sdk/source/main/pluginfactory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

// No module-wide setup is done on entry, so this side never makes the entry fail; returning false
// here would refuse it.
bool InitModule () { return true; }

// Nothing is released on exit either; this also always returns true.
bool DeinitModule () { return true; }

// The vendor fields come from version.h. Both records allow many instances. The controller record
// has class flags 0 and empty subcategories. The host finds it through the processor's
// setControllerClass (PlugControllerUID), not through its own category.
BEGIN_FACTORY_DEF (KV_COMPANY_NAME, KV_COMPANY_WEB, KV_COMPANY_EMAIL)

	DEF_CLASS2 (INLINE_UID_FROM_FUID (Steinberg::Vst::PlugProcessorUID),
	            PClassInfo::kManyInstances,
	            kVstAudioEffectClass,
	            KV_PLUGIN_NAME,
	            Steinberg::Vst::kDistributable,
	            KV_SUBCATEGORIES,
	            KV_FULL_VERSION_STR,
	            KV_SDK_VERSION_STR,
	            Steinberg::Vst::PlugProcessor::createInstance)

	DEF_CLASS2 (INLINE_UID_FROM_FUID (Steinberg::Vst::PlugControllerUID),
	            PClassInfo::kManyInstances,
	            kVstComponentControllerClass,
	            KV_CONTROLLER_NAME,
	            0,
	            "",
	            KV_FULL_VERSION_STR,
	            KV_SDK_VERSION_STR,
	            Steinberg::Vst::PlugController::createInstance)

END_FACTORY
