#pragma once

#include "VxMessageThread.h"

#include <juce_events/juce_events.h>

#include <atomic>

/*  Starting or stopping a unit's timer from a parameter callback.

    The framework's timers take a lock and wake the timer thread; a parameter callback may run on
    the audio thread or a host's automation thread, where neither is allowed. On the message thread
    the timer is started or stopped at once; on any other thread the latest request is kept and the
    processor's message-thread tick carries it out.
*/
class VxTimerRequest
{
public:
    void start (juce::Timer& timer, int intervalMs)
    {
        if (! VxMessageThread::isCurrent())
        {
            pending.store (intervalMs, std::memory_order_release);
            return;
        }
        pending.store (none, std::memory_order_relaxed);
        timer.startTimer (intervalMs);
    }

    void stop (juce::Timer& timer)
    {
        if (! VxMessageThread::isCurrent())
        {
            pending.store (stopping, std::memory_order_release);
            return;
        }
        pending.store (none, std::memory_order_relaxed);
        timer.stopTimer();
    }

    /** Message thread: carries out the request left by another thread, if any. */
    void carryOut (juce::Timer& timer)
    {
        const int request = pending.exchange (none, std::memory_order_acq_rel);
        if (request == stopping)
            timer.stopTimer();
        else if (request > 0)
            timer.startTimer (request);
    }

private:
    static constexpr int none = 0;
    static constexpr int stopping = -1;
    std::atomic<int> pending { none };
};
