#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport
{
// Call first for every input. The framework's string pool collects its garbage on a wall-clock
// timer, so what an input covers, and with it every input mutated after it, would depend on how
// fast the machine runs. Collecting before each input (which also restarts that timer) makes a
// run from a fixed seed the same everywhere.
inline void startInput()
{
    juce::StringPool::getGlobalPool().garbageCollect();
}

[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
} // namespace fuzzsupport
