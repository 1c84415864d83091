// Real-time checker for tests: counts heap allocations, lock calls and
// system calls made by code under test. The test executable that links the
// kvtest_rtcheck object library replaces malloc & co., operator new/delete
// and the pthread/semaphore lock calls; they count only on a thread whose
// checker is armed, so the rest of the test (GoogleTest, the host) is left
// out. A dlopen'ed plug-in binds to the same definitions.
//
// System calls are counted with a seccomp filter on a thread of its own:
// every call but rt_sigreturn, exit and exit_group traps into a SIGSYS
// handler, which counts it and makes it fail with ENOSYS.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kvtest {

struct RtCounts
{
	long allocations {0};   // malloc, calloc, realloc, aligned forms, operator new
	long deallocations {0}; // free of a non-null pointer, operator delete
	long locks {0};         // mutex, rwlock, spin, condition and semaphore waits
	long syscalls {0};      // only with the seccomp filter active
	std::vector<long> syscallNumbers; // the first few, for the message

	bool clean () const { return allocations == 0 && deallocations == 0 && locks == 0 && syscalls == 0; }
	std::string describe () const;
};

/** False when the counters are not compiled in (sanitizer builds bring their own malloc). */
bool rtCountingAvailable ();

/** Counts allocations and locks of the current thread while alive. Not nestable. */
class ArmedScope
{
public:
	ArmedScope ();
	~ArmedScope ();
	ArmedScope (const ArmedScope&) = delete;
	ArmedScope& operator= (const ArmedScope&) = delete;
	/** What was counted so far. */
	RtCounts counts () const;
};

struct RtRun
{
	RtCounts counts;
	bool syscallsChecked {false};
	std::string syscallNote; // why system calls were not checked
};

/** Runs 'fn' on a new thread, armed, under the seccomp filter when the kernel allows it
    (otherwise allocations and locks only, with the reason in syscallNote). 'fn' must not
    rely on system calls: they fail with ENOSYS. Keep test assertions out of it. */
RtRun runRealtimeChecked (const std::function<void ()>& fn);

} // namespace kvtest
