#include "../bench/PluckedStrings.h"
#include "RecordedOutput.h"
#include "ToneMeasurement.h"
#include "VxOverdrive_I.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tonemeasurement::pi;
using tonemeasurement::sineGainDb;

namespace
{
void setKnobs (VxOverdrive_I& od, float drive, float tone, float level)
{
    od.parameterChanged ("odDrive", drive);
    od.parameterChanged ("odTone", tone);
    od.parameterChanged ("odLevel", level);
}

// Energy outside the harmonics of `frequency` relative to the whole, in dB (Blackman-Harris window).
double aliasingDb (const std::vector<float>& signal, double rate, double frequency)
{
    constexpr int order = 15, size = 1 << order;
    std::vector<float> data (2 * size, 0.0f);
    const size_t offset = signal.size() - size;
    for (int i = 0; i < size; ++i)
    {
        const double t = 2.0 * pi * i / (size - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        data[(size_t) i] = (float) (w * signal[offset + (size_t) i]);
    }
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());

    double harmonic = 0.0, other = 0.0;
    const double binHz = rate / size;
    for (int k = 1; k < size / 2; ++k)
    {
        const double f = k * binHz;
        const double nearest = std::round (f / frequency) * frequency;
        const double e = (double) data[(size_t) k] * data[(size_t) k];
        if (std::abs (f - nearest) <= 6.0 * binHz || f < 30.0)
            harmonic += e;
        else
            other += e;
    }
    return 10.0 * std::log10 (other / (harmonic + other));
}
} // namespace

TEST (Overdrive, SmallSignalGainFollowsTheKnobs)
{
    const juce::ScopedNoDenormals noDenormals;
    struct Setting
    {
        float drive, tone, level;
        double expectedDb[5];
    };
    const double frequencies[] = { 100.0, 500.0, 1000.0, 3000.0, 10000.0 };
    const Setting settings[] = {
        { 0.5f, 0.5f, 0.5f, { 1.40, 12.43, 13.73, 9.29, -9.71 } },
        { 0.0f, 0.0f, 1.0f, { -4.19, 5.93, 5.82, -1.44, -20.32 } },
        { 1.0f, 1.0f, 0.0f, { 8.70, 19.80, 21.24, 17.24, -1.98 } },
    };

    VxOverdrive_I od;
    od.prepare (48000.0, 0.5f, 0.5f, 0.5f);
    for (const auto& s : settings)
    {
        setKnobs (od, s.drive, s.tone, s.level);
        for (int k = 0; k < 5; ++k)
        {
            SCOPED_TRACE (testing::Message() << s.drive << "/" << s.tone << "/" << s.level << " at " << frequencies[k] << " Hz");
            od.reset();
            const double gain = sineGainDb ([&od] (float* x, int n) { od.process (x, n); }, 48000.0, frequencies[k], 1e-5f);
            EXPECT_NEAR (gain, s.expectedDb[k], 0.1);
        }
    }
}

TEST (Overdrive, DiodePairClipsAsymmetrically)
{
    VxOverdrive_I od;
    EXPECT_NEAR (od.diodeA.omegaOffset, -17.438250, 1e-6);
    EXPECT_NEAR (od.diodeB.omegaOffset, -17.366277, 1e-6);
    EXPECT_NEAR (od.clipper (10.0), 0.8587, 5e-4);
    EXPECT_NEAR (od.clipper (-10.0), -0.7993, 5e-4);
    EXPECT_NEAR (od.clipper (0.0), 0.0, 1e-15);
    EXPECT_NEAR (od.clipper (1e-4), 1e-4, 1e-9); // linear for small signals

    // F is the antiderivative of f on both branches and continuous across 0 (the difference
    // quotient would otherwise spike where tiny signals cross zero).
    for (const double v : { -3.0, -0.3, -0.02, -1e-3, 1e-3, 0.02, 0.3, 3.0 })
    {
        const double h = 1e-6;
        const double slope = (od.antiderivative (v + h) - od.antiderivative (v - h)) / (2 * h);
        EXPECT_NEAR (slope, od.clipper (v), 1e-3) << v; // the omega approximation is not exact
    }
    EXPECT_NEAR (od.antiderivative (-1e-15), od.antiderivative (0.0), 1e-22);
    EXPECT_NEAR (od.antiderivative (1e-15), od.antiderivative (0.0), 1e-22);
}

// A fast approximation: within a few per cent of the exact solution in the polynomial and the
// exponential regions, exact for large arguments, and continuous where the regions meet.
TEST (Overdrive, WrightOmegaApproximation)
{
    auto exact = [] (double a)
    {
        double w = a > 1.0 ? a - std::log (a) : std::exp (a);
        for (int i = 0; i < 100; ++i)
            w -= (w + std::log (w) - a) / (1.0 + 1.0 / w);
        return w;
    };
    struct Case
    {
        double a, relativeTolerance;
    };
    const Case cases[] = { { -20.0, 1e-6 }, { -3.5, 0.04 }, { -3.3, 0.04 }, { -1.0, 0.01 }, { 0.0, 0.01 },
                           { 4.0, 0.01 },   { 7.99, 0.01 }, { 8.0, 0.01 },  { 50.0, 1e-4 }, { 1e4, 1e-9 } };
    for (const auto& c : cases)
        EXPECT_NEAR (VxOverdrive_I::wrightOmega (c.a) / exact (c.a), 1.0, c.relativeTolerance) << c.a;

    for (const double edge : { -3.34145955276862, 8.0 })
    {
        const double below = VxOverdrive_I::wrightOmega (std::nextafter (edge, -100.0));
        const double above = VxOverdrive_I::wrightOmega (std::nextafter (edge, 100.0));
        EXPECT_NEAR (below / above, 1.0, 1e-5) << edge;
    }
}

// A decaying tail crosses zero with ever smaller steps; each crossing must stay as quiet as the tail.
TEST (Overdrive, DecayingTailHasNoSpikes)
{
    const juce::ScopedNoDenormals noDenormals;
    for (const float drive : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (drive);
        VxOverdrive_I od;
        od.prepare (48000.0, drive, 0.5f, 1.0f);
        od.reset();

        // 220 Hz falling from 1e-7 by 20 dB every 10 ms, for 0.3 s.
        const int length = 14400;
        std::vector<float> tail ((size_t) length);
        for (int i = 0; i < length; ++i)
            tail[(size_t) i] = (float) (1e-7 * std::pow (10.0, -i / 480.0) * std::sin (2.0 * pi * 220.0 * i / 48000.0));
        for (int start = 0; start < length; start += 128)
            od.process (tail.data() + start, std::min (128, length - start));

        float peak = 0.0f;
        for (float x : tail)
            peak = std::max (peak, std::abs (x));
        EXPECT_LT (peak, 1e-6f);
    }
}

TEST (Overdrive, AntiderivativeKeepsAliasingBelowANaiveClipper)
{
    const juce::ScopedNoDenormals noDenormals;
    const double rate = 48000.0, frequency = 5000.0;
    const int length = 48000;
    std::vector<float> input ((size_t) length);
    for (int i = 0; i < length; ++i)
        input[(size_t) i] = 0.5f * (float) std::sin (2.0 * pi * frequency * i / rate);

    VxOverdrive_I od;
    od.prepare (rate, 1.0f, 1.0f, 1.0f);
    od.reset();
    auto withAntiderivative = input;
    for (int start = 0; start < length; start += 128)
        od.process (withAntiderivative.data() + start, std::min (128, length - start));

    // The same chain with the clipper evaluated sample by sample.
    VxOverdrive_I ref;
    ref.prepare (rate, 1.0f, 1.0f, 1.0f);
    ref.reset();
    auto naive = input;
    auto pre = ref.preHighPass, post = ref.postHighPass, lowPass = ref.driveLowPass;
    auto tone = ref.toneLowPass;
    for (auto& s : naive)
    {
        const double x = s;
        const double y = ref.clipper (pre.processSample (ref.driveGain * x)) + ref.cleanBlend * x;
        const float out = (float) lowPass.processSample (post.processSample (y));
        const float toned = tone.b0 * out + tone.b1 * tone.x1 + tone.feedback * tone.y1;
        tone.x1 = out;
        tone.y1 = toned;
        s = toned * ref.level * ref.makeupGain;
    }

    const double adaa = aliasingDb (withAntiderivative, rate, frequency);
    const double plain = aliasingDb (naive, rate, frequency);
    RecordProperty ("aliasing_adaa_db", std::to_string (adaa));
    RecordProperty ("aliasing_naive_db", std::to_string (plain));
    EXPECT_LT (adaa, plain - 6.0);
}

TEST (Overdrive, SilenceStaysSilent)
{
    const juce::ScopedNoDenormals noDenormals;
    for (const float drive : { 0.0f, 0.5f, 1.0f })
    {
        VxOverdrive_I od;
        od.prepare (48000.0, drive, 0.5f, 1.0f);
        od.reset();
        std::vector<float> block (4800);
        for (int b = 0; b < 10; ++b)
        {
            std::fill (block.begin(), block.end(), 0.0f);
            od.process (block.data(), (int) block.size());
            for (float x : block)
                ASSERT_LT (std::abs (x), 1e-12f) << drive;
        }
    }
}

// The output over a fixed scenario at three rates against a recording made before the sample loop
// was reworked for speed: plucked strings, odd block sizes (one of a single sample), knob changes that
// take the clipper from its exponential region far into its logarithmic one, then a tail into silence
// (consecutive inputs closer than the difference-quotient limit), a reset while it decays, and a
// burst after it. Every 8th sample is kept.
TEST (Overdrive, OutputMatchesTheRecording)
{
    const juce::ScopedNoDenormals noDenormals;
    struct Change
    {
        double seconds;
        float drive, tone, level;
    };
    const Change changes[] = { { 0.0, 0.5f, 0.5f, 0.5f }, { 0.12, 1.0f, 0.2f, 0.7f }, { 0.24, 0.0f, 1.0f, 1.0f }, { 0.36, 0.8f, 0.6f, 0.0f } };
    const int blockSizes[] = { 128, 61, 512, 1, 300 };

    std::vector<float> kept;
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        auto at = [fs] (double seconds) { return (size_t) (seconds * fs); };
        std::vector<float> signal = makePluckedStrings (fs, 0.6, 7);
        std::fill (signal.begin() + (std::ptrdiff_t) at (0.4), signal.begin() + (std::ptrdiff_t) at (0.55), 0.0f);

        VxOverdrive_I od;
        od.prepare (fs, 0.5f, 0.5f, 0.5f);
        od.reset();
        size_t next = 0, start = 0;
        bool wasReset = false;
        for (int block = 0; start < signal.size(); ++block)
        {
            for (; next < std::size (changes) && start >= at (changes[next].seconds); ++next)
                setKnobs (od, changes[next].drive, changes[next].tone, changes[next].level);
            if (! wasReset && start >= at (0.5))
            {
                od.reset();
                wasReset = true;
            }
            const int size = (int) std::min ((size_t) blockSizes[block % 5], signal.size() - start);
            od.process (signal.data() + start, size);
            start += (size_t) size;
        }
        recordedoutput::keepEvery (kept, signal, 8);
    }
    recordedoutput::expectMatchesRecording ("overdrive_recording.f32", kept, 1e-6f);
}
