#pragma once

#include <string>

/*  Counts what a thread does that an audio thread must not: calls into the C allocator, mutex
    locks, waits and writes. The test program defines the C library's own entry points (malloc,
    pthread_mutex_lock, write, ...) and forwards them, so calls from shared libraries that the
    processor uses (libfftw3f, libstdc++, the C library itself) are seen as well as our own.

    Only the calling thread is counted, and only between start() and stop(). The first few calls
    seen are kept with their stacks, so that a failing test can say who made them.

    This replaces the C allocator of the whole program: it is linked only into a test program of
    its own and never into a sanitizer build, whose runtime replaces the allocator itself.
*/
class AudioThreadCalls
{
public:
    struct Counts
    {
        long allocations = 0; // malloc, calloc, realloc, memalign, posix_memalign, aligned_alloc, valloc
        long frees = 0;
        long locks = 0; // pthread mutex and read-write locks, try-locks included
        long waits = 0; // condition variables, semaphores, sleeps
        long writes = 0; // write, writev, send, sendto, sendmsg

        long total() const noexcept { return allocations + frees + locks + waits + writes; }
        Counts& operator+= (const Counts& other) noexcept;
        std::string describe() const;
    };

    /** Starts counting on this thread, from zero. */
    static void start() noexcept;
    /** Stops counting on this thread and returns what was seen since start(). */
    static Counts stop() noexcept;
    /** Pauses and resumes counting without losing what was seen, for steps that a test takes
        between the calls it measures. */
    static void pause() noexcept;
    static void resume() noexcept;

    /** Writes the kept calls of the last counting with their stacks to standard error. */
    static void printKeptCalls() noexcept;
};
