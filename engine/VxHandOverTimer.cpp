#include "VxHandOverTimer.h"

#include "VxMessageThread.h"

VxHandOverTimer::VxHandOverTimer (std::function<void()> handlerToCall) : handler (std::move (handlerToCall)) {}

VxHandOverTimer::~VxHandOverTimer() { stopTimer(); }

void VxHandOverTimer::start()
{
    // A plug-in's framework, and with it the message thread, may have been shut down and started
    // again since the last processor noted its thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        VxMessageThread::noteCurrentThread();
    else
        VxMessageThread::forget();
    startTimer (intervalMs);
}

void VxHandOverTimer::stop() { stopTimer(); }

void VxHandOverTimer::timerCallback()
{
    VxMessageThread::noteCurrentThread();
    if (handler)
        handler();
}
