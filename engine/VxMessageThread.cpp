/*
 * Keeps the last noted message-thread id in one atomic value and compares the caller's id with it,
 * asking the framework only while none is noted.
 */
#include "VxMessageThread.h"

#include <juce_events/juce_events.h>

std::atomic<juce::Thread::ThreadID> VxMessageThread::noted { nullptr };

void VxMessageThread::noteCurrentThread() noexcept
{
    noted.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
}

void VxMessageThread::forget() noexcept { noted.store (nullptr, std::memory_order_release); }

bool VxMessageThread::isCurrent() noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    // A noted id decides on its own, even after the framework moves its message thread; only
    // forget() brings the framework's check back.
    if (const auto known = noted.load (std::memory_order_acquire); known != nullptr)
        return known == self;

    if (! juce::MessageManager::existsAndIsCurrentThread())
        return false;

    noteCurrentThread();
    return true;
}
