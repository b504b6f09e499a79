/*
 * Times the plug-in processor's whole processBlock with every unit switched on, over sixty seconds
 * of plucked-string audio, at three pairs of sample rate and block length. The switches are set
 * before prepareToPlay. Each block puts the signal in the left channel and silence in the right.
 * The run reports throughput, the slowest block seen and the real-time budget of one block, so
 * that the worst case can be read against the budget.
 */
#include "PluckedStrings.h"
#include "VxPluginAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>

namespace
{
// Every unit that exists is switched on, so the figure is the whole chain's cost.
void switchEverythingOn (VxPluginAudioProcessor& p)
{
    // Each id is looked up and skipped when it returns null. A normalised value of 1.0 is the top
    // of each switch's range.
    for (const char* id : { "isLowCutOn", "isHighCutOn", "isGateOn", "isCompOn", "isOverdriveOn", "isAmpOn",
                            "isCabOn", "isChorusOn", "isPhaserOn", "isDelayOn", "isReverbOn", "isDynControlOn" })
        if (auto* param = p.apvts.getParameter (id))
            param->setValueNotifyingHost (1.0f);
    // fxVisible goes through convertTo0to1, so the plain value 1 is mapped to its normalised form;
    // this id must exist, as its pointer is used unchecked.
    p.apvts.getParameter ("fxVisible")->setValueNotifyingHost (p.apvts.getParameter ("fxVisible")->convertTo0to1 (1.0f));
}

void chain (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    // The initialiser lives for the whole run, around the processor's construction and use.
    juce::ScopedJuceInitialiser_GUI juce;

    VxPluginAudioProcessor processor;
    switchEverythingOn (processor);
    processor.prepareToPlay (rate, block);

    // At 48 kHz this is 2,880,000 samples, exactly the 22,500 blocks of 128 that the first
    // registration asks for.
    const auto input = makePluckedStrings (rate, 60.0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    size_t position = 0;
    double worstBlockSeconds = 0.0;
    long long samples = 0;
    for (auto _ : state)
    {
        // Wraps to the start rather than read past the end; a partial last block is never played.
        if (position + (size_t) block > input.size())
            position = 0;
        buffer.copyFrom (0, 0, input.data() + position, block);
        buffer.clear (1, 0, block);
        position += (size_t) block;

        const auto t0 = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto t1 = std::chrono::steady_clock::now();
        // Only processBlock is inside the clock, so the copy and the clear never count toward the
        // worst block.
        worstBlockSeconds = std::max (worstBlockSeconds, std::chrono::duration<double> (t1 - t0).count());
        samples += block;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["audio_s_per_cpu_s"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
    state.counters["worst_block_us"] = worstBlockSeconds * 1e6;
    // The real-time budget of one block: 128 samples at 48 kHz give about 2,667 µs.
    state.counters["block_budget_us"] = block / rate * 1e6;
}
} // namespace

// 60 s of audio per run: enough blocks for a meaningful worst case.
BENCHMARK (chain)->Args ({ 48000, 128 })->Iterations (48000 * 60 / 128)->Unit (benchmark::kMicrosecond);
BENCHMARK (chain)->Args ({ 44100, 64 })->Iterations (44100 * 60 / 64)->Unit (benchmark::kMicrosecond);
BENCHMARK (chain)->Args ({ 96000, 128 })->Iterations (96000 * 60 / 128)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
