#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/*  The processor's pick-up of work that other threads leave for the message thread.

    The audio thread, and hosts' threads that automate parameters or change programs, only store
    atomic flags. Posting to the message thread instead would take the framework's message-queue
    lock, allocate in nearly every post and write to a socket, all on the audio thread. This timer
    runs every few milliseconds for as long as the processor exists, notes which thread is the
    message thread, and calls the handler that takes the flags up.
*/
class VxHandOverTimer : private juce::Timer
{
public:
    /** Short enough that a MIDI program change acts within a few tens of milliseconds. */
    static constexpr int intervalMs = 5;

    explicit VxHandOverTimer (std::function<void()> handlerToCall);
    ~VxHandOverTimer() override;

    /** Any thread. */
    void start();
    /** Message thread, or a thread that holds it; the handler is not called after this returns. */
    void stop();

private:
    void timerCallback() override;

    std::function<void()> handler;

    JUCE_DECLARE_NON_COPYABLE (VxHandOverTimer)
};
