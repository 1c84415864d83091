// Parameter changes for one block, host side, for both directions: the host
// fills the input object before process () and reads the output object that
// the plug-in filled. All storage is reserved up front; adding queues and
// points and clearing between blocks never allocates, so a plug-in may add
// output points from the audio thread.
#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <memory>
#include <vector>

namespace kvhost {

/** The points of one parameter in one block, sorted by sample offset. A point at an offset
    that is already taken replaces its value. Host-owned: reference counting does not
    delete it. */
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
	explicit ParamValueQueue (Steinberg::int32 maxPoints);
	virtual ~ParamValueQueue () = default;

	void reset (Steinberg::Vst::ParamID id);
	Steinberg::int32 capacity () const { return static_cast<Steinberg::int32> (offsets.size ()); }

	/** Convenience for tests and tools: the point at 'index' (must exist). */
	Steinberg::int32 offsetAt (Steinberg::int32 index) const { return offsets[static_cast<size_t> (index)]; }
	Steinberg::Vst::ParamValue valueAt (Steinberg::int32 index) const { return values[static_cast<size_t> (index)]; }

	//---IParamValueQueue
	Steinberg::Vst::ParamID PLUGIN_API getParameterId () SMTG_OVERRIDE { return paramId; }
	Steinberg::int32 PLUGIN_API getPointCount () SMTG_OVERRIDE { return count; }
	/** kResultFalse for an index outside the points. */
	Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
	                                        Steinberg::Vst::ParamValue& value) SMTG_OVERRIDE;
	/** kResultFalse when the queue is full (and the offset is new). */
	Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
	                                        Steinberg::int32& index) SMTG_OVERRIDE;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return 1; }
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE { return 1; }

private:
	Steinberg::Vst::ParamID paramId {0};
	Steinberg::int32 count {0};
	std::vector<Steinberg::int32> offsets;
	std::vector<Steinberg::Vst::ParamValue> values;
};

/** Up to 'maxQueues' queues of up to 'maxPoints' points each. addParameterData returns
    the queue that the id already has in this block or takes the next free one; when all
    are taken it returns null. Host-owned: reference counting does not delete it. */
class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
	ParameterChanges (Steinberg::int32 maxQueues, Steinberg::int32 maxPoints);
	virtual ~ParameterChanges () = default;

	/** Empties every queue for the next block (no allocation). */
	void clear ();
	Steinberg::int32 capacity () const { return static_cast<Steinberg::int32> (queues.size ()); }

	/** Host side: a queue for 'id' (an existing one or a new, empty one), null when full. */
	ParamValueQueue* queueFor (Steinberg::Vst::ParamID id);
	/** Host side: adds a point; false when no queue or no point is left. */
	bool add (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value, Steinberg::int32 sampleOffset = 0);
	/** The queue for 'id' in this block, or null. */
	ParamValueQueue* find (Steinberg::Vst::ParamID id) const;
	ParamValueQueue* queueAt (Steinberg::int32 index) const;
	/** Queues in use in this block. */
	Steinberg::int32 count () const { return used; }

	//---IParameterChanges
	Steinberg::int32 PLUGIN_API getParameterCount () SMTG_OVERRIDE { return used; }
	Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) SMTG_OVERRIDE;
	Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
	                                                             Steinberg::int32& index) SMTG_OVERRIDE;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return 1; }
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE { return 1; }

private:
	std::vector<std::unique_ptr<ParamValueQueue>> queues;
	Steinberg::int32 used {0};
};

} // namespace kvhost
