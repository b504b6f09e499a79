#include "UnitBench.h"
#include "VxPluginAudioProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
void setParameter (VxPluginAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// The delay alone on the signal copied to both sides.
// Argument 0: digital, 1: analog (second modulated read and the filters into the lines).
void delayUnit (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VxPluginAudioProcessor processor;
    setParameter (processor, "isDelayDigitalAnalog", (float) state.range (0));
    setParameter (processor, "delayLevel", 0.8f);
    setParameter (processor, "delayFeedback", 0.8f);
    processor.prepareToPlay (48000.0, 128);
    auto& unit = processor.delayUnit;
    std::vector<float> right (128);

    runUnitBenchmark (state, [&] (float* left, int n)
    {
        std::copy (left, left + n, right.data());
        unit.process (left, right.data(), n, true);
    });
}
} // namespace

BENCHMARK (delayUnit)->Arg (0)->Arg (1);
