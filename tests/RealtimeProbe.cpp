// Replaces malloc, operator new, the mutex lock calls and the blocking and I/O system-call
// wrappers for the whole test binary (and the plug-in it loads), counting calls made on a
// probing thread.
#include "RealtimeProbe.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// Stands between the test binary and the C library: each counted replacement hands note its
// counter and its caller's address, then passes the call on. A RealtimeProbe zeroes the counters
// and raises a flag for its own thread, and its destructor lowers the flag. The counters are
// shared by the whole process, so probes must not overlap, not even on different threads: a second
// one would reset the first one's counts. The heap functions forward to the __libc_ names, the
// other wrappers to whatever dlsym finds next.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
// Held per thread, so calls on other threads go through uncounted while a probe is running.
thread_local bool probing = false;
thread_local const char* onlyFromModule = nullptr;
std::atomic<int> allocationCount { 0 }, lockCount { 0 }, systemCallCount { 0 };

// caller: the code that made the call; with a module filter, only calls made from code
// inside that shared object count.
inline void note (std::atomic<int>& counter, void* caller)
{
    // Tested first, because every replaced call in the process comes through here, nearly all of
    // them outside a probe.
    if (! probing)
        return;
    if (onlyFromModule != nullptr)
    {
        Dl_info info {};
        // The filter is matched as a substring of the shared object's path. An address that
        // belongs to no known object is not counted.
        if (dladdr (caller, &info) == 0 || info.dli_fname == nullptr || std::strstr (info.dli_fname, onlyFromModule) == nullptr)
            return;
    }
    // Relaxed is enough: the counter is a plain tally and no other data is published through it.
    counter.fetch_add (1, std::memory_order_relaxed);
}

template <typename Fn>
Fn next (const char* name)
{
    // RTLD_NEXT searches the objects after this one. A default lookup could find the wrapper
    // itself, which would then call itself without end.
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

RealtimeProbe::RealtimeProbe (const char* moduleFilter)
{
    allocationCount = 0;
    lockCount = 0;
    systemCallCount = 0;
    onlyFromModule = moduleFilter;
    // Raised last, once the counters are zero and the filter is in place.
    probing = true;
}

RealtimeProbe::~RealtimeProbe() { probing = false; }
bool RealtimeProbe::available() { return true; }
int RealtimeProbe::allocations() const { return allocationCount.load(); }
int RealtimeProbe::locks() const { return lockCount.load(); }
int RealtimeProbe::systemCalls() const { return systemCallCount.load(); }

//==============================================================================
extern "C" void* malloc (size_t n)
{
    // The return address has to be taken here, in the replacement itself: it identifies the code
    // that called malloc, which is what the module filter needs.
    note (allocationCount, __builtin_return_address (0));
    // Called by its libc name and not looked up, since dlsym may itself allocate and would come
    // straight back here.
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t n, size_t size)
{
    note (allocationCount, __builtin_return_address (0));
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, size_t n)
{
    note (allocationCount, __builtin_return_address (0));
    return __libc_realloc (p, n);
}
extern "C" void free (void* p)
{
    // Passed on without counting, so the allocation figure covers requests for memory and not its
    // release.
    __libc_free (p);
}

void* operator new (size_t n)
{
    note (allocationCount, __builtin_return_address (0));
    // Goes past the malloc above, so one new counts once and not twice. A size of 0 asks for one
    // byte, because new must return a non-null pointer and malloc may return null for 0.
    if (auto* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t n) { return operator new (n); }
// The deletes use the same allocator that operator new draws from.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }

//==============================================================================
// Each wrapper counts the call, then forwards it to the next definition (the C library's).
#define QUORVANE_COUNTED(counter, ret, name, params, args)                   \
    extern "C" ret name params                                              \
    {                                                                       \
        note (counter, __builtin_return_address (0));                       \
        static const auto real = next<ret (*) params> (#name);              \
        return real args;                                                   \
    }

// Counting comes before the real call, so a trylock that fails still counts. The real function is
// looked up on a wrapper's first call and kept in a static for later ones.
QUORVANE_COUNTED (lockCount, int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
QUORVANE_COUNTED (lockCount, int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
QUORVANE_COUNTED (lockCount, int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
QUORVANE_COUNTED (lockCount, int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))

QUORVANE_COUNTED (systemCallCount, ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
QUORVANE_COUNTED (systemCallCount, ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))
QUORVANE_COUNTED (systemCallCount, ssize_t, writev, (int fd, const struct iovec* v, int n), (fd, v, n))
QUORVANE_COUNTED (systemCallCount, ssize_t, send, (int fd, const void* b, size_t n, int f), (fd, b, n, f))
QUORVANE_COUNTED (systemCallCount, ssize_t, sendto,
                  (int fd, const void* b, size_t n, int f, const struct sockaddr* a, socklen_t l), (fd, b, n, f, a, l))
QUORVANE_COUNTED (systemCallCount, ssize_t, sendmsg, (int fd, const struct msghdr* m, int f), (fd, m, f))
QUORVANE_COUNTED (systemCallCount, int, poll, (struct pollfd * f, nfds_t n, int t), (f, n, t))
QUORVANE_COUNTED (systemCallCount, int, select, (int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* t), (n, r, w, e, t))
QUORVANE_COUNTED (systemCallCount, int, nanosleep, (const struct timespec* a, struct timespec* b), (a, b))
QUORVANE_COUNTED (systemCallCount, int, usleep, (useconds_t u), (u))
QUORVANE_COUNTED (systemCallCount, int, sched_yield, (), ())
QUORVANE_COUNTED (systemCallCount, int, close, (int fd), (fd))
QUORVANE_COUNTED (systemCallCount, int, pthread_cond_signal, (pthread_cond_t * c), (c))
QUORVANE_COUNTED (systemCallCount, int, pthread_cond_broadcast, (pthread_cond_t * c), (c))
QUORVANE_COUNTED (systemCallCount, int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
QUORVANE_COUNTED (systemCallCount, int, pthread_cond_timedwait,
                  (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
QUORVANE_COUNTED (systemCallCount, int, sem_post, (sem_t * s), (s))
QUORVANE_COUNTED (systemCallCount, int, sem_wait, (sem_t * s), (s))

extern "C" int open (const char* path, int flags, ...)
{
    // Written out by hand, because the macro forwards a fixed argument list and open is variadic.
    note (systemCallCount, __builtin_return_address (0));
    va_list args;
    va_start (args, flags);
    const auto mode = (mode_t) va_arg (args, int);
    va_end (args);
    // The pointer type is variadic too, so that the call matches the C library's own declaration.
    static const auto real = next<int (*) (const char*, int, ...)> ("open");
    return real (path, flags, mode);
}
