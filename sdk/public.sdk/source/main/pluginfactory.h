//------------------------------------------------------------------------
// CPluginFactory: the class factory that a VST 3 module hands to the host.
// It holds the factory information and a list of class records, each with
// the creation function that builds an instance, and serves them in the
// 8-bit (PClassInfo, PClassInfo2) and the Unicode (PClassInfoW) forms.
//
// The BEGIN_FACTORY_DEF ... END_FACTORY macros define GetPluginFactory: the
// module keeps one factory at a time in gPluginFactory; the factory clears
// that pointer when its last reference goes.
//------------------------------------------------------------------------
#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/funknown.h"
// Included here so that its own factory macro is replaced by ours below, whatever the order.
#include "pluginterfaces/vst/ivstcomponent.h"

#include <atomic>
#include <vector>

namespace Steinberg {

class CPluginFactory : public IPluginFactory3
{
public:
	using CreateFunction = FUnknown* (*)(void* context);

	explicit CPluginFactory (const PFactoryInfo& info);
	virtual ~CPluginFactory ();

	/** Registers a class; false when the record is missing or its class id is taken already. */
	bool registerClass (const PClassInfo* info, CreateFunction createFunc, void* context = nullptr);
	bool registerClass (const PClassInfo2* info, CreateFunction createFunc, void* context = nullptr);
	bool registerClass (const PClassInfoW* info, CreateFunction createFunc, void* context = nullptr);
	bool isClassRegistered (const FUID& cid) const;

	//---from IPluginFactory-------
	tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) SMTG_OVERRIDE;
	int32 PLUGIN_API countClasses () SMTG_OVERRIDE;
	tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) SMTG_OVERRIDE;
	tresult PLUGIN_API createInstance (FIDString cid, FIDString _iid, void** obj) SMTG_OVERRIDE;
	//---from IPluginFactory2------
	tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) SMTG_OVERRIDE;
	//---from IPluginFactory3------
	tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) SMTG_OVERRIDE;
	tresult PLUGIN_API setHostContext (FUnknown* context) SMTG_OVERRIDE;

	//---from FUnknown-------------
	tresult PLUGIN_API queryInterface (const TUID _iid, void** obj) SMTG_OVERRIDE;
	uint32 PLUGIN_API addRef () SMTG_OVERRIDE;
	uint32 PLUGIN_API release () SMTG_OVERRIDE;

protected:
	struct ClassEntry
	{
		PClassInfo2 info8;
		PClassInfoW info16;
		CreateFunction createFunc {nullptr};
		void* context {nullptr};
		bool isUnicode {false};
	};

	const ClassEntry* entryAt (int32 index) const;

	std::atomic<uint32> refCount {1};
	PFactoryInfo factoryInfo;
	std::vector<ClassEntry> classes;
};

/** The module's one factory, or none (see GetPluginFactory). */
extern CPluginFactory* gPluginFactory;

} // namespace Steinberg

//------------------------------------------------------------------------
// Factory definition macros. Records and factory information are static
// locals: built once (thread-safe) and reused by every later factory.
//------------------------------------------------------------------------
#undef BEGIN_FACTORY_DEF
#define BEGIN_FACTORY_DEF(vendor, url, email)                                                   \
	using namespace Steinberg;                                                                  \
	SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory ()                           \
	{                                                                                           \
		if (!gPluginFactory)                                                                    \
		{                                                                                       \
			static PFactoryInfo factoryInfo (vendor, url, email, PFactoryInfo::kUnicode);       \
			gPluginFactory = new (std::nothrow) CPluginFactory (factoryInfo);                   \
			if (!gPluginFactory)                                                                \
				return nullptr;

#define DEF_CLASS2(cid, cardinality, category, name, classFlags, subCategories, version,       \
                   sdkVersion, createMethod)                                                    \
			{                                                                                   \
				TUID lcid = cid;                                                                \
				static PClassInfo2 componentClass (lcid, cardinality, category, name, classFlags, \
				                                   subCategories, nullptr, version, sdkVersion); \
				gPluginFactory->registerClass (&componentClass, createMethod);                  \
			}

#define END_FACTORY                                                                             \
		}                                                                                       \
		else                                                                                    \
			gPluginFactory->addRef ();                                                          \
		return gPluginFactory;                                                                  \
	}
