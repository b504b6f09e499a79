// The framework's FFT as the cabinet and the tuner use it, on FFTW where it opens and on the
// framework's own code otherwise (CTest runs this file a second time with TOLVEN_FFT=builtin).
#include "VxFftwEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
bool builtinRequested()
{
    const char* choice = std::getenv ("TOLVEN_FFT");
    return choice != nullptr && std::strcmp (choice, "builtin") == 0;
}

std::vector<std::complex<double>> directTransform (const std::vector<std::complex<double>>& x, bool inverse)
{
    const auto n = x.size();
    std::vector<std::complex<double>> out (n);
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t k = 0; k < n; ++k)
        for (size_t t = 0; t < n; ++t)
            out[k] += x[t] * std::polar (1.0, sign * 2.0 * M_PI * (double) ((k * t) % n) / (double) n);
    if (inverse)
        for (auto& v : out)
            v /= (double) n;
    return out;
}

std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = value (generator);
    return x;
}
} // namespace

TEST (FftEngine, RunsOnFftwUnlessTheFrameworksOwnIsAskedFor)
{
    // FFTW comes with the project's dependencies, so a machine that built this has it.
    EXPECT_EQ (VxFftwEngine::isActive(), ! builtinRequested());
}

// Every entry point against a direct transform, on aligned data and on data one float off
// (the engine picks a different plan for each).
TEST (FftEngine, TransformsMatchADirectTransformAlignedOrNot)
{
    for (int order : { 1, 2, 5, 9, 10, 12 })
    {
        const int n = 1 << order;
        const juce::dsp::FFT fft (order);
        const auto input = noise ((size_t) n, (unsigned) order);
        std::vector<std::complex<double>> reference (input.begin(), input.end());
        const auto spectrum = directTransform (reference, false);
        const double tolerance = 1e-5 * n;

        for (int offset : { 0, 1 })
        {
            SCOPED_TRACE ("order " + std::to_string (order) + ", offset " + std::to_string (offset));
            juce::HeapBlock<float> storage ((size_t) (2 * n + 8), true);
            float* data = storage.get() + 4 + offset;

            std::copy (input.begin(), input.end(), data);
            fft.performRealOnlyForwardTransform (data);
            for (int k = 0; k < n; ++k)
            {
                ASSERT_NEAR (data[2 * k], spectrum[(size_t) k].real(), tolerance) << "bin " << k;
                ASSERT_NEAR (data[2 * k + 1], spectrum[(size_t) k].imag(), tolerance) << "bin " << k;
            }

            // Only the non-negative half asked for, then back: the input again.
            std::fill (data, data + 2 * n, 0.0f);
            std::copy (input.begin(), input.end(), data);
            fft.performRealOnlyForwardTransform (data, true);
            fft.performRealOnlyInverseTransform (data);
            for (int t = 0; t < n; ++t)
                ASSERT_NEAR (data[t], input[(size_t) t], 1e-5) << "sample " << t;

            std::vector<juce::dsp::Complex<float>> in ((size_t) n + 1), out ((size_t) n + 1);
            for (int t = 0; t < n; ++t)
                in[(size_t) (t + offset)] = { input[(size_t) t], input[(size_t) (n - 1 - t)] };
            std::vector<std::complex<double>> complexInput;
            for (int t = 0; t < n; ++t)
                complexInput.emplace_back (in[(size_t) (t + offset)]);
            for (bool inverse : { false, true })
            {
                const auto expected = directTransform (complexInput, inverse);
                fft.perform (in.data() + offset, out.data() + offset, inverse);
                for (int k = 0; k < n; ++k)
                {
                    ASSERT_NEAR (out[(size_t) (k + offset)].real(), expected[(size_t) k].real(), inverse ? 1e-5 : tolerance);
                    ASSERT_NEAR (out[(size_t) (k + offset)].imag(), expected[(size_t) k].imag(), inverse ? 1e-5 : tolerance);
                }
            }
        }
    }
}

// The real transforms work through scratch space of the transform object: callers of one object on
// several threads at once must still each get their own result, as on the framework's own FFT.
TEST (FftEngineThreading, OneTransformSharedByTwoThreadsGivesEachItsResult)
{
    constexpr int order = 10, n = 1 << order, rounds = 3000;
    const juce::dsp::FFT fft (order);

    auto roundTrips = [&] (unsigned seed, int& worst)
    {
        const auto input = noise ((size_t) n, seed);
        std::vector<float> data ((size_t) (2 * n));
        for (int round = 0; round < rounds; ++round)
        {
            std::copy (input.begin(), input.end(), data.begin());
            fft.performRealOnlyForwardTransform (data.data());
            fft.performRealOnlyInverseTransform (data.data());
            int wrong = 0;
            for (int t = 0; t < n; ++t)
                wrong += std::abs (data[(size_t) t] - input[(size_t) t]) > 1e-5f ? 1 : 0;
            worst = std::max (worst, wrong);
        }
    };

    int worstA = 0, worstB = 0;
    std::thread other ([&] { roundTrips (21, worstB); });
    roundTrips (22, worstA);
    other.join();

    EXPECT_EQ (worstA, 0);
    EXPECT_EQ (worstB, 0);
}

// The cabinet's form: a response as long as the built-in ones, partitioned with a 512-sample head
// and no latency, played in 128-sample blocks, against the convolution sum.
TEST (FftEngine, CabinetConvolutionEqualsTheConvolutionSum)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128, length = 9600, blocks = 120;

    auto response = noise (length, 7);
    for (int i = 0; i < length; ++i)
        response[(size_t) i] *= std::exp (-5.0f * (float) i / (float) length);

    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 512 } };
    convolution.prepare ({ rate, (juce::uint32) block, 1 });
    juce::AudioBuffer<float> responseBuffer (1, length);
    responseBuffer.copyFrom (0, 0, response.data(), length);
    convolution.loadImpulseResponse (std::move (responseBuffer), rate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    // The background loader installs the response and the convolution cross-fades to it over 50 ms:
    // run silence until it is in and the fade is over, then start from a clean state.
    juce::AudioBuffer<float> buffer (1, block);
    auto runSilence = [&]
    {
        buffer.clear();
        juce::dsp::AudioBlock<float> audio (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
    };
    for (int attempt = 0; attempt < 1000 && convolution.getCurrentIRSize() != length; ++attempt)
    {
        runSilence();
        juce::Thread::sleep (2);
    }
    ASSERT_EQ (convolution.getCurrentIRSize(), length);
    for (int i = 0; i < 40; ++i)
        runSilence();
    convolution.reset();

    const auto input = noise ((size_t) (block * blocks), 11);
    std::vector<float> output;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.copyFrom (0, 0, input.data() + b * block, block);
        juce::dsp::AudioBlock<float> audio (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    double worst = 0.0, peak = 0.0;
    for (size_t t = 0; t < output.size(); ++t)
    {
        double sum = 0.0;
        for (size_t k = 0; k < (size_t) length && k <= t; ++k)
            sum += (double) response[k] * (double) input[t - k];
        worst = std::max (worst, std::abs (sum - (double) output[t]));
        peak = std::max (peak, std::abs (sum));
    }
    EXPECT_LT (worst, 1e-5 * peak) << "peak " << peak;
}
