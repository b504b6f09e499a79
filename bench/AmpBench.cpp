// The amplifier's three costs apart: one channel model per kernel, the tone stack, the cabinet;
// and together, as a preset plays them.
// 48 kHz, 128-sample blocks, plucked-string input; the counter ns_per_sample is the figure to quote.
#include "BinaryData.h"
#include "PluckedStrings.h"
#include "VxAmp.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <random>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

const std::vector<float>& input()
{
    static const auto signal = makePluckedStrings (rate, 20.0);
    return signal;
}

// Random weights of the real network's size; the cost does not depend on their values.
void fillRandomWeights (LstmChannelModel& model)
{
    std::mt19937 generator (11);
    std::uniform_real_distribution<float> weight (-0.5f, 0.5f);
    for (auto& column : model.gateWeights)
        for (auto& w : column)
            w = weight (generator);
    for (auto& w : model.outputWeights)
        w = weight (generator);
    model.outputBias = 0.01f;
}

template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    std::vector<float> buffer ((size_t) block);
    size_t position = 0;
    long long samples = 0;
    double fastestBlock = 1.0;
    const auto& signal = input();
    for (auto _ : state)
    {
        if (position + (size_t) block > signal.size())
            position = 0;
        std::copy (signal.begin() + (long) position, signal.begin() + (long) position + block, buffer.begin());
        position += (size_t) block;
        const auto t0 = std::chrono::steady_clock::now();
        process (buffer.data(), block);
        const auto t1 = std::chrono::steady_clock::now();
        fastestBlock = std::min (fastestBlock, std::chrono::duration<double> (t1 - t0).count());
        benchmark::DoNotOptimize (buffer.data());
        samples += block;
    }
    // Mean CPU time per sample, and the fastest block: on a busy machine the second is the better
    // estimate of what the code itself costs.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["best_block_ns_per_sample"] = fastestBlock * 1e9 / block;
    state.counters["x_realtime"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}

void channelModel (benchmark::State& state)
{
    const auto kernel = state.range (0) == 0 ? LstmChannelModel::Kernel::fourLane : LstmChannelModel::Kernel::wide;
    if (kernel == LstmChannelModel::Kernel::wide && ! LstmChannelModel::wideKernelAvailable())
    {
        state.SkipWithError ("no AVX2/FMA on this CPU");
        return;
    }
    state.SetLabel (kernel == LstmChannelModel::Kernel::wide ? "avx2-fma" : "sse-four-lane");

    auto model = std::make_unique<LstmChannelModel>();
    fillRandomWeights (*model);
    model->setKernel (kernel);
    model->prepareChannelModel (rate);
    model->setConditioningTarget (0.5f);
    model->resetForPlayback();
    model->startupFadeActive = false;

    const juce::ScopedNoDenormals noDenormals;
    runBlocks (state, [&] (float* samples, int n) { model->processChannelModel (samples, n); });
}

void toneStack (benchmark::State& state)
{
    VxAmp amp;
    amp.parameterChanged ("bass_1", 4.0f);
    amp.parameterChanged ("middle_1", -3.0f);
    amp.parameterChanged ("treble_1", 2.0f);
    amp.parameterChanged ("volume_1", 1.0f);
    amp.prepare (rate);
    amp.reset();

    const juce::ScopedNoDenormals noDenormals;
    runBlocks (state, [&] (float* samples, int n)
    {
        amp.processBassAndMiddle (samples, n, 0);
        amp.processTrebleAndVolume (samples, n, 0);
    });
}

// Waits for the background loader to install the response and for the cross-fade to end.
void settle (juce::dsp::Convolution& convolution)
{
    std::vector<float> warm ((size_t) block);
    for (int i = 0; i < 200; ++i)
    {
        float* channels[] = { warm.data() };
        juce::dsp::AudioBlock<float> audio (channels, 1, (size_t) block);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

void cabinet (benchmark::State& state)
{
    const int length = (int) state.range (0);
    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 512 } };
    convolution.prepare ({ rate, (juce::uint32) block, 1 });

    juce::AudioBuffer<float> response (1, length);
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < length; ++i)
        response.setSample (0, i, noise (generator) * std::exp (-6.0f * (float) i / (float) length));
    convolution.loadImpulseResponse (std::move (response), rate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);

    // The response is installed by the background loader and cross-faded in over 50 ms.
    settle (convolution);

    const juce::ScopedNoDenormals noDenormals;
    runBlocks (state, [&] (float* samples, int n)
    {
        float* channels[] = { samples };
        juce::dsp::AudioBlock<float> audio (channels, 1, (size_t) n);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
    });
}
// The amplifier as a preset plays it: channel 2's built-in model with its tone stack, then the
// built-in cabinet response (KRL_AmericanModern, 9,600 samples) and the cabinet gain; the figure
// to set against a peer's whole amplifier.
void ampAndCabinet (benchmark::State& state)
{
    VxAmp amp;
    amp.channel2Model.loadChannelModel (BinaryData::TOLVEN_CH_2_json, (size_t) BinaryData::TOLVEN_CH_2_jsonSize);
    amp.parameterChanged ("ch1orCh2", 1.0f);
    amp.parameterChanged ("gain_2", 0.75f);
    amp.parameterChanged ("middle_2", 4.0f);
    amp.prepare (rate);
    amp.reset();
    amp.channel2Model.startupFadeActive = false;

    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 512 } };
    convolution.prepare ({ rate, (juce::uint32) block, 1 });
    convolution.loadImpulseResponse (BinaryData::KRL_AmericanModern_wav, (size_t) BinaryData::KRL_AmericanModern_wavSize,
                                     juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::no, 0,
                                     juce::dsp::Convolution::Normalise::yes);
    settle (convolution);

    const juce::ScopedNoDenormals noDenormals;
    runBlocks (state, [&] (float* samples, int n)
    {
        amp.process (samples, n);
        float* channels[] = { samples };
        juce::dsp::AudioBlock<float> audio (channels, 1, (size_t) n);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        juce::FloatVectorOperations::multiply (samples, 2.8f, n);
    });
}
} // namespace

BENCHMARK (channelModel)->Arg (0)->Arg (1)->MinTime (2.0);
BENCHMARK (toneStack)->MinTime (1.0);
BENCHMARK (cabinet)->Arg (2048)->Arg (8192)->Arg (9600)->Arg (24000)->MinTime (1.0);
BENCHMARK (ampAndCabinet)->MinTime (2.0);
