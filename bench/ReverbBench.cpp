/*
 * Times the reverb unit of a prepared plug-in processor on the shared blocks, copying the left
 * samples to the right before each call.
 */
#include "UnitBench.h"
#include "VxPluginAudioProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
// The value is given in the parameter's own range and mapped to normalised form; the id must
// exist.
void setParameter (VxPluginAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// The reverb alone on the signal copied to both sides.
void reverbUnit (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VxPluginAudioProcessor processor;
    setParameter (processor, "reverbLevel", 0.5f);
    processor.prepareToPlay (48000.0, 128);
    auto& unit = processor.reverbUnit;
    std::vector<float> right (128);

    runUnitBenchmark (state, [&] (float* left, int n)
    {
        std::copy (left, left + n, right.data());
        unit.process (left, right.data(), n, true);
    });
}
} // namespace

BENCHMARK (reverbUnit);
