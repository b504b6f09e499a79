#include "PluckedStrings.h"
#include "VxPluginAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// The tuner as it runs while its page is shown: filter cascade on every block, one analysis per
// frame. Muting is off so the block stays audible (it costs one clear either way).
void tuner (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    juce::ScopedJuceInitialiser_GUI juce;

    VxPluginAudioProcessor processor;
    auto& unit = processor.tunerUnit;
    unit.prepare (rate, block, 0.0f, 0.0f);

    const auto input = makePluckedStrings (rate, 30.0);
    juce::AudioBuffer<float> buffer (2, block);
    size_t position = 0;
    long long samples = 0;
    for (auto _ : state)
    {
        if (position + (size_t) block > input.size())
            position = 0;
        buffer.copyFrom (0, 0, input.data() + position, block);
        position += (size_t) block;
        unit.process (buffer);
        samples += block;
        benchmark::DoNotOptimize (unit.detectedFrequency.load (std::memory_order_relaxed));
    }

    state.counters["ns_per_sample"] = benchmark::Counter ((double) samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                          benchmark::Counter::OneK::kIs1000);
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
    state.counters["filter_sections"] = (double) unit.antiAliasFilter.size();
}
} // namespace

BENCHMARK (tuner)->Args ({ 48000, 128 })->Iterations (48000 * 20 / 128)->Unit (benchmark::kMicrosecond);
BENCHMARK (tuner)->Args ({ 96000, 128 })->Iterations (96000 * 20 / 128)->Unit (benchmark::kMicrosecond);
