// Minimal parameter-change containers, as a host hands them to process: input
// queues to read, and an output object that records what the processor adds.
#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <deque>
#include <set>
#include <utility>
#include <vector>

namespace kvtest {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Points are kept in the order they are added; addPoint neither sorts by sample offset nor merges
// equal offsets.
class FakeQueue : public IParamValueQueue
{
public:
	explicit FakeQueue (ParamID id) : id (id) {}

	tresult PLUGIN_API queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	// The reference count is fixed at 1 and nothing is freed here; each queue lives as long as the
	// FakeChanges that holds it.
	uint32 PLUGIN_API addRef () override { return 1; }
	uint32 PLUGIN_API release () override { return 1; }

	ParamID PLUGIN_API getParameterId () override { return id; }
	int32 PLUGIN_API getPointCount () override { return static_cast<int32> (points.size ()); }
	tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override
	{
		// An index outside 0..count-1 returns kResultFalse and leaves sampleOffset and value
		// unchanged.
		if (index < 0 || index >= getPointCount ())
			return kResultFalse;
		sampleOffset = points[static_cast<size_t> (index)].first;
		value = points[static_cast<size_t> (index)].second;
		return kResultOk;
	}
	tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override
	{
		// The new point's index is the count before the append, so the third point added gets
		// index 2.
		index = getPointCount ();
		points.emplace_back (sampleOffset, value);
		return kResultOk;
	}

	ParamID id;
	std::vector<std::pair<int32, ParamValue>> points;
};

class FakeChanges : public IParameterChanges
{
public:
	tresult PLUGIN_API queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 PLUGIN_API addRef () override { return 1; }
	uint32 PLUGIN_API release () override { return 1; }

	int32 PLUGIN_API getParameterCount () override { return static_cast<int32> (queues.size ()); }
	IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
	{
		if (index < 0 || index >= getParameterCount ())
			return nullptr;
		return &queues[static_cast<size_t> (index)];
	}
	IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override
	{
		// A refused id gets no queue, and none is created for it, so the count does not grow.
		if (refused.count (id))
			return nullptr;
		// Each id has at most one queue: asking again returns the existing queue and its index, so
		// repeated add calls append to that queue.
		for (size_t i = 0; i < queues.size (); ++i)
			if (queues[i].id == id)
			{
				index = static_cast<int32> (i);
				return &queues[i];
			}
		index = getParameterCount ();
		queues.emplace_back (id);
		return &queues.back ();
	}

	/** A queue with one point, as a host passes a change in. */
	void add (ParamID id, ParamValue value, int32 offset = 0)
	{
		int32 index = 0;
		int32 pointIndex = 0;
		addParameterData (id, index)->addPoint (offset, value, pointIndex);
	}

	// A deque keeps earlier queue pointers valid when emplace_back adds a queue, which a vector
	// would not.
	std::deque<FakeQueue> queues;
	std::set<ParamID> refused; // addParameterData gives no queue for these
};

} // namespace kvtest
