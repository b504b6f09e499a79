/*
 * Keeps one process-wide pointer; each instance saves the previous registration and restores it
 * when destroyed, so nested registrations unwind in reverse.
 */
#include "VxRunningPluginHolder.h"

namespace
{
juce::StandalonePluginHolder* registered = nullptr;
}

juce::StandalonePluginHolder* VxRunningPluginHolder::get() noexcept
{
    return registered;
}

VxRunningPluginHolder::VxRunningPluginHolder (juce::StandalonePluginHolder& holder) noexcept : previous (registered)
{
    registered = &holder;
}

VxRunningPluginHolder::~VxRunningPluginHolder()
{
    registered = previous;
}
