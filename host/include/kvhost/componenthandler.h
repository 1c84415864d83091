// A component handler that records what the edit controller tells the host:
// edits (begin, perform, end), restart requests, dirty state, group edits.
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace kvhost {

struct HandlerCall
{
	enum Kind
	{
		kBeginEdit,
		kPerformEdit,
		kEndEdit,
		kRestartComponent,
		kSetDirty,
		kRequestOpenEditor,
		kStartGroupEdit,
		kFinishGroupEdit
	};
	Kind kind;
	Steinberg::Vst::ParamID id {0};       // edits
	Steinberg::Vst::ParamValue value {0}; // performEdit
	Steinberg::int32 flags {0};           // restartComponent; setDirty: 1 dirty, 0 clean

	bool operator== (const HandlerCall& o) const
	{
		return kind == o.kind && id == o.id && value == o.value && flags == o.flags;
	}
};

/** Records every call in order. Answers kResultOk to all of them, or the answer set
    with setResult. Reference counted; the creator holds the first reference. Calls may
    come from any thread; read the record when the plug-in is quiet. */
class ComponentHandler : public Steinberg::Vst::IComponentHandler,
                         public Steinberg::Vst::IComponentHandler2
{
public:
	ComponentHandler () = default;
	virtual ~ComponentHandler () = default;

	std::vector<HandlerCall> calls () const;
	void clear ();
	/** The result every later call answers (kResultOk by default). */
	void setResult (Steinberg::tresult result) { answer = result; }
	/** Called after each call is recorded, on the caller's thread: a host that answers an edit
	    (automation overriding it, say). Set it while the plug-in is quiet. */
	void setReaction (std::function<void (const HandlerCall&)> r) { reaction = std::move (r); }

	//---IComponentHandler
	Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id,
	                                           Steinberg::Vst::ParamValue valueNormalized) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) SMTG_OVERRIDE;
	//---IComponentHandler2
	Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool state) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API startGroupEdit () SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API finishGroupEdit () SMTG_OVERRIDE;

	//---FUnknown
	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE;

private:
	Steinberg::tresult record (const HandlerCall& call);

	std::atomic<Steinberg::uint32> refCount {1};
	std::atomic<Steinberg::tresult> answer {Steinberg::kResultOk};
	std::function<void (const HandlerCall&)> reaction;
	mutable std::mutex mutex;
	std::vector<HandlerCall> log;
};

} // namespace kvhost
