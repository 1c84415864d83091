/*
 * Implements the test's plug frame. resizeView records each request and confirms it to the view,
 * and the run-loop calls keep lists of descriptor handlers and timers that runOnce serves. Each
 * round waits in poll until the earliest timer is due or the round's end comes. It then calls the
 * handlers whose descriptors are ready, then the timers that are due, then afterRound. runFor and
 * runUntil repeat rounds, and when an observer is set, every callback is timed in both thread
 * processor time and wall time.
 */
#include "plugframe.h"

#include <algorithm>
#include <poll.h>
#include <time.h>

namespace KVTest {

using namespace Steinberg;

tresult PLUGIN_API TestPlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
	if (!view || !newSize)
		return kInvalidArgument;
	// Every valid request is kept, in arrival order, for resizeRequests.
	resizes.push_back (*newSize);
	// As hosts do: the new size is confirmed to the view.
	view->onSize (newSize);
	return kResultTrue;
}

tresult PLUGIN_API TestPlugFrame::registerEventHandler (Linux::IEventHandler* handler,
                                                        Linux::FileDescriptor fd)
{
	// A negative descriptor is refused because poll ignores such entries, so its handler would
	// never run.
	if (!handler || fd < 0)
		return kInvalidArgument;
	handlers.push_back ({handler, fd});
	return kResultTrue;
}

tresult PLUGIN_API TestPlugFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
	// Only the first entry for the handler is removed; a handler registered on two descriptors
	// keeps the other one.
	auto it = std::find_if (handlers.begin (), handlers.end (),
	                        [&] (const Handler& h) { return h.handler.get () == handler; });
	if (it == handlers.end ())
		return kInvalidArgument;
	handlers.erase (it);
	return kResultTrue;
}

tresult PLUGIN_API TestPlugFrame::registerTimer (Linux::ITimerHandler* handler,
                                                 Linux::TimerInterval milliseconds)
{
	// A zero interval is refused: such a timer would be due again at once and make every round's
	// wait zero.
	if (!handler || milliseconds == 0)
		return kInvalidArgument;
	// The first call comes one interval after registration, not immediately.
	timers.push_back ({handler, milliseconds, Clock::now () + std::chrono::milliseconds (milliseconds)});
	return kResultTrue;
}

tresult PLUGIN_API TestPlugFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
	auto it = std::find_if (timers.begin (), timers.end (),
	                        [&] (const Timer& t) { return t.handler.get () == handler; });
	if (it == timers.end ())
		return kInvalidArgument;
	timers.erase (it);
	return kResultTrue;
}

std::vector<Linux::TimerInterval> TestPlugFrame::timerIntervals () const
{
	std::vector<Linux::TimerInterval> v;
	for (auto& t : timers)
		v.push_back (t.interval);
	return v;
}

namespace {
std::chrono::nanoseconds threadTime ()
{
	timespec t {};
	::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
	// Counts only the calling thread's processor time, so the observer's cpu figure leaves out
	// waiting and other threads' work.
	return std::chrono::seconds (t.tv_sec) + std::chrono::nanoseconds (t.tv_nsec);
}
} // namespace

template <class Call>
void TestPlugFrame::observed (const void* handler, bool timer, Call call)
{
	if (!observer)
	{
		call ();
		return;
	}
	// Both clocks are read around the callback alone, so neither figure includes the poll wait.
	const auto cpu = threadTime ();
	const auto wall = Clock::now ();
	call ();
	observer (handler, timer, threadTime () - cpu, Clock::now () - wall);
}

void TestPlugFrame::runOnce (Clock::time_point until)
{
	// The wait ends at whichever comes first, the earliest timer or the round's end: with until 50
	// ms away and a timer due in 16 ms, poll waits about 16 ms.
	auto wake = until;
	for (auto& t : timers)
		wake = std::min (wake, t.due);
	std::vector<pollfd> fds;
	for (auto& h : handlers)
		fds.push_back ({h.fd, POLLIN, 0});
	// Rounded up: a wait cut to 0 ms would spin until the next timer is due.
	const auto wait = std::max<long long> (
	    0, std::chrono::ceil<std::chrono::milliseconds> (wake - Clock::now ()).count ());
	::poll (fds.data (), fds.size (), static_cast<int> (wait));

	// Handlers may (un)register others while they run: work on copies, check they are still in.
	auto handlersNow = handlers;
	for (size_t i = 0; i < fds.size (); ++i)
	{
		// Hang-up and error count as ready too, so a closed or failed descriptor is still reported
		// to its handler.
		if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
			continue;
		// Index i matches handlersNow because fds was filled from handlers, in the same order,
		// before any callback ran.
		auto* h = handlersNow[i].handler.get ();
		// A handler that an earlier callback of this round unregistered is skipped.
		if (std::any_of (handlers.begin (), handlers.end (), [&] (auto& x) { return x.handler.get () == h; }))
			observed (h, false, [&] { h->onFDIsSet (fds[i].fd); });
	}
	const auto now = Clock::now ();
	auto timersNow = timers;
	for (auto& t : timersNow)
	{
		// Due times are compared with one reading taken after the handlers ran, so a timer that
		// falls due during its neighbours' callbacks waits for the next round.
		if (t.due > now)
			continue;
		auto it = std::find_if (timers.begin (), timers.end (),
		                        [&] (auto& x) { return x.handler == t.handler; });
		if (it == timers.end ())
			continue;
		// The next due time counts from now rather than from the old due time, so a late round
		// gives one call instead of a burst. It is set before the call because the callback may
		// change the list and invalidate it.
		it->due = now + std::chrono::milliseconds (it->interval);
		observed (t.handler.get (), true, [&] { t.handler->onTimer (); });
	}
	afterRound ();
}

void TestPlugFrame::runFor (std::chrono::milliseconds duration)
{
	const auto until = Clock::now () + duration;
	// The last round's wait is cut at until, so the overrun is only that round's callbacks.
	while (Clock::now () < until)
		runOnce (until);
}

bool TestPlugFrame::runUntil (const std::function<bool ()>& condition, std::chrono::milliseconds timeout)
{
	const auto until = Clock::now () + timeout;
	while (!condition ())
	{
		if (Clock::now () >= until)
			return false;
		// The condition is checked before the first round, so a condition that already holds
		// returns without running the loop. After that, rounds last at most 20 ms, since nothing
		// signals the condition.
		runOnce (std::min (until, Clock::now () + std::chrono::milliseconds (20)));
	}
	return true;
}

} // namespace KVTest
