/*
 * Tests for the chorus unit, VxChorus_I, reached through a processor and also driven directly.
 * They cover the gains derived from level, bit-exact renderings pinned by hashes, and the three
 * static taps and input low-pass at depth zero. They also compare the modulated output against a
 * model built independently in double precision, check the stereo voice weights, the clearing on
 * switch-on, bounded output at low device rates, and the order of phaser and chorus for each
 * routing value. Parameters are set through the processor's state; the unit picks up a change at
 * its next processed block.
 */
#include "../bench/PluckedStrings.h"
#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using testsupport::setParameter;

namespace
{
class ChorusTest : public ::testing::Test
{
protected:
    VxPluginAudioProcessor p;
    // A reference to the processor's own unit, so prepareToPlay on p prepares exactly this chorus.
    VxChorus_I& chorus = p.chorusUnit;

    void set (const char* id, float value) { setParameter (p.apvts, id, value); }

    // Group delay at DC of the 4.5 kHz input low-pass at 48 kHz, from its own RBJ design.
    static double lowPassGroupDelay()
    {
        // An RBJ Butterworth low-pass, alpha = sin w / (2Q) with Q = 1/√2. Here c1 and c2 are the
        // feedback coefficients with the sign in which they are added.
        const double w = 2.0 * juce::MathConstants<double>::pi * 4500.0 / 48000.0;
        const double alpha = std::sin (w) / std::sqrt (2.0);
        const double c1 = 2.0 * std::cos (w) / (1.0 + alpha);
        const double c2 = -(1.0 - alpha) / (1.0 + alpha);
        // numerator (1, 2, 1) delays by one sample; the denominator 1 - c1 z^-1 - c2 z^-2 adds
        return 1.0 + (c1 + 2.0 * c2) / (1.0 - c1 - c2);
    }

    // The sum over the window is the echo's gain at DC, and the first moment divided by that sum
    // is its centroid. For an impulse through the filter, the centroid is the tap delay plus the
    // filter's group delay at DC, about 2.3 samples here.
    struct Echo { double sum, centre; };
    static Echo echoAround (const std::vector<float>& y, double at)
    {
        double sum = 0.0, moment = 0.0;
        // The window runs from 10 samples before the nominal delay to 80 after it, covering the
        // interpolated tap and the low-pass tail. The three echoes at 988.8, 1123.2 and 1344 stay
        // in separate windows.
        for (int i = (int) at - 10; i < (int) at + 80; ++i)
        {
            sum += y[(size_t) i];
            moment += (double) i * y[(size_t) i];
        }
        return { sum, moment / sum };
    }
};
} // namespace

TEST_F (ChorusTest, DefaultGains)
{
    p.prepareToPlay (48000.0, 512);
    // The defaults match level 0.8 in the formulas of the reference test: dry 10^(−5·0.8/20) ≈
    // 0.631, wet 0.9·0.8 + 0.1 = 0.82, final 10^((−4·0.8 + 0.5)/20) ≈ 0.733.
    EXPECT_NEAR (chorus.dryGain, 0.631f, 5e-4f);
    EXPECT_NEAR (chorus.wetGain, 0.82f, 1e-6f);
    EXPECT_NEAR (chorus.finalGain, 0.733f, 5e-4f);
    EXPECT_NEAR (chorus.crossGain, 0.2512f, 1e-4f);
    // Voice rates in the ratio 1 : 3 across voices 0 and 2, as in the reference increments (v +
    // 1).
    EXPECT_FLOAT_EQ (chorus.voiceRate[0], 0.3f);
    EXPECT_FLOAT_EQ (chorus.voiceRate[2], 0.9f);

    // Below 0.2 the effect is subtle but never silent.
    set ("chorusLevel", 0.1f);
    float x = 0.0f;
    // A one-sample block only makes the unit read the new level; the gains are checked afterwards.
    chorus.processChorusBlock (&x, 1);
    EXPECT_EQ (chorus.dryGain, 1.0f);
    EXPECT_EQ (chorus.finalGain, 1.0f);
    EXPECT_NEAR (chorus.wetGain, 0.19f, 1e-6f);
}

// Renderings of the unit pinned to the bit: a fixed script over plucked strings (the defaults, then
// full rate and depth so the LFOs wrap, then a low level with the LFOs frozen, then a clear) in
// irregular blocks. A change that reorders the arithmetic shows here.
TEST_F (ChorusTest, RenderingsStayBitIdentical)
{
    struct Row { double fs; bool stereo; uint64_t hash; };
    const Row rows[] = {
        { 44100.0, false, 0x64c2314332f5140full }, { 44100.0, true, 0xf98111fb94bab04aull },
        { 48000.0, false, 0xc37c2281fd163507ull }, { 48000.0, true, 0xa0ff57598c873881ull },
        { 96000.0, false, 0x7c1e29de238ec048ull }, { 96000.0, true, 0x9d1a6d9569e62910ull },
        // So high that the longest voice reaches the end of the line and is held there.
        { 384000.0, true, 0x40cdc06712c67c7dull },
    };
    for (const auto& row : rows)
    {
        set ("chorusLevel", 0.8f);
        set ("chorusRate", 0.3f);
        set ("chorusDepth", 0.4f);
        // Prepared directly with this row's rate and the same parameter values, then cleared, so
        // every row starts from the same state.
        chorus.prepare (row.fs, 0.8f, 0.3f, 0.4f);
        chorus.reset();

        // One second of samples at this row's rate.
        const size_t second = (size_t) row.fs;
        std::vector<float> left = makePluckedStrings (row.fs, 3.0), right (left.size(), 0.0f);
        size_t done = 0;
        int blockIndex = 0;
        auto render = [&] (size_t length)
        {
            for (const size_t end = done + length; done < end; )
            {
                // Block sizes come from the irregular sequence, cut short so each call consumes
                // exactly length samples.
                const int n = (int) std::min ((size_t) testsupport::irregularBlock (blockIndex++), end - done);
                if (row.stereo)
                    chorus.processStereo (left.data() + done, right.data() + done, n);
                else
                    chorus.processChorusBlock (left.data() + done, n);
                done += (size_t) n;
            }
        };
        render (second);
        set ("chorusRate", 1.0f);
        set ("chorusDepth", 1.0f);
        render (second);
        set ("chorusLevel", 0.1f);
        set ("chorusRate", 0.0f);
        render (second / 2);
        chorus.reset();
        // A clear in mid-stream, then whatever material remains.
        render (left.size() - done);

        // The left hash seeds the right one, so one value pins both channels; in mono the right
        // channel is still all zeros.
        const uint64_t hash = testsupport::hashBits (right, testsupport::hashBits (left));
        EXPECT_EQ (hash, row.hash) << row.fs << (row.stereo ? " stereo" : " mono") << ": 0x" << std::hex << hash;
    }
}

TEST_F (ChorusTest, AtDepthZeroThreeStaticVoicesBehindTheLowPass)
{
    set ("chorusDepth", 0.0f);
    p.prepareToPlay (48000.0, 512);

    std::vector<float> y (2048, 0.0f);
    y[0] = 1.0f;
    chorus.processChorusBlock (y.data(), (int) y.size());
    const float wet = chorus.wetGain * chorus.finalGain;
    // At depth zero the three taps sit at 20.6, 23.4 and 28 ms, that is 988.8, 1123.2 and 1344
    // samples at 48 kHz (28 · 48 = 1344).
    EXPECT_FLOAT_EQ (y[0], chorus.dryGain * chorus.finalGain) << "the dry path is not filtered";

    const double tau = lowPassGroupDelay();
    for (const double delay : { 988.8, 1123.2, 1344.0 })
    {
        const auto echo = echoAround (y, delay);
        EXPECT_NEAR (echo.centre, delay + tau, 0.01) << delay;
        // Linear interpolation keeps a fractional tap's weights summing to one, so each echo
        // carries the full wet gain.
        EXPECT_NEAR (echo.sum, wet, 1e-4) << delay;
    }
    // Only the dry impulse at sample 0 may appear before the first tap near 988.
    for (int i = 1; i < 975; ++i)
        ASSERT_EQ (y[(size_t) i], 0.0f) << i;
}

TEST_F (ChorusTest, ModulatedTapsFollowAnIndependentReference)
{
    // Full depth and rate, so the three voices sweep far apart; the reference is built from the
    // description of the unit alone: single-precision LFOs, linear interpolation between the
    // filtered input of k and k + 1 samples ago.
    set ("chorusDepth", 1.0f);
    set ("chorusRate", 1.0f);
    set ("chorusLevel", 0.5f);
    p.prepareToPlay (48000.0, 512);

    const double fs = 48000.0;
    const int n = 96000;
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / fs)
                        + 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * i / fs);

    // The 4.5 kHz low-pass on the way into the line.
    std::vector<double> filtered ((size_t) n);
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * 4500.0 / fs;
        const double alpha = std::sin (w) / std::sqrt (2.0);
        const double a0 = 1.0 + alpha;
        const double b0 = (1.0 - std::cos (w)) * 0.5 / a0, b1 = 2.0 * b0, b2 = b0;
        const double a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double y = b0 * x[(size_t) i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x[(size_t) i]; y2 = y1; y1 = y;
            filtered[(size_t) i] = y;
        }
    }
    auto past = [&] (int i, int k) { return i - k >= 0 ? filtered[(size_t) (i - k)] : 0.0; };

    const double baseMs[3] = { 28.0, 23.4, 20.6 };
    const float twoPi = juce::MathConstants<float>::twoPi;
    // Single-precision phases wrapped at 2π, to follow the unit's rounding.
    float phase[3] = { 0.0f, 0.0f, 0.0f };
    float increment[3], amplitude[3];
    for (int v = 0; v < 3; ++v)
    {
        // Equals (v + 1) Hz at full rate, in radians per sample: voice 0 advances by 2π / 48000
        // per sample.
        increment[v] = (float) (0.5 * (v + 1) * 2.0 * 2.0 * juce::MathConstants<double>::pi / fs);
        // Full depth swings each tap by 15 % of its base delay: 0.15 · 1344 = 201.6 samples for
        // the 28 ms voice.
        amplitude[v] = (float) (0.15 * 1.0 * fs * baseMs[v] * 0.001);
    }
    // At level 0.5: dry ≈ 0.750, wet 0.55, out ≈ 0.841.
    const double dry = std::pow (10.0, -5.0 * 0.5 / 20.0), wet = 0.9 * 0.5 + 0.1, out = std::pow (10.0, (-4.0 * 0.5 + 0.5) / 20.0);

    auto y = x;
    for (int start = 0; start < n; start += 512)
        chorus.processChorusBlock (y.data() + start, std::min (512, n - start));

    double worst = 0.0;
    for (int i = 0; i < n; ++i)
    {
        double taps = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            const double lfo = std::sin (phase[v]) * amplitude[v];
            phase[v] += increment[v];
            if (phase[v] >= twoPi)
                phase[v] -= twoPi;
            // At 48 kHz the largest delay is 1344 + 201.6 = 1545.6 samples, so the clamp to
            // 0..11519 never acts here.
            const double d = std::max (0.0, std::min (11519.0, fs * baseMs[v] * 0.001 + lfo));
            const int k = (int) std::floor (d);
            const double f = d - k;
            // Interpolates between the filtered input k and k + 1 samples back, with input before
            // the start taken as silence.
            taps += past (i, k) + f * (past (i, k + 1) - past (i, k));
        }
        const double expected = (dry * x[(size_t) i] + taps * wet) * out;
        worst = std::max (worst, std::abs (expected - (double) y[(size_t) i]));
    }
    // The bound allows for the unit's single-precision arithmetic against this double-precision
    // model.
    EXPECT_LT (worst, 2e-5);
}

TEST_F (ChorusTest, StereoAttenuatesVoiceThreeLeftAndVoiceOneRight)
{
    set ("chorusDepth", 0.0f);
    p.prepareToPlay (48000.0, 512);

    std::vector<float> left (2048, 0.0f), right (2048, 0.0f);
    left[0] = 1.0f;
    right[0] = 123.0f; // ignored: the stereo position reads the left channel only
    chorus.processStereo (left.data(), right.data(), (int) left.size());
    const double wet = chorus.wetGain * chorus.finalGain;
    // The stereo position takes its input from the left channel, so both channels start with the
    // same dry sample.
    EXPECT_EQ (left[0], right[0]);

    struct Row { double delay, leftWeight, rightWeight; };
    // Each row is a tap delay with the expected weights: the 1344-sample voice is scaled by 0.2512
    // on the right, the 988.8-sample voice on the left, and the middle voice sounds fully on both.
    const Row rows[] = { { 1344.0, 1.0, 0.2512 }, { 1123.2, 1.0, 1.0 }, { 988.8, 0.2512, 1.0 } };
    for (const auto& row : rows)
    {
        EXPECT_NEAR (echoAround (left, row.delay).sum / wet, row.leftWeight, 2e-4) << row.delay;
        EXPECT_NEAR (echoAround (right, row.delay).sum / wet, row.rightWeight, 2e-4) << row.delay;
    }
}

TEST_F (ChorusTest, SwitchingOnStartsFromASilentLine)
{
    set ("isChorusOn", 1.0f);
    p.prepareToPlay (48000.0, 512);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> x (4800);
    for (auto& s : x)
        s = noise (rng);
    auto y = x;
    chorus.processChorusBlock (y.data(), (int) y.size());

    set ("isChorusOn", 0.0f);
    // Switching off and on again must clear the line filled by the first pass of noise. Otherwise
    // its echoes would show up before the first tap.
    set ("isChorusOn", 1.0f);
    y = x;
    chorus.processChorusBlock (y.data(), (int) y.size());
    // The shortest voice reaches back 988.8 - 15 % at depth 0.4: until then only the dry path sounds.
    for (size_t i = 0; i < 925; ++i)
        ASSERT_EQ (y[i], chorus.dryGain * x[i] * chorus.finalGain) << i;
    EXPECT_NE (y[1200], chorus.dryGain * x[1200] * chorus.finalGain);
}

TEST_F (ChorusTest, StaysStableAtLowDeviceRates)
{
    // At 8 and 6 kHz, 4.5 kHz lies above the Nyquist frequency of 4 and 3 kHz. Ten seconds of
    // noise in a single block must stay finite and below 4.
    for (const double fs : { 8000.0, 6000.0 })
    {
        p.prepareToPlay (fs, 512);
        std::mt19937 rng (2);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> x ((size_t) fs * 10);
        for (auto& s : x)
            s = noise (rng);
        chorus.processChorusBlock (x.data(), (int) x.size());
        float peak = 0.0f;
        for (float s : x)
            peak = std::max (peak, std::abs (s));
        EXPECT_TRUE (std::isfinite (peak)) << fs;
        EXPECT_LT (peak, 4.0f) << fs;
    }
}

// Every combination of the two routing values: the phaser always before the chorus, the mono
// positions on channel 0 before the copy, the stereo ones after it.
TEST (ModulationChain, RoutingOfPhaserAndChorus)
{
    for (int phaserRouting = 0; phaserRouting < 3; ++phaserRouting)
    {
        for (int chorusRouting = 0; chorusRouting < 3; ++chorusRouting)
        {
            VxPluginAudioProcessor p;
            setParameter (p.apvts, "isPhaserOn", 1.0f);
            setParameter (p.apvts, "isChorusOn", 1.0f);
            setParameter (p.apvts, "isPhaserMonoStereo", (float) phaserRouting);
            setParameter (p.apvts, "isChorusMonoStereo", (float) chorusRouting);
            p.prepareToPlay (48000.0, 256);

            // Reference units on the same parameter values, run by hand in the documented order.
            VxPhaser_I phaser (p.apvts);
            VxChorus_I chorus (p.apvts);
            auto raw = [&p] (const char* id) { return p.apvts.getRawParameterValue (id)->load(); };
            phaser.prepare (48000.0, raw ("phaserLevel"), raw ("phaserRate"), raw ("phaserDepth"));
            chorus.prepare (48000.0, raw ("chorusLevel"), raw ("chorusRate"), raw ("chorusDepth"));

            juce::AudioBuffer<float> buffer (2, 256);
            std::vector<float> refL (256), refR (256);
            juce::MidiBuffer midi;
            for (int block = 0; block < 200; ++block)
            {
                buffer.clear();
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (0, i, 0.4f * (float) std::sin (0.013 * (block * 256 + i)));
                // Input is on channel 0 only; the reference takes its left signal from there.
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + 256, refL.begin());

                // Pre positions run first, then post ones, each with the phaser before the chorus.
                if (phaserRouting == 0) phaser.processPhaserBlock (refL.data(), 256);
                if (chorusRouting == 0) chorus.processChorusBlock (refL.data(), 256);
                if (phaserRouting == 1) phaser.processPhaserBlock (refL.data(), 256);
                if (chorusRouting == 1) chorus.processChorusBlock (refL.data(), 256);
                // The copy to the right channel comes after the mono positions and before the
                // stereo ones.
                refR = refL;
                if (phaserRouting == 2) phaser.processStereo (refL.data(), refR.data(), 256);
                if (chorusRouting == 2) chorus.processStereo (refL.data(), refR.data(), 256);

                p.processBlock (buffer, midi);
                for (int i = 0; i < 256; ++i)
                {
                    ASSERT_EQ (buffer.getSample (0, i), refL[(size_t) i]) << phaserRouting << chorusRouting << " block " << block << " i " << i;
                    ASSERT_EQ (buffer.getSample (1, i), refR[(size_t) i]) << phaserRouting << chorusRouting << " block " << block << " i " << i;
                }
            }
        }
    }
}
