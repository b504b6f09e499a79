#include "UnitBench.h"
#include "VxPluginAudioProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
// The chorus alone, default settings. Argument 0: mono in place; 1: stereo (left read, both written).
void chorusUnit (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VxPluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    auto& unit = processor.chorusUnit;
    std::vector<float> right (128);

    if (state.range (0) != 0)
        runUnitBenchmark (state, [&] (float* left, int n)
        {
            std::copy (left, left + n, right.data());
            unit.processStereo (left, right.data(), n);
        });
    else
        runUnitBenchmark (state, [&] (float* samples, int n) { unit.processChorusBlock (samples, n); });
}
} // namespace

BENCHMARK (chorusUnit)->Arg (0)->Arg (1);
