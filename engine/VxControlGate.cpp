#include "VxControlGate.h"

#include <juce_events/juce_events.h>

void VxControlGate::shut()
{
    open.store (false, std::memory_order_seq_cst);

    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->isThisTheMessageThread())
        return;

    // The message thread grants the lock only between two messages: work that found the gate open
    // has returned by then, and anything it dispatches later finds the gate shut.
    const juce::MessageManagerLock betweenMessages;
}
