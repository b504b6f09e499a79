#pragma once

#include "PluckedStrings.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Runs `process` over plucked-string blocks of 128 samples at 48 kHz and reports the cost per
// sample ("time_per_sample") and the audio seconds handled per CPU second.
template <typename Process>
void runUnitBenchmark (benchmark::State& state, Process&& process)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    static const std::vector<float> input = makePluckedStrings (rate, 10.0);

    const juce::ScopedNoDenormals noDenormals;
    // Processed in place; the input is restored only when it wraps, outside the timing.
    std::vector<float> signal = input;
    size_t position = 0;
    long long samples = 0;
    for (auto _ : state)
    {
        if (position + block > signal.size())
        {
            state.PauseTiming();
            signal = input;
            position = 0;
            state.ResumeTiming();
        }
        process (signal.data() + position, block);
        benchmark::DoNotOptimize (signal.data());
        benchmark::ClobberMemory();
        position += block;
        samples += block;
    }

    // Shown with an SI prefix: "12.3n" is 12.3 ns per sample.
    state.counters["time_per_sample"] = benchmark::Counter ((double) samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}
