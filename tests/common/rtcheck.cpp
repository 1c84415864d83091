/*
 * Counts what code under test does that a real-time thread must avoid. Outside sanitizer builds it
 * defines the C allocator, every form of operator new and delete, and the pthread and semaphore
 * lock and wait calls. Each of these bumps thread-local counters while its thread is armed, then
 * hands the work on to glibc's __libc_ functions or, for locks, to the next definition found
 * through dlsym. ArmedScope arms the current thread. runRealtimeChecked arms a new thread instead
 * and puts it under a seccomp filter whose SIGSYS handler counts system calls. Counters are reset
 * and read only by the thread that owns them.
 */
#include "rtcheck.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)
// Sanitizer runtimes bring their own allocator and interceptors, so interposing is turned off when
// any sanitizer is detected, through GCC's macros or clang's __has_feature.
#define KV_RTCHECK_INTERPOSE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KV_RTCHECK_INTERPOSE 0
#endif
#endif
#ifndef KV_RTCHECK_INTERPOSE
#define KV_RTCHECK_INTERPOSE 1
#endif

namespace {

// Plain thread-locals of the executable: static TLS, no lazy initialisation, safe
// to touch from inside malloc and from a signal handler.
constexpr int kMaxRecordedSyscalls = 8;
// The gate for every counter below. While it is false, the interposed functions only forward the
// call.
__thread bool armed = false;
__thread long allocationCount = 0;
__thread long deallocationCount = 0;
__thread long lockCount = 0;
__thread long syscallCount = 0;
// Only the first kMaxRecordedSyscalls numbers are kept; syscallCount goes on counting past that.
__thread long recordedSyscalls[kMaxRecordedSyscalls];

inline void noteAllocation ()
{
	if (armed)
		++allocationCount;
}
inline void noteDeallocation ()
{
	if (armed)
		++deallocationCount;
}
inline void noteLock ()
{
	if (armed)
		++lockCount;
}

// recordedSyscalls is left as it is. Readers use only the first syscallCount entries, so stale
// numbers from an earlier run are never reported.
void resetCounts ()
{
	allocationCount = deallocationCount = lockCount = syscallCount = 0;
}

// Builds a vector, which allocates, so it must run while the thread is disarmed.
kvtest::RtCounts currentCounts ()
{
	kvtest::RtCounts c;
	c.allocations = allocationCount;
	c.deallocations = deallocationCount;
	c.locks = lockCount;
	c.syscalls = syscallCount;
	for (long i = 0; i < syscallCount && i < kMaxRecordedSyscalls; ++i)
		c.syscallNumbers.push_back (recordedSyscalls[i]);
	return c;
}

} // namespace

#if KV_RTCHECK_INTERPOSE

//------------------------------------------------------------------------
// Heap. glibc exports its allocator under these names as well.
extern "C" {
// glibc's internal allocator entry points. Calling these instead of malloc keeps the definitions
// below from calling themselves.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
}

#define KV_EXPORT __attribute__ ((visibility ("default")))

extern "C" {

KV_EXPORT void* malloc (size_t n)
{
	noteAllocation ();
	// Counted before the call, so a failed malloc still counts.
	return __libc_malloc (n);
}

KV_EXPORT void free (void* p)
{
	// Freeing a null pointer is not counted, but it is still passed on.
	if (p)
		noteDeallocation ();
	__libc_free (p);
}

KV_EXPORT void* calloc (size_t n, size_t size)
{
	noteAllocation ();
	return __libc_calloc (n, size);
}

KV_EXPORT void* realloc (void* p, size_t n)
{
	// Every realloc counts as an allocation, even one that shrinks the block or frees it.
	noteAllocation ();
	return __libc_realloc (p, n);
}

KV_EXPORT void* memalign (size_t alignment, size_t n)
{
	noteAllocation ();
	return __libc_memalign (alignment, n);
}

KV_EXPORT void* aligned_alloc (size_t alignment, size_t n)
{
	noteAllocation ();
	return __libc_memalign (alignment, n);
}

KV_EXPORT int posix_memalign (void** out, size_t alignment, size_t n)
{
	noteAllocation ();
	// The alignment must be a power of two and a multiple of sizeof (void*). On a 64-bit host, 24
	// fails the power-of-two test, 4 fails the multiple test, and 16 passes. The attempt is
	// counted even when rejected.
	if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
		return EINVAL;
	void* p = __libc_memalign (alignment, n);
	if (!p)
		return ENOMEM;
	*out = p;
	return 0;
}

KV_EXPORT void* valloc (size_t n)
{
	noteAllocation ();
	return __libc_valloc (n);
}

KV_EXPORT void* pvalloc (size_t n)
{
	noteAllocation ();
	return __libc_pvalloc (n);
}

} // extern "C"

namespace {
// A zero size becomes 1 so that new returns a distinct block. Alignments above that of max_align_t
// go through memalign: with max_align_t at 16, a request for 64 does, while 8 or 16 uses plain
// malloc. Only the throwing forms raise bad_alloc on failure; the nothrow forms return null.
void* newBlock (size_t n, size_t alignment, bool mayThrow)
{
	noteAllocation ();
	if (n == 0)
		n = 1;
	void* p = alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, n) : __libc_malloc (n);
	if (!p && mayThrow)
		throw std::bad_alloc ();
	return p;
}
void deleteBlock (void* p)
{
	// Every delete form, sized or aligned, ends here, and null is not counted.
	if (p)
		noteDeallocation ();
	__libc_free (p);
}
constexpr size_t kDefaultAlign = alignof (std::max_align_t);
} // namespace

KV_EXPORT void* operator new (size_t n) { return newBlock (n, kDefaultAlign, true); }
KV_EXPORT void* operator new[] (size_t n) { return newBlock (n, kDefaultAlign, true); }
KV_EXPORT void* operator new (size_t n, const std::nothrow_t&) noexcept { return newBlock (n, kDefaultAlign, false); }
KV_EXPORT void* operator new[] (size_t n, const std::nothrow_t&) noexcept { return newBlock (n, kDefaultAlign, false); }
KV_EXPORT void* operator new (size_t n, std::align_val_t a) { return newBlock (n, static_cast<size_t> (a), true); }
KV_EXPORT void* operator new[] (size_t n, std::align_val_t a) { return newBlock (n, static_cast<size_t> (a), true); }
KV_EXPORT void* operator new (size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
	return newBlock (n, static_cast<size_t> (a), false);
}
KV_EXPORT void* operator new[] (size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
	return newBlock (n, static_cast<size_t> (a), false);
}
KV_EXPORT void operator delete (void* p) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete[] (void* p) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete (void* p, size_t) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete[] (void* p, size_t) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete (void* p, const std::nothrow_t&) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete[] (void* p, const std::nothrow_t&) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete (void* p, std::align_val_t) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete[] (void* p, std::align_val_t) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete (void* p, size_t, std::align_val_t) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete[] (void* p, size_t, std::align_val_t) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock (p); }
KV_EXPORT void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock (p); }

//------------------------------------------------------------------------
// Locks: counted, then passed on to the C library's own function.
namespace {
// RTLD_NEXT finds the definition that follows this executable's own, which is the C library's. The
// result is cached in a per-function atomic, so dlsym normally runs once. Two threads racing here
// both look up and store the same pointer. Acquire and release make the stored pointer visible to
// other threads.
template <typename F>
F nextDefinition (std::atomic<F>& slot, const char* name)
{
	F f = slot.load (std::memory_order_acquire);
	if (!f)
	{
		f = reinterpret_cast<F> (::dlsym (RTLD_NEXT, name));
		if (!f)
			std::abort (); // the C library always has these
		slot.store (f, std::memory_order_release);
	}
	return f;
}
} // namespace

// Defines an exported C function with the given signature that counts and then forwards. Each
// expansion has its own static slot. The count comes first, so a trylock that fails, or a wait
// that returns early, still counts as a lock call.
#define KV_LOCK_FORWARD(ret, name, params, args)                                                  \
	extern "C" KV_EXPORT ret name params                                                          \
	{                                                                                             \
		noteLock ();                                                                              \
		static std::atomic<ret (*) params> next {nullptr};                                        \
		return nextDefinition (next, #name) args;                                                 \
	}

KV_LOCK_FORWARD (int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
KV_LOCK_FORWARD (int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
KV_LOCK_FORWARD (int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t))
KV_LOCK_FORWARD (int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
KV_LOCK_FORWARD (int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
KV_LOCK_FORWARD (int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
KV_LOCK_FORWARD (int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
KV_LOCK_FORWARD (int, pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t))
KV_LOCK_FORWARD (int, pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t))
KV_LOCK_FORWARD (int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
KV_LOCK_FORWARD (int, pthread_spin_trylock, (pthread_spinlock_t * l), (l))
KV_LOCK_FORWARD (int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
KV_LOCK_FORWARD (int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
KV_LOCK_FORWARD (int, sem_wait, (sem_t * s), (s))
KV_LOCK_FORWARD (int, sem_timedwait, (sem_t * s, const struct timespec* t), (s, t))
KV_LOCK_FORWARD (int, sem_trywait, (sem_t * s), (s))

#endif // KV_RTCHECK_INTERPOSE

//------------------------------------------------------------------------
namespace {

// Runs when the filter traps a call, which the kernel then skips. Only the first numbers are
// stored, while the count keeps growing. It touches only thread-local plain variables, which is
// why it is usable here.
void onSigsys (int, siginfo_t* info, void* context)
{
	if (armed)
	{
		if (syscallCount < kMaxRecordedSyscalls)
			recordedSyscalls[syscallCount] = info->si_syscall;
		++syscallCount;
	}
	// The call did not happen: make it fail the way an unknown call does.
	auto* uc = static_cast<ucontext_t*> (context);
#if defined(__x86_64__)
	// The syscall return register (rax on x86-64, x0 on AArch64) is set to -ENOSYS, so the
	// interrupted call returns as if the kernel did not know it. libc wrappers turn that into -1
	// with errno ENOSYS.
	uc->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
#elif defined(__aarch64__)
	uc->uc_mcontext.regs[0] = static_cast<unsigned long long> (-ENOSYS);
#endif
}

#if defined(__x86_64__)
// The filter below traps any call made under another architecture's calling convention.
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#endif

/** Traps every system call but the ones a thread needs to return from the handler and
    to end. Returns an empty string on success, else why not. */
std::string installSyscallTrap ()
{
#if defined(__x86_64__) || defined(__aarch64__)
	struct sigaction action {};
	action.sa_sigaction = onSigsys;
	// SA_SIGINFO gives the handler si_syscall and the register context it rewrites.
	action.sa_flags = SA_SIGINFO;
	sigemptyset (&action.sa_mask);
	if (::sigaction (SIGSYS, &action, nullptr) != 0)
		return std::string ("sigaction (SIGSYS) failed: ") + std::strerror (errno);
	sigset_t sys;
	sigemptyset (&sys);
	sigaddset (&sys, SIGSYS);
	// Unblocked on this thread so that a trapped call reaches the handler.
	pthread_sigmask (SIG_UNBLOCK, &sys, nullptr);

	// First loads the architecture; a foreign one traps. Then it loads the call number. Jump
	// offsets count instructions to skip: rt_sigreturn jumps 3, exit jumps 2 and exit_group jumps
	// 1, and each lands on ALLOW. Every other number reaches TRAP. rt_sigreturn must pass or the
	// handler could never return, and exit lets the thread end.
	struct sock_filter filter[] = {
		BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, arch)),
		BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
		BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
		BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, nr)),
		BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 3, 0),
		BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 2, 0),
		BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 1, 0),
		BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
		BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	};
	struct sock_fprog program {};
	program.len = static_cast<unsigned short> (sizeof (filter) / sizeof (filter[0]));
	program.filter = filter;
	// An unprivileged process may install a seccomp filter only after setting no-new-privs.
	if (::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
		return std::string ("PR_SET_NO_NEW_PRIVS failed: ") + std::strerror (errno);
	// The filter applies to the calling thread only and cannot be removed, which is why it goes on
	// a thread of its own.
	if (::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
		return std::string ("seccomp filter refused: ") + std::strerror (errno);
	return {};
#else
	return "no seccomp filter for this architecture";
#endif
}

} // namespace

namespace kvtest {

std::string RtCounts::describe () const
{
	// With one allocation and nothing else, this reads "1 allocation(s), 0 deallocation(s), 0 lock
	// call(s), 0 system call(s)", with no numbers list.
	std::string s = std::to_string (allocations) + " allocation(s), " + std::to_string (deallocations) +
	                " deallocation(s), " + std::to_string (locks) + " lock call(s), " +
	                std::to_string (syscalls) + " system call(s)";
	if (!syscallNumbers.empty ())
	{
		s += " (numbers";
		for (long n : syscallNumbers)
			s += " " + std::to_string (n);
		s += ")";
	}
	return s;
}

bool rtCountingAvailable () { return KV_RTCHECK_INTERPOSE != 0; }

// Clears this thread's counters, then arms it. Counting covers only the current thread and lasts
// until destruction.
ArmedScope::ArmedScope ()
{
	resetCounts ();
	armed = true;
}

ArmedScope::~ArmedScope () { armed = false; }

RtCounts ArmedScope::counts () const
{
	const bool was = armed;
	// Disarmed while building the result so that its vector's allocation is not counted. The
	// previous state is restored afterwards.
	armed = false; // building the result allocates
	RtCounts c = currentCounts ();
	armed = was;
	return c;
}

RtRun runRealtimeChecked (const std::function<void ()>& fn)
{
	RtRun run;
	// The thread starts with zeroed thread-locals. Its filter and arming vanish when it ends.
	std::thread worker ([&run, &fn] {
		// Give this thread its heap arena and cache before the filter: the first
		// allocation of a thread may map memory, which the filter would refuse.
		for (size_t size : {16u, 256u, 4096u})
			std::free (std::malloc (size));
		// Nothing below the filter may allocate (a growing heap would need the kernel).
		run.counts.syscallNumbers.reserve (kMaxRecordedSyscalls);
		// Sanitizer runtimes talk to the kernel on their own: their calls would be counted.
		std::string why = KV_RTCHECK_INTERPOSE ? installSyscallTrap () : "sanitizer build";
		run.syscallsChecked = why.empty ();
		// Arming only around fn leaves the filter setup and the copying of results below
		// uncounted.
		resetCounts ();
		armed = true;
		fn ();
		// Disarmed before reading the counters. The push_back calls below stay within the capacity
		// reserved earlier, so they neither allocate nor need the kernel.
		armed = false;
		run.counts.allocations = allocationCount;
		run.counts.deallocations = deallocationCount;
		run.counts.locks = lockCount;
		run.counts.syscalls = syscallCount;
		for (long i = 0; i < syscallCount && i < kMaxRecordedSyscalls; ++i)
			run.counts.syscallNumbers.push_back (recordedSyscalls[i]);
		// swap moves the string's buffer without allocating, since an allocation under the filter
		// could need a system call.
		run.syscallNote.swap (why);
	});
	// Joining before returning keeps the captured references to run and fn valid, and the filter
	// never touches the calling thread.
	worker.join ();
	return run;
}

} // namespace kvtest
