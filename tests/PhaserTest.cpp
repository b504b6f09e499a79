#include "../bench/PluckedStrings.h"
#include "RecordedOutput.h"
#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using testsupport::setParameter;

namespace
{
class PhaserTest : public ::testing::Test
{
protected:
    VxPluginAudioProcessor p;
    VxPhaser_I& phaser = p.phaserUnit;

    void set (const char* id, float value) { setParameter (p.apvts, id, value); }

    static double magnitudeAt (const std::vector<float>& h, double frequency, double fs)
    {
        std::complex<double> sum = 0.0;
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency / fs;
        for (size_t n = 0; n < h.size(); ++n)
            sum += (double) h[n] * std::polar (1.0, -w * (double) n);
        return std::abs (sum);
    }

    // The deepest point of the response within +-40 Hz of a guess, to 0.1 Hz.
    static std::pair<double, double> notchNear (const std::vector<float>& h, double guess)
    {
        double bestF = guess, bestM = 1e9;
        for (double f = guess - 40.0; f <= guess + 40.0; f += 1.0)
            if (const double m = magnitudeAt (h, f, 48000.0); m < bestM)
                bestM = m, bestF = f;
        for (double f = bestF - 1.0; f <= bestF + 1.0; f += 0.1)
            if (const double m = magnitudeAt (h, f, 48000.0); m < bestM)
                bestM = m, bestF = f;
        return { bestF, bestM };
    }
};
} // namespace

TEST_F (PhaserTest, StaticNotchesAtDepthZero)
{
    set ("phaserDepth", 0.0f);
    set ("phaserLevel", 1.0f);
    p.prepareToPlay (48000.0, 512);

    std::vector<float> left (8192, 0.0f), right (8192, 0.0f);
    left[0] = right[0] = 1.0f;
    phaser.processStereo (left.data(), right.data(), (int) left.size());

    // At level 1 the all-pass and dry parts are equal and the result is 2 dB down.
    EXPECT_NEAR (phaser.finalGain, std::pow (10.0f, -0.1f), 1e-6f);

    struct Row { const std::vector<float>* h; double expected; };
    const Row rows[] = { { &left, 430.2 }, { &left, 1600.0 }, { &left, 5711.0 },
                         { &right, 484.4 }, { &right, 1800.0 }, { &right, 6355.0 } };
    for (const auto& row : rows)
    {
        const auto [frequency, depth] = notchNear (*row.h, row.expected);
        EXPECT_NEAR (frequency, row.expected, 1.5) << row.expected;
        EXPECT_LT (depth, 0.01) << row.expected; // deeper than -40 dB against the 2 x 0.794 peak
    }
}

TEST_F (PhaserTest, LevelZeroLeavesTheSignalUnchanged)
{
    set ("phaserLevel", 0.0f);
    set ("isPhaserOn", 1.0f);
    p.prepareToPlay (48000.0, 512);
    std::vector<float> x (4096);
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (auto& s : x)
        s = noise (rng);
    auto y = x;
    phaser.processPhaserBlock (y.data(), (int) y.size());
    EXPECT_EQ (x, y);
}

TEST_F (PhaserTest, TheNotchSweepsPastTheCentreEveryHalfLfoPeriod)
{
    // Rate 0.5 gives 1.03 Hz: the corner passes 1600 Hz every 1 / (2 x 1.03) s.
    set ("phaserRate", 0.5f);
    set ("phaserDepth", 0.5f);
    set ("phaserLevel", 1.0f);
    p.prepareToPlay (48000.0, 480);
    EXPECT_FLOAT_EQ (phaser.rate, 1.03f);
    EXPECT_FLOAT_EQ (phaser.depthHz, 700.0f);

    // A 1600 Hz tone has a period of exactly 30 samples; its level per period dips to nothing
    // whenever the notch sits on it.
    const size_t n = 3 * 48000;
    std::vector<float> y (n);
    for (size_t i = 0; i < n; ++i)
        y[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1600.0 * (double) i / 48000.0);
    for (size_t start = 0; start < n; start += 480)
        phaser.processPhaserBlock (y.data() + start, 480);

    std::vector<double> level;
    for (size_t start = 0; start + 30 <= n; start += 30)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + 30; ++i)
            sum += (double) y[i] * y[i];
        level.push_back (std::sqrt (sum / 30.0));
    }

    // Centres of the stretches below a tenth of the peak level.
    std::vector<double> dips;
    const double peak = *std::max_element (level.begin(), level.end());
    for (size_t k = 1; k < level.size();)
    {
        if (level[k] < 0.1 * peak)
        {
            const size_t first = k;
            while (k < level.size() && level[k] < 0.1 * peak)
                ++k;
            if (first > 100 && k < level.size()) // whole dips only, past the start
                dips.push_back (30.0 * (double) (first + k - 1) / 2.0 + 15.0);
        }
        else
        {
            ++k;
        }
    }
    const double halfPeriod = 48000.0 / (2.0 * 1.03);
    ASSERT_GE (dips.size(), 5u);
    for (size_t k = 1; k < dips.size(); ++k)
        EXPECT_NEAR (dips[k] - dips[k - 1], halfPeriod, 60.0) << k;
}

TEST_F (PhaserTest, StaysStableAtLowDeviceRates)
{
    set ("phaserDepth", 1.0f);
    set ("phaserRate", 1.0f);
    for (const double fs : { 8000.0, 6000.0 })
    {
        p.prepareToPlay (fs, 512);
        std::mt19937 rng (2);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> left ((size_t) fs * 10), right;
        for (auto& s : left)
            s = noise (rng);
        right = left;
        phaser.processStereo (left.data(), right.data(), (int) left.size());
        float peak = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
        EXPECT_TRUE (std::isfinite (peak)) << fs;
        EXPECT_LT (peak, 4.0f) << fs;
    }
}

// The output over a fixed scenario at three rates against a recording made before the sample loop
// was reworked for speed: plucked strings through the mono chain, then in stereo (the right side a
// copy of the left, as in the chain) with the knobs moved, a clear while the stages ring, and a
// level below the middle (no output trim). Odd block sizes, one of a single sample. Every 8th
// sample of both sides is kept.
TEST_F (PhaserTest, OutputMatchesTheRecording)
{
    const juce::ScopedNoDenormals noDenormals;
    struct Change
    {
        double seconds;
        float level, rate, depth;
    };
    const Change changes[] = { { 0.0, 0.8f, 1.0f, 0.5f }, { 0.15, 1.0f, 0.3f, 1.0f }, { 0.3, 0.3f, 0.8f, 0.7f } };
    const int blockSizes[] = { 128, 61, 512, 1, 300 };

    std::vector<float> kept;
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        auto at = [fs] (double seconds) { return (size_t) (seconds * fs); };
        set ("phaserLevel", changes[0].level);
        set ("phaserRate", changes[0].rate);
        set ("phaserDepth", changes[0].depth);
        p.prepareToPlay (fs, 512);
        std::vector<float> left = makePluckedStrings (fs, 0.45, 11);
        std::vector<float> right (left.size(), 0.0f);

        size_t next = 1, start = 0;
        bool cleared = false;
        for (int block = 0; start < left.size(); ++block)
        {
            for (; next < std::size (changes) && start >= at (changes[next].seconds); ++next)
            {
                set ("phaserLevel", changes[next].level);
                set ("phaserRate", changes[next].rate);
                set ("phaserDepth", changes[next].depth);
            }
            if (! cleared && start >= at (0.25))
            {
                phaser.reset();
                cleared = true;
            }
            const int size = (int) std::min ((size_t) blockSizes[block % 5], left.size() - start);
            if (start < at (0.1))
            {
                phaser.processPhaserBlock (left.data() + start, size);
            }
            else
            {
                std::copy (left.begin() + (std::ptrdiff_t) start, left.begin() + (std::ptrdiff_t) start + size, right.begin() + (std::ptrdiff_t) start);
                phaser.processStereo (left.data() + start, right.data() + start, size);
            }
            start += (size_t) size;
        }
        recordedoutput::keepEvery (kept, left, 8);
        recordedoutput::keepEvery (kept, right, 8);
    }
    recordedoutput::expectMatchesRecording ("phaser_recording.f32", kept, 1e-6f);
}
