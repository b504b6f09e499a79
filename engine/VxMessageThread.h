#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/*  Whether the calling thread is the message thread, asked without a lock.

    Parameter callbacks and host program changes arrive on any thread, the audio thread included
    under some hosts, and each must decide whether it may touch the message thread's world at once
    or leave it a flag. The framework answers that question under a mutex; this answers it from one
    atomic value, the thread that last noted itself here. The processor's own timer notes the
    message thread on every tick, so the answer follows the framework's choice of thread within a
    tick. Until something has noted a thread, the framework is asked (under its lock), which only
    happens before the first processor of the program has ticked.
*/
class VxMessageThread
{
public:
    /** Message thread: this thread is the message thread. */
    static void noteCurrentThread() noexcept;

    /** Any thread: which thread is the message thread is not known here any more (the framework
        may have made another thread its message thread, and a thread's id may be reused once it
        has ended); the framework is asked until a thread is noted again. */
    static void forget() noexcept;

    /** Any thread; takes no lock once a thread has been noted. */
    static bool isCurrent() noexcept;

private:
    static std::atomic<juce::Thread::ThreadID> noted;
};
