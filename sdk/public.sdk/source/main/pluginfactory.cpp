/*
 * Keeps one record per registered class in the classes vector and answers the host's factory
 * queries from it. Each registration stores both an 8-bit and a Unicode form of the record, so the
 * three getClassInfo variants only copy out an existing form. createInstance finds a record by
 * class id, runs its creation function with the stored context and asks the new object for the
 * requested interface. The factory deletes itself when its reference count reaches zero.
 */
#include "public.sdk/source/main/pluginfactory.h"

#include <cstring>
#include <new>

namespace Steinberg {

// Set by the GetPluginFactory macro; the destructor clears it again.
CPluginFactory* gPluginFactory = nullptr;

CPluginFactory::CPluginFactory (const PFactoryInfo& info) : factoryInfo (info) {}

CPluginFactory::~CPluginFactory ()
{
	// Cleared only when it still points here, so a factory destroyed while another is current
	// leaves the current one in place.
	if (gPluginFactory == this)
		gPluginFactory = nullptr;
}

tresult PLUGIN_API CPluginFactory::queryInterface (const TUID _iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	// One pointer serves all four ids, since each later factory interface extends the earlier
	// ones.
	if (FUnknownPrivate::iidEqual (_iid, IPluginFactory::iid) ||
	    FUnknownPrivate::iidEqual (_iid, IPluginFactory2::iid) ||
	    FUnknownPrivate::iidEqual (_iid, IPluginFactory3::iid) ||
	    FUnknownPrivate::iidEqual (_iid, FUnknown::iid))
	{
		addRef ();
		*obj = static_cast<IPluginFactory3*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef () { return ++refCount; }

uint32 PLUGIN_API CPluginFactory::release ()
{
	// refCount starts at 1, so a single release after construction deletes the factory. Using the
	// value that the decrement returns keeps two concurrent releases from both seeing zero.
	const uint32 remaining = --refCount;
	if (remaining == 0)
		delete this;
	return remaining;
}

bool CPluginFactory::registerClass (const PClassInfo* info, CreateFunction createFunc, void* context)
{
	if (!info || !createFunc)
		return false;
	// The short record is widened to PClassInfo2 so that it goes through the same duplicate check
	// and storage as the other overloads. Fields that PClassInfo lacks keep info2's initial state.
	PClassInfo2 info2;
	std::memcpy (info2.cid, info->cid, sizeof (TUID));
	info2.cardinality = info->cardinality;
	std::memcpy (info2.category, info->category, sizeof (info2.category));
	std::memcpy (info2.name, info->name, sizeof (info2.name));
	return registerClass (&info2, createFunc, context);
}

bool CPluginFactory::registerClass (const PClassInfo2* info, CreateFunction createFunc, void* context)
{
	// Duplicates are detected by class id against info8.cid, which every overload fills.
	if (!info || !createFunc || isClassRegistered (FUID::fromTUID (info->cid)))
		return false;
	ClassEntry entry;
	entry.info8 = *info;
	entry.info16.fromAscii (*info);
	entry.createFunc = createFunc;
	entry.context = context;
	// Allocation failure comes back as false instead of an exception.
	try
	{
		classes.push_back (entry);
	}
	catch (...)
	{
		return false;
	}
	return true;
}

bool CPluginFactory::registerClass (const PClassInfoW* info, CreateFunction createFunc, void* context)
{
	if (!info || !createFunc || isClassRegistered (FUID::fromTUID (info->cid)))
		return false;
	ClassEntry entry;
	entry.info16 = *info;
	// 8-bit form of a Unicode record: ASCII fields copied, wide ones narrowed.
	std::memcpy (entry.info8.cid, info->cid, sizeof (TUID));
	entry.info8.cardinality = info->cardinality;
	std::memcpy (entry.info8.category, info->category, sizeof (entry.info8.category));
	entry.info8.classFlags = info->classFlags;
	std::memcpy (entry.info8.subCategories, info->subCategories, sizeof (entry.info8.subCategories));
	// Copies at most n-1 characters and zero-fills the rest, so the result is always terminated.
	// For example, with n = 4 and "Aé", the result is 'A', '?', 0, 0.
	auto narrow = [] (char8* dst, const char16* src, int32 n) {
		int32 i = 0;
		for (; i < n - 1 && src[i]; ++i)
			dst[i] = src[i] < 0x80 ? static_cast<char8> (src[i]) : '?';
		for (; i < n; ++i)
			dst[i] = 0;
	};
	narrow (entry.info8.name, info->name, PClassInfo::kNameSize);
	narrow (entry.info8.vendor, info->vendor, PClassInfo2::kVendorSize);
	narrow (entry.info8.version, info->version, PClassInfo2::kVersionSize);
	narrow (entry.info8.sdkVersion, info->sdkVersion, PClassInfo2::kVersionSize);
	entry.createFunc = createFunc;
	entry.context = context;
	entry.isUnicode = true;
	try
	{
		classes.push_back (entry);
	}
	catch (...)
	{
		return false;
	}
	return true;
}

bool CPluginFactory::isClassRegistered (const FUID& cid) const
{
	// Linear scan, so each registration costs time proportional to the number of classes already
	// held.
	for (const auto& entry : classes)
		if (FUnknownPrivate::iidEqual (entry.info8.cid, cid.toTUID ()))
			return true;
	return false;
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt (int32 index) const
{
	// Negative or too-large indexes give null, which the info getters report as kInvalidArgument.
	if (index < 0 || index >= static_cast<int32> (classes.size ()))
		return nullptr;
	return &classes[static_cast<size_t> (index)];
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo (PFactoryInfo* info)
{
	if (!info)
		return kInvalidArgument;
	std::memcpy (info, &factoryInfo, sizeof (PFactoryInfo));
	return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses () { return static_cast<int32> (classes.size ()); }

tresult PLUGIN_API CPluginFactory::getClassInfo (int32 index, PClassInfo* info)
{
	const ClassEntry* entry = entryAt (index);
	if (!info || !entry)
		return kInvalidArgument;
	// Copied field by field, because PClassInfo is only a leading subset of the stored
	// PClassInfo2.
	std::memcpy (info->cid, entry->info8.cid, sizeof (TUID));
	info->cardinality = entry->info8.cardinality;
	std::memcpy (info->category, entry->info8.category, sizeof (info->category));
	std::memcpy (info->name, entry->info8.name, sizeof (info->name));
	return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2 (int32 index, PClassInfo2* info)
{
	const ClassEntry* entry = entryAt (index);
	if (!info || !entry)
		return kInvalidArgument;
	std::memcpy (info, &entry->info8, sizeof (PClassInfo2));
	return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
	const ClassEntry* entry = entryAt (index);
	if (!info || !entry)
		return kInvalidArgument;
	std::memcpy (info, &entry->info16, sizeof (PClassInfoW));
	return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance (FIDString cid, FIDString _iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	*obj = nullptr;
	// *obj is already cleared here, so the caller never sees a stale pointer on any failure path.
	if (!cid || !_iid)
		return kInvalidArgument;

	for (const auto& entry : classes)
	{
		// Duplicate ids cannot be registered, so the first match is the only one.
		if (!FUnknownPrivate::iidEqual (entry.info8.cid, cid))
			continue;
		FUnknown* instance = entry.createFunc (entry.context);
		if (!instance)
			return kNoInterface;
		// The creation reference is dropped: the caller keeps the one queryInterface added.
		if (instance->queryInterface (_iid, obj) != kResultOk)
			*obj = nullptr;
		instance->release ();
		return *obj ? kResultOk : kNoInterface;
	}
	return kNoInterface;
}

// The host context is ignored and the call reports kNotImplemented.
tresult PLUGIN_API CPluginFactory::setHostContext (FUnknown* /*context*/) { return kNotImplemented; }

} // namespace Steinberg
