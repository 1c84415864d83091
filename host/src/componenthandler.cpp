/*
 * Records each IComponentHandler and IComponentHandler2 callback a plug-in's controller makes into
 * a mutex-guarded log, so a test can read or clear it from another thread. Each callback builds a
 * HandlerCall and goes through record, which appends it, then runs the optional reaction hook
 * outside the lock and returns the configured answer as the callback's result. Lifetime follows
 * reference counting: the object deletes itself when release brings the count to zero.
 */
#include "kvhost/componenthandler.h"

namespace kvhost {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::vector<HandlerCall> ComponentHandler::calls () const
{
	// Returns a copy taken under the lock, so the caller can inspect it while callbacks keep
	// arriving.
	std::lock_guard<std::mutex> lock (mutex);
	return log;
}

void ComponentHandler::clear ()
{
	std::lock_guard<std::mutex> lock (mutex);
	log.clear ();
}

tresult ComponentHandler::record (const HandlerCall& call)
{
	{
		std::lock_guard<std::mutex> lock (mutex);
		log.push_back (call);
	}
	// The hook runs after the lock is released, so it may itself call calls () or clear () without
	// deadlocking on the same non-recursive mutex.
	if (reaction)
		reaction (call);
	return answer;
}

tresult PLUGIN_API ComponentHandler::beginEdit (ParamID id) { return record ({HandlerCall::kBeginEdit, id, 0, 0}); }

tresult PLUGIN_API ComponentHandler::performEdit (ParamID id, ParamValue value)
{
	return record ({HandlerCall::kPerformEdit, id, value, 0});
}

tresult PLUGIN_API ComponentHandler::endEdit (ParamID id) { return record ({HandlerCall::kEndEdit, id, 0, 0}); }

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
	return record ({HandlerCall::kRestartComponent, 0, 0, flags});
}

tresult PLUGIN_API ComponentHandler::setDirty (TBool state)
{
	// Stored as 1 or 0 in the integer field, so any nonzero TBool shows up in the log as the same
	// value.
	return record ({HandlerCall::kSetDirty, 0, 0, state ? 1 : 0});
}

tresult PLUGIN_API ComponentHandler::requestOpenEditor (FIDString /*name*/)
{
	return record ({HandlerCall::kRequestOpenEditor, 0, 0, 0});
}

tresult PLUGIN_API ComponentHandler::startGroupEdit () { return record ({HandlerCall::kStartGroupEdit, 0, 0, 0}); }

tresult PLUGIN_API ComponentHandler::finishGroupEdit () { return record ({HandlerCall::kFinishGroupEdit, 0, 0, 0}); }

tresult PLUGIN_API ComponentHandler::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	// FUnknown resolves to the IComponentHandler base; any IID other than the three listed leaves
	// obj null and adds no reference.
	if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IComponentHandler::iid))
		*obj = static_cast<IComponentHandler*> (this);
	else if (FUnknownPrivate::iidEqual (iid, IComponentHandler2::iid))
		*obj = static_cast<IComponentHandler2*> (this);
	else
	{
		*obj = nullptr;
		return kNoInterface;
	}
	addRef ();
	return kResultOk;
}

uint32 PLUGIN_API ComponentHandler::addRef () { return ++refCount; }

uint32 PLUGIN_API ComponentHandler::release ()
{
	const uint32 remaining = --refCount;
	if (remaining == 0)
		delete this;
	return remaining;
}

} // namespace kvhost
