/*
 * Times the dynamic-control unit's analyse step alone, fed blocks read straight from a
 * plucked-string signal, at 48 kHz and at 384 kHz.
 */
#include "PluckedStrings.h"
#include "VxPluginAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// The detector: four biquad steps, three square roots and three ring updates per sample.
void dynamicControl (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    juce::ScopedJuceInitialiser_GUI juce;

    VxPluginAudioProcessor processor;
    auto& unit = processor.dynamicControlUnit;
    unit.prepare (rate);

    const auto input = makePluckedStrings (rate, 30.0);
    size_t position = 0;
    long long samples = 0;
    for (auto _ : state)
    {
        if (position + (size_t) block > input.size())
            position = 0;
        // The input is a const vector read in place, so no copy is made per block; 1.0f is passed
        // for every block.
        unit.analyse (input.data() + position, block, 1.0f);
        position += (size_t) block;
        samples += block;
        // Reading leadAmount after each block keeps the analysis from being optimised away.
        benchmark::DoNotOptimize (unit.leadAmount.load (std::memory_order_relaxed));
    }

    // kIs1000 selects decimal SI prefixes, so the inverted rate reads as seconds per sample, for
    // example 12.3n for 12.3 ns.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                          benchmark::Counter::OneK::kIs1000);
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (dynamicControl)->Args ({ 48000, 128 })->Iterations (48000 * 20 / 128)->Unit (benchmark::kMicrosecond);
// 384000 × 5 / 128 gives 15,000 timed blocks, against 7,500 for twenty seconds at 48 kHz.
BENCHMARK (dynamicControl)->Args ({ 384000, 128 })->Iterations (384000 * 5 / 128)->Unit (benchmark::kMicrosecond);
