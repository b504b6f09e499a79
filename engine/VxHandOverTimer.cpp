#include "VxHandOverTimer.h"

#include "VxMessageThread.h"

VxHandOverTimer::VxHandOverTimer (std::function<void()> handlerToCall) : handler (std::move (handlerToCall)) {}

VxHandOverTimer::~VxHandOverTimer() { stopTimer(); }

void VxHandOverTimer::start()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        VxMessageThread::noteCurrentThread();
    startTimer (intervalMs);
}

void VxHandOverTimer::stop() { stopTimer(); }

void VxHandOverTimer::timerCallback()
{
    VxMessageThread::noteCurrentThread();
    if (handler)
        handler();
}
