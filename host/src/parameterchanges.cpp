/*
 * Provides fixed-capacity IParameterChanges and IParamValueQueue objects for process calls.
 * ParameterChanges preallocates maxQueues queues of maxPoints points each and hands them out in
 * order to the first used parameter IDs, so clearing and refilling between blocks allocates
 * nothing. Each queue keeps its points sorted by sample offset, with at most one point per offset.
 */
#include "kvhost/parameterchanges.h"

namespace kvhost {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A negative or zero capacity yields an empty queue that refuses every new offset.
ParamValueQueue::ParamValueQueue (int32 maxPoints)
: offsets (static_cast<size_t> (maxPoints > 0 ? maxPoints : 0)), values (offsets.size ())
{
}

void ParamValueQueue::reset (ParamID id)
{
	paramId = id;
	// Only the count is reset; old points stay in the arrays but getPoint no longer reaches them.
	count = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
{
	if (index < 0 || index >= count)
		return kResultFalse;
	sampleOffset = offsets[static_cast<size_t> (index)];
	value = values[static_cast<size_t> (index)];
	return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, ParamValue value, int32& index)
{
	int32 at = 0;
	// Linear scan for the first point at or after sampleOffset, which keeps the points ordered.
	while (at < count && offsets[static_cast<size_t> (at)] < sampleOffset)
		++at;
	// A second point at the same offset overwrites the value instead of adding a point.
	if (at < count && offsets[static_cast<size_t> (at)] == sampleOffset)
	{
		values[static_cast<size_t> (at)] = value;
		index = at;
		return kResultOk;
	}
	// A full queue refuses new offsets but still accepts replacements, since this check comes
	// after the overwrite.
	if (count >= capacity ())
		return kResultFalse;
	// Example: offsets {0, 64} and a new point at 32 give at = 1; 64 moves to slot 2 and 32 fills
	// slot 1.
	for (int32 i = count; i > at; --i)
	{
		offsets[static_cast<size_t> (i)] = offsets[static_cast<size_t> (i - 1)];
		values[static_cast<size_t> (i)] = values[static_cast<size_t> (i - 1)];
	}
	offsets[static_cast<size_t> (at)] = sampleOffset;
	values[static_cast<size_t> (at)] = value;
	++count;
	index = at;
	return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IParamValueQueue::iid))
	{
		*obj = static_cast<IParamValueQueue*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

//------------------------------------------------------------------------
ParameterChanges::ParameterChanges (int32 maxQueues, int32 maxPoints)
{
	queues.reserve (static_cast<size_t> (maxQueues > 0 ? maxQueues : 0));
	for (int32 i = 0; i < maxQueues; ++i)
		queues.push_back (std::make_unique<ParamValueQueue> (maxPoints));
}

// Keeps every queue allocated; each gets a new ID through reset when it is next handed out.
void ParameterChanges::clear () { used = 0; }

ParamValueQueue* ParameterChanges::find (ParamID id) const
{
	for (int32 i = 0; i < used; ++i)
		if (queues[static_cast<size_t> (i)]->getParameterId () == id)
			return queues[static_cast<size_t> (i)].get ();
	return nullptr;
}

ParamValueQueue* ParameterChanges::queueAt (int32 index) const
{
	return index >= 0 && index < used ? queues[static_cast<size_t> (index)].get () : nullptr;
}

ParamValueQueue* ParameterChanges::queueFor (ParamID id)
{
	int32 index = 0;
	// The found or new queue, or null once all preallocated queues are in use; the index is not
	// needed here.
	return static_cast<ParamValueQueue*> (addParameterData (id, index));
}

bool ParameterChanges::add (ParamID id, ParamValue value, int32 sampleOffset)
{
	ParamValueQueue* queue = queueFor (id);
	int32 index = 0;
	return queue && queue->addPoint (sampleOffset, value, index) == kResultOk;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index) { return queueAt (index); }

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const ParamID& id, int32& index)
{
	for (int32 i = 0; i < used; ++i)
	{
		if (queues[static_cast<size_t> (i)]->getParameterId () == id)
		{
			index = i;
			return queues[static_cast<size_t> (i)].get ();
		}
	}
	// Returns null without touching index when every queue already holds another parameter.
	if (used >= capacity ())
		return nullptr;
	ParamValueQueue* queue = queues[static_cast<size_t> (used)].get ();
	queue->reset (id);
	index = used++;
	return queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IParameterChanges::iid))
	{
		*obj = static_cast<IParameterChanges*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

} // namespace kvhost
