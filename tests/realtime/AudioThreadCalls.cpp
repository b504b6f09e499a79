/*
 * Replaces the C library's allocator, lock, wait and write entry points for the whole program.
 * Each call made on a thread between AudioThreadCalls::start() and stop() is counted, and every
 * call is forwarded unchanged. Allocator calls go straight to glibc's internal names. The other
 * functions are looked up once with dlsym or dlvsym on RTLD_NEXT and cached. All counting state is
 * thread_local, so each thread counts only its own calls, and the first eight calls are kept with
 * their stacks for printKeptCalls().
 */
#include "AudioThreadCalls.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

// glibc's own allocator under its internal names: what the definitions below forward to. dlsym
// cannot be used for these, since it allocates.
extern "C" {
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
}

namespace
{
// Selects which field of Counts note() raises.
enum class Kind
{
    allocation,
    free,
    lock,
    wait,
    write
};

// Only the first eight noted calls keep a stack, each of at most 24 return addresses. Calls after
// the eighth are still counted.
constexpr int maxKeptCalls = 8;
constexpr int maxKeptFrames = 24;

struct KeptCall
{
    const char* name;
    int numFrames;
    void* frames[maxKeptFrames];
};

// Constant-initialised, so that reaching them never allocates, even from inside malloc.
thread_local bool counting = false;
// Set while note() runs, so an allocation or lock that backtrace makes inside note() returns early
// instead of counting itself or recursing without end.
thread_local bool noting = false;
thread_local AudioThreadCalls::Counts counts;
thread_local KeptCall keptCalls[maxKeptCalls];
thread_local int numKeptCalls = 0;

// Does nothing unless this thread is counting and not already inside note(). Otherwise it raises
// the count for the kind and, while room is left, keeps the name and stack. Only the name pointer
// is kept, so callers pass string literals.
void note (Kind kind, const char* name) noexcept
{
    if (! counting || noting)
        return;

    // Taking the stack may itself allocate or lock; none of that is the caller's.
    noting = true;
    switch (kind)
    {
        case Kind::allocation: ++counts.allocations; break;
        case Kind::free: ++counts.frees; break;
        case Kind::lock: ++counts.locks; break;
        case Kind::wait: ++counts.waits; break;
        case Kind::write: ++counts.writes; break;
    }
    // Once numKeptCalls reaches 8, later calls raise the counts but keep no stack. printKeptCalls
    // therefore shows the earliest eight calls of a run.
    if (numKeptCalls < maxKeptCalls)
    {
        auto& call = keptCalls[numKeptCalls++];
        call.name = name;
        call.numFrames = backtrace (call.frames, maxKeptFrames);
    }
    noting = false;
}

// The first backtrace loads the unwinder; that happens here, before anything is counted.
const int unwinderLoaded = []
{
    void* frames[2];
    return backtrace (frames, 2);
}();

// Finds the next definition of name after this program in symbol search order, the given version
// when one is named. If no definition is found, it writes a fixed message and exits with status
// 127, since there is nothing to forward to.
template <typename Function>
Function next (const char* name, const char* version = nullptr) noexcept
{
    void* symbol = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : dlsym (RTLD_NEXT, name);
    if (symbol == nullptr)
    {
        // Nothing to forward to: the program cannot go on honestly.
        static const char message[] = "AudioThreadCalls: a C library function could not be found\n";
        (void) !::syscall (1, 2, message, sizeof (message) - 1);
        _exit (127);
    }
    return reinterpret_cast<Function> (symbol);
}

// Declares a function-local static, real, whose type is taken from the global declaration of name.
// The lookup runs on the first call only, and every later call goes straight through the cached
// pointer.
#define TOLVEN_FORWARD(name, ...) static const auto real = next<decltype (&::name)> (#name __VA_OPT__(,) __VA_ARGS__)

// Zero is rejected. For example, 64 & 63 is 0, giving true, while 48 & 47 is 32, giving false.
bool isPowerOfTwo (size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }
} // namespace

//==============================================================================
AudioThreadCalls::Counts& AudioThreadCalls::Counts::operator+= (const Counts& other) noexcept
{
    allocations += other.allocations;
    frees += other.frees;
    locks += other.locks;
    waits += other.waits;
    writes += other.writes;
    return *this;
}

std::string AudioThreadCalls::Counts::describe() const
{
    return "allocations " + std::to_string (allocations) + ", frees " + std::to_string (frees) + ", locks "
           + std::to_string (locks) + ", waits " + std::to_string (waits) + ", writes " + std::to_string (writes);
}

// Clears this thread's counts and kept calls before counting is switched on, so stacks from an
// earlier run are dropped.
void AudioThreadCalls::start() noexcept
{
    counts = {};
    numKeptCalls = 0;
    counting = true;
}

// Returns a copy of the counts. The kept calls stay in place for printKeptCalls until the next
// start().
AudioThreadCalls::Counts AudioThreadCalls::stop() noexcept
{
    counting = false;
    return counts;
}

// Leaves the counts and kept calls untouched, so resume() carries on the same tally.
void AudioThreadCalls::pause() noexcept { counting = false; }
void AudioThreadCalls::resume() noexcept { counting = true; }

// The stream is flushed before each stack so that the name line comes ahead of the frames.
// backtrace_symbols_fd writes to descriptor 2 directly rather than through stdio.
void AudioThreadCalls::printKeptCalls() noexcept
{
    for (int i = 0; i < numKeptCalls; ++i)
    {
        std::fprintf (stderr, "--- %s\n", keptCalls[i].name);
        std::fflush (stderr);
        backtrace_symbols_fd (keptCalls[i].frames, keptCalls[i].numFrames, 2);
    }
}

//==============================================================================
// The C library's entry points. Each one notes the call and forwards it unchanged. The program is
// built with hidden symbols; these must be seen by the shared libraries.
#define TOLVEN_COUNTED __attribute__ ((visibility ("default")))

extern "C" {

TOLVEN_COUNTED void* malloc (size_t size)
{
    note (Kind::allocation, "malloc");
    return __libc_malloc (size);
}

TOLVEN_COUNTED void* calloc (size_t count, size_t size)
{
    note (Kind::allocation, "calloc");
    return __libc_calloc (count, size);
}

TOLVEN_COUNTED void* realloc (void* p, size_t size)
{
    note (Kind::allocation, "realloc");
    return __libc_realloc (p, size);
}

// Freeing null is not counted as a free, but it is still forwarded.
TOLVEN_COUNTED void free (void* p)
{
    if (p != nullptr)
        note (Kind::free, "free");
    __libc_free (p);
}

TOLVEN_COUNTED void* memalign (size_t alignment, size_t size)
{
    note (Kind::allocation, "memalign");
    return __libc_memalign (alignment, size);
}

// The call is counted even when the alignment is rejected. For example, an alignment of 48 returns
// null with errno set to EINVAL.
TOLVEN_COUNTED void* aligned_alloc (size_t alignment, size_t size)
{
    note (Kind::allocation, "aligned_alloc");
    if (! isPowerOfTwo (alignment))
    {
        errno = EINVAL;
        return nullptr;
    }
    return __libc_memalign (alignment, size);
}

// The alignment must also be a multiple of the pointer size, so on a 64-bit target 4 is rejected
// although it is a power of two. Errors are returned rather than set in errno, and *result is left
// as it was on failure.
TOLVEN_COUNTED int posix_memalign (void** result, size_t alignment, size_t size)
{
    note (Kind::allocation, "posix_memalign");
    if (! isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

TOLVEN_COUNTED void* valloc (size_t size)
{
    note (Kind::allocation, "valloc");
    return __libc_memalign ((size_t) sysconf (_SC_PAGESIZE), size);
}

// Rounds the size up to whole pages. With 4096-byte pages, 5000 becomes (5000 + 4095) / 4096 *
// 4096 = 8192, and 0 stays 0.
TOLVEN_COUNTED void* pvalloc (size_t size)
{
    note (Kind::allocation, "pvalloc");
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    return __libc_memalign (page, (size + page - 1) / page * page);
}

// Every lock-taking function below follows the same pattern. The real function is looked up on
// first use, the call is noted while this thread counts, and the call is then forwarded with its
// arguments unchanged.
TOLVEN_COUNTED int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    TOLVEN_FORWARD (pthread_mutex_lock);
    note (Kind::lock, "pthread_mutex_lock");
    return real (mutex);
}

TOLVEN_COUNTED int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    TOLVEN_FORWARD (pthread_mutex_trylock);
    note (Kind::lock, "pthread_mutex_trylock");
    return real (mutex);
}

TOLVEN_COUNTED int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* until)
{
    TOLVEN_FORWARD (pthread_mutex_timedlock);
    note (Kind::lock, "pthread_mutex_timedlock");
    return real (mutex, until);
}

TOLVEN_COUNTED int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    TOLVEN_FORWARD (pthread_rwlock_rdlock);
    note (Kind::lock, "pthread_rwlock_rdlock");
    return real (lock);
}

TOLVEN_COUNTED int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    TOLVEN_FORWARD (pthread_rwlock_wrlock);
    note (Kind::lock, "pthread_rwlock_wrlock");
    return real (lock);
}

TOLVEN_COUNTED int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock)
{
    TOLVEN_FORWARD (pthread_rwlock_tryrdlock);
    note (Kind::lock, "pthread_rwlock_tryrdlock");
    return real (lock);
}

TOLVEN_COUNTED int pthread_rwlock_trywrlock (pthread_rwlock_t* lock)
{
    TOLVEN_FORWARD (pthread_rwlock_trywrlock);
    note (Kind::lock, "pthread_rwlock_trywrlock");
    return real (lock);
}

// The condition-variable functions exist in two versions; a plain lookup finds the old one.
TOLVEN_COUNTED int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    TOLVEN_FORWARD (pthread_cond_wait, "GLIBC_2.3.2");
    note (Kind::wait, "pthread_cond_wait");
    return real (condition, mutex);
}

TOLVEN_COUNTED int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
{
    TOLVEN_FORWARD (pthread_cond_timedwait, "GLIBC_2.3.2");
    note (Kind::wait, "pthread_cond_timedwait");
    return real (condition, mutex, until);
}

// Semaphore waits and the sleeps below are counted as waits whatever their timeout, a zero
// duration included.
TOLVEN_COUNTED int sem_wait (sem_t* semaphore)
{
    TOLVEN_FORWARD (sem_wait);
    note (Kind::wait, "sem_wait");
    return real (semaphore);
}

TOLVEN_COUNTED int sem_timedwait (sem_t* semaphore, const struct timespec* until)
{
    TOLVEN_FORWARD (sem_timedwait);
    note (Kind::wait, "sem_timedwait");
    return real (semaphore, until);
}

TOLVEN_COUNTED int nanosleep (const struct timespec* duration, struct timespec* left)
{
    TOLVEN_FORWARD (nanosleep);
    note (Kind::wait, "nanosleep");
    return real (duration, left);
}

TOLVEN_COUNTED int clock_nanosleep (clockid_t clock, int flags, const struct timespec* until, struct timespec* left)
{
    TOLVEN_FORWARD (clock_nanosleep);
    note (Kind::wait, "clock_nanosleep");
    return real (clock, flags, until, left);
}

TOLVEN_COUNTED int usleep (useconds_t microseconds)
{
    TOLVEN_FORWARD (usleep);
    note (Kind::wait, "usleep");
    return real (microseconds);
}

// Writes are counted for any file descriptor, so output that a test makes while counting is
// counted too.
TOLVEN_COUNTED ssize_t write (int fd, const void* bytes, size_t size)
{
    TOLVEN_FORWARD (write);
    note (Kind::write, "write");
    return real (fd, bytes, size);
}

TOLVEN_COUNTED ssize_t writev (int fd, const struct iovec* parts, int numParts)
{
    TOLVEN_FORWARD (writev);
    note (Kind::write, "writev");
    return real (fd, parts, numParts);
}

TOLVEN_COUNTED ssize_t send (int socket, const void* bytes, size_t size, int flags)
{
    TOLVEN_FORWARD (send);
    note (Kind::write, "send");
    return real (socket, bytes, size, flags);
}

TOLVEN_COUNTED ssize_t sendto (int socket, const void* bytes, size_t size, int flags, const struct sockaddr* to, socklen_t toSize)
{
    TOLVEN_FORWARD (sendto);
    note (Kind::write, "sendto");
    return real (socket, bytes, size, flags, to, toSize);
}

// sendmsg is counted once per call, however many buffers the message carries.
TOLVEN_COUNTED ssize_t sendmsg (int socket, const struct msghdr* message, int flags)
{
    TOLVEN_FORWARD (sendmsg);
    note (Kind::write, "sendmsg");
    return real (socket, message, flags);
}

} // extern "C"
