#include "PluckedStrings.h"
#include "VxPluginAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// The chorus alone at 48 kHz in 128-sample blocks on a plucked-string signal, default settings.
// Argument 0: mono in place; 1: stereo (left read, both written).
void chorusUnit (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VxPluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    auto& unit = processor.chorusUnit;
    const bool stereo = state.range (0) != 0;

    const auto input = makePluckedStrings (48000.0, 10.0);
    std::vector<float> left (128), right (128);
    size_t position = 0;
    long long samples = 0;
    for (auto _ : state)
    {
        if (position + 128 > input.size())
            position = 0;
        std::copy (input.begin() + (long) position, input.begin() + (long) position + 128, left.begin());
        std::copy (left.begin(), left.end(), right.begin());
        position += 128;
        if (stereo)
            unit.processStereo (left.data(), right.data(), 128);
        else
            unit.processChorusBlock (left.data(), 128);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        samples += 128;
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter ((double) samples / 48000.0, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (chorusUnit)->Arg (0)->Arg (1)->Iterations (48000 * 30 / 128);
