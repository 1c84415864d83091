// The processor class of a built bundle, loaded through the host library.
#pragma once

#include "sides.h"

#include "kvhost/module.h"

#include <memory>

namespace kvtest {

class BundleSide : public HostedSide
{
public:
	explicit BundleSide (const std::shared_ptr<kvhost::Module>& module) : HostedSide (create (module)) {}
	static constexpr const char* name () { return "bundle"; }

private:
	static Steinberg::IPtr<Steinberg::Vst::IComponent> create (const std::shared_ptr<kvhost::Module>& module)
	{
		if (!module)
			return nullptr;
		const kvhost::ClassRecord* record = module->findCategory (kVstAudioEffectClass);
		if (!record)
			return nullptr;
		return module->createInstance<Steinberg::Vst::IComponent> (record->info.cid);
	}
};

} // namespace kvtest
