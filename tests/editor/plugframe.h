// The host's side of an editor window on Linux: an IPlugFrame that is also the run loop,
// watching the descriptors and running the timers that the plug-in registers.
#pragma once

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <functional>
#include <vector>

namespace KVTest {

class TestPlugFrame : public Steinberg::FObject,
                      public Steinberg::IPlugFrame,
                      public Steinberg::Linux::IRunLoop
{
public:
	/** Runs the loop for a while. */
	void runFor (std::chrono::milliseconds duration);
	/** Runs the loop until the condition holds (checked between rounds) or time runs out. */
	bool runUntil (const std::function<bool ()>& condition,
	               std::chrono::milliseconds timeout = std::chrono::seconds (10));

	/** Told about every callback into a handler: the handler, whether it was a timer, and the
	    thread's processor time and the wall time that it took. */
	using Observer = std::function<void (const void* handler, bool timer, std::chrono::nanoseconds cpu,
	                                     std::chrono::nanoseconds wall)>;
	void setObserver (Observer o) { observer = std::move (o); }

	size_t eventHandlerCount () const { return handlers.size (); }
	size_t timerCount () const { return timers.size (); }
	std::vector<Steinberg::Linux::TimerInterval> timerIntervals () const;
	const std::vector<Steinberg::ViewRect>& resizeRequests () const { return resizes; }

	// IPlugFrame
	Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view,
	                                          Steinberg::ViewRect* newSize) override;
	// IRunLoop
	Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
	                                                    Steinberg::Linux::FileDescriptor fd) override;
	Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
	Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
	                                             Steinberg::Linux::TimerInterval milliseconds) override;
	Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

	OBJ_METHODS (TestPlugFrame, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (Steinberg::IPlugFrame)
		DEF_INTERFACE (Steinberg::Linux::IRunLoop)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

protected:
	/** The host's own work after each round of its loop (a toolkit's pending layout). */
	virtual void afterRound () {}

private:
	using Clock = std::chrono::steady_clock;
	struct Handler
	{
		Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
		int fd;
	};
	struct Timer
	{
		Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
		Steinberg::Linux::TimerInterval interval;
		Clock::time_point due;
	};
	void runOnce (Clock::time_point until);
	template <class Call>
	void observed (const void* handler, bool timer, Call call);

	std::vector<Handler> handlers;
	std::vector<Timer> timers;
	std::vector<Steinberg::ViewRect> resizes;
	Observer observer;
};

} // namespace KVTest
