#include "../bench/PluckedStrings.h"
#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <random>

using testsupport::setParameter;

namespace
{
class ReverbTest : public ::testing::Test
{
protected:
    VxPluginAudioProcessor p;
    VxReverb_I& reverb = p.reverbUnit;

    void set (const char* id, float value) { setParameter (p.apvts, id, value); }

    void run (std::vector<float>& left, std::vector<float>& right, bool withInput = true)
    {
        for (size_t start = 0; start < left.size(); start += 512)
        {
            const int n = (int) std::min ((size_t) 512, left.size() - start);
            reverb.process (left.data() + start, right.data() + start, n, withInput);
        }
    }
};

// After an impulse written at step 0, the step at which a tap first reads it back.
int stepsUntilTapReads (VxReverb_I::TappedDelayLine line, int tap)
{
    line.clear();
    for (int step = 0; step < line.length + 1; ++step)
    {
        line.writeAndAdvance (step == 0 ? 1.0f : 0.0f);
        if (line.tap (tap) == 1.0f)
            return step;
    }
    return -1;
}
} // namespace

TEST_F (ReverbTest, NetworkAt48kHzCountsTapsBackFromTheFarEnd)
{
    p.prepareToPlay (48000.0, 512);

    // The worked example: tank delay 1 has 7200 samples and reads 3983, 6671 and 1391 back.
    const auto& d1 = reverb.tankDelays[0];
    ASSERT_EQ (d1.length, 7200);
    EXPECT_EQ (stepsUntilTapReads (d1, 0), 3983);
    EXPECT_EQ (stepsUntilTapReads (d1, 1), 6671);
    EXPECT_EQ (stepsUntilTapReads (d1, 2), 1391);

    // Every length and position at 48 kHz. Times that are whole samples at 48 kHz must not lose one
    // to a float table (0.067 s is 3216, not 3215); 0.036 s gives 1727 in double arithmetic.
    struct Expected { const VxReverb_I::TappedDelayLine* line; int length; std::vector<int> taps; };
    const Expected expected[] = {
        { &reverb.earlyLines[0], 4272, { 1051, 1699, 1867, 1987, 3321, 0 } },
        { &reverb.earlyLines[1], 3312, { 528, 873, 907, 1022, 2068, 0 } },
        { &reverb.tankDelays[0], 7200, { 3216, 528, 5808 } },
        { &reverb.tankDelays[1], 5760, { 1727, 4272 } },
        { &reverb.tankDelays[2], 6720, { 427, 4752, 0 } },
        { &reverb.tankDelays[3], 5280, { 3216, 196 } },
        { &reverb.tankAllpasses[0], 2880, { 288, 1968 } },
        { &reverb.tankAllpasses[1], 4272, { 1488, 528 } },
        { &reverb.inputDiffusers[0], 230, {} },
        { &reverb.inputDiffusers[1], 172, {} },
        { &reverb.inputDiffusers[2], 609, {} },
        { &reverb.inputDiffusers[3], 446, {} },
    };
    for (const auto& e : expected)
    {
        EXPECT_EQ (e.line->length, e.length);
        ASSERT_EQ (e.line->numTaps, (int) e.taps.size());
        for (size_t t = 0; t < e.taps.size(); ++t)
            EXPECT_EQ (e.line->taps[t], e.taps[t]) << "line of " << e.length << ", tap " << t;
    }
    EXPECT_EQ (reverb.tankModulatedAllpasses[0].baseDelay, 960.0f);
    EXPECT_EQ (reverb.tankModulatedAllpasses[1].baseDelay, 1440.0f);
    EXPECT_FLOAT_EQ (reverb.dampingFilters[0].f, (float) (2.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 4650.0 / 192000.0)));
    EXPECT_FLOAT_EQ (reverb.inputFilters[0].f, (float) (2.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 1430.0 / 192000.0)));
}

TEST_F (ReverbTest, LevelLaw)
{
    struct Row { float value, wet, trim; };
    const Row rows[] = { { 0.0f, 0.0f, 1.0f }, { 0.25f, 0.175f, 0.9480f }, { 1.0f, 0.7f, 0.8077f } };
    p.prepareToPlay (48000.0, 512);
    for (const auto& row : rows)
    {
        set ("reverbLevel", row.value);
        std::vector<float> left (1024), right (1024);
        left[0] = right[0] = 0.5f;
        run (left, right);
        EXPECT_NEAR (reverb.wetLevel, row.wet, 1e-6f);
        EXPECT_NEAR (reverb.outputTrim, row.trim, 1e-4f);
        if (row.value == 0.0f)
        {
            EXPECT_EQ (left[0], 0.5f);
            for (size_t i = 1; i < left.size(); ++i)
                ASSERT_EQ (left[i], 0.0f) << "level 0: the output is the input";
        }
    }
}

TEST_F (ReverbTest, WetImpulseResponseDecayTime)
{
    set ("reverbLevel", 1.0f);
    p.prepareToPlay (48000.0, 512);

    const size_t n = 8 * 48000;
    std::vector<float> left (n), right (n);
    left[0] = right[0] = 1.0f;
    run (left, right);
    left[0] -= reverb.outputTrim;
    right[0] -= reverb.outputTrim;

    // The early output starts at once with a fifth of the filtered impulse; the full-length read of
    // the left early line arrives 4272 samples later.
    EXPECT_NE (left[0], 0.0f);

    // Schroeder backward integration, T30 from the -5 to -35 dB span.
    std::vector<double> energy (n + 1, 0.0);
    for (size_t i = n; i-- > 0;)
        energy[i] = energy[i + 1] + (double) left[i] * left[i] + (double) right[i] * right[i];
    auto timeAt = [&] (double dB)
    {
        for (size_t i = 0; i < n; ++i)
            if (10.0 * std::log10 (energy[i] / energy[0]) <= dB)
                return (double) i / 48000.0;
        return -1.0;
    };
    const double t30 = 2.0 * (timeAt (-35.0) - timeAt (-5.0));
    std::cout << "Reverb T30 at 48 kHz: " << t30 << " s\n";
    RecordProperty ("T30_ms", (int) std::lround (t30 * 1000.0));
    EXPECT_GT (t30, 1.4);
    EXPECT_LT (t30, 2.2);
}

// Includes the low device rates at which the damping filter would turn unstable without its limit,
// and the rates above 192 kHz at which tap positions would leave their lines without theirs.
class ReverbLongRun : public ReverbTest, public ::testing::WithParamInterface<double>
{
};

TEST_P (ReverbLongRun, SixtySecondsOfNoiseStayFiniteAndBounded)
{
    const double fs = GetParam();
    set ("reverbLevel", 1.0f);
    p.prepareToPlay (fs, 512);
    for (const auto* lines : { reverb.earlyLines, reverb.tankAllpasses })
        for (int k = 0; k < 2; ++k)
            for (int t = 0; t < lines[k].numTaps; ++t)
                ASSERT_LT (lines[k].taps[t], lines[k].length);
    for (const auto& line : reverb.tankDelays)
        for (int t = 0; t < line.numTaps; ++t)
            ASSERT_LT (line.taps[t], line.length);
    EXPECT_LE (reverb.dampingFilters[0].f, 0.8f);

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> left ((size_t) fs), right ((size_t) fs);
    double firstRms = 0.0, worstRms = 0.0;
    bool finite = true;
    for (int second = 0; second < 60; ++second)
    {
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = noise (rng);
        run (left, right);
        double sum = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            finite = finite && std::isfinite (left[i]) && std::isfinite (right[i]);
            sum += (double) left[i] * left[i] + (double) right[i] * right[i];
        }
        const double secondRms = std::sqrt (sum / (2.0 * (double) left.size()));
        if (second == 2)
            firstRms = secondRms;
        worstRms = std::max (worstRms, secondRms);
    }
    EXPECT_TRUE (finite);
    EXPECT_LT (worstRms, 1.1 * firstRms);
    EXPECT_LT (worstRms, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, ReverbLongRun, ::testing::Values (16000.0, 22050.0, 48000.0, 96000.0, 192000.0, 384000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

TEST_F (ReverbTest, SwitchingOnClearsTheNetwork)
{
    set ("reverbLevel", 1.0f);
    set ("isReverbOn", 1.0f);
    p.prepareToPlay (48000.0, 512);
    std::vector<float> left (48000), right (48000);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = noise (rng);
    run (left, right);

    set ("isReverbOn", 0.0f);
    set ("isReverbOn", 1.0f);
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    run (left, right);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // Only the filters' anti-denormal offset remains.
        ASSERT_LT (std::abs (left[i]), 1e-20f) << i;
        ASSERT_LT (std::abs (right[i]), 1e-20f) << i;
    }
}

TEST_F (ReverbTest, SecondPreparationAtTheSameRateKeepsTheNetworkButClearsIt)
{
    p.prepareToPlay (48000.0, 512);
    std::vector<float> left (4800, 0.3f), right (4800, 0.3f);
    run (left, right);
    const int writeBefore = reverb.tankDelays[0].writePosition;
    ASSERT_NE (writeBefore, 0);

    p.prepareToPlay (48000.4, 256); // same integer rate: not rebuilt
    EXPECT_EQ (reverb.tankDelays[0].writePosition, writeBefore);
    std::vector<float> silenceL (9600), silenceR (9600);
    run (silenceL, silenceR);
    for (float x : silenceL)
        ASSERT_LT (std::abs (x), 1e-20f);
}

TEST_F (ReverbTest, SpillOverTimerLifecycle)
{
    set ("isReverbSpillOverOn", 1.0f);
    set ("isReverbOn", 1.0f);
    set ("isReverbOn", 0.0f);
    EXPECT_TRUE (reverb.spillOverActive.load());
    EXPECT_EQ (reverb.getTimerInterval(), 15000);
    reverb.timerCallback();
    EXPECT_FALSE (reverb.spillOverActive.load());
    EXPECT_FALSE (reverb.isTimerRunning());

    set ("isReverbSpillOverOn", 0.0f);
    set ("isReverbOn", 1.0f);
    set ("isReverbOn", 0.0f);
    EXPECT_FALSE (reverb.spillOverActive.load());
    EXPECT_FALSE (reverb.isTimerRunning());
}

TEST (ReverbChain, SpillOverKeepsTheTailWithoutNewInput)
{
    VxPluginAudioProcessor p;
    setParameter (p.apvts, "reverbLevel", 1.0f);
    setParameter (p.apvts, "isReverbSpillOverOn", 1.0f);
    setParameter (p.apvts, "isReverbOn", 1.0f);
    p.prepareToPlay (48000.0, 480);
    juce::MidiBuffer midi;
    const float trim = p.reverbUnit.outputTrim;

    auto block = [&] (float level)
    {
        juce::AudioBuffer<float> b (2, 480);
        for (int i = 0; i < 480; ++i)
            b.setSample (0, i, level * (float) std::sin (0.05 * i));
        p.processBlock (b, midi);
        return b;
    };
    for (int i = 0; i < 50; ++i)
        block (0.5f);

    setParameter (p.apvts, "isReverbOn", 0.0f);
    ASSERT_TRUE (p.reverbUnit.spillOverActive.load());
    // Silence in: the tail goes on, trimmed.
    auto tail = block (0.0f);
    EXPECT_GT (tail.getMagnitude (0, 0, 480), 1e-3f);

    // Let the tail die away, then check that new input only passes dry, trimmed.
    for (int i = 0; i < 1000; ++i)
        block (0.0f);
    auto dry = block (0.5f);
    for (int i = 0; i < 480; ++i)
        ASSERT_NEAR (dry.getSample (0, i), 0.5f * (float) std::sin (0.05 * i) * trim, 1e-6f) << i;

    p.reverbUnit.timerCallback();
    auto untrimmed = block (0.5f);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (untrimmed.getSample (0, i), 0.5f * (float) std::sin (0.05 * i)) << i;
}

// The reverb's output on a fixed stereo input, level 1, then a spill-over stretch without input,
// against the output recorded before its inner loop was reworked for speed: any rework must keep
// every sample within 1e-6 of the peak. Every 16th sample of both sides is kept.
// TOLVEN_WRITE_REVERB_REFERENCE=1 writes the file anew from the current code.
TEST_F (ReverbTest, OutputMatchesTheRecordedReference)
{
    set ("reverbLevel", 1.0f);
    p.prepareToPlay (48000.0, 512);
    const juce::ScopedNoDenormals noDenormals;

    const size_t withInput = 48000, without = 24000, n = withInput + without;
    std::vector<float> left (n, 0.0f), right (n, 0.0f);
    uint32_t state = 12345u;
    auto noise = [&state] { state = state * 1664525u + 1013904223u; return (float) (state >> 8) / 8388608.0f - 1.0f; };
    // Bursts of noise with gaps, different on the two sides.
    for (size_t i = 0; i < withInput; ++i)
    {
        const float envelope = (i / 6000) % 2 == 0 ? std::exp (-(float) (i % 6000) / 1500.0f) : 0.0f;
        left[i] = 0.5f * envelope * noise();
        right[i] = 0.3f * envelope * noise();
    }
    for (size_t start = 0; start < n; start += 128)
        reverb.process (left.data() + start, right.data() + start, (int) std::min ((size_t) 128, n - start), start < withInput);

    std::vector<float> kept;
    for (size_t i = 0; i < n; i += 16)
    {
        kept.push_back (left[i]);
        kept.push_back (right[i]);
    }

    const juce::File file (juce::String (TOLVEN_TEST_DATA_DIR) + "/reverb_reference.f32");
    if (juce::SystemStats::getEnvironmentVariable ("TOLVEN_WRITE_REVERB_REFERENCE", {}) == "1")
    {
        ASSERT_TRUE (file.replaceWithData (kept.data(), kept.size() * sizeof (float)));
        GTEST_SKIP() << "reference written";
    }

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    ASSERT_EQ (stored.getSize(), kept.size() * sizeof (float));
    const auto* reference = static_cast<const float*> (stored.getData());
    float peak = 0.0f;
    for (size_t i = 0; i < kept.size(); ++i)
        peak = std::max (peak, std::abs (reference[i]));
    ASSERT_GT (peak, 0.1f);
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_NEAR (kept[i], reference[i], 1e-6f * peak) << "sample " << (i / 2) * 16 << (i % 2 == 0 ? " left" : " right");
}

// The reverb's output bit for bit over a fixed scenario, against hashes recorded from the code before
// its sample loop was reworked for speed: plucked strings in, odd block sizes (one of a single
// sample), a level change, a clear while the tail rings (the lines fill up anew), then a spill-over
// stretch with input present and another level change. At 16 kHz some taps sit within a block's
// length of the write position; at 384 kHz lengths and taps are held inside their lines, so some
// taps read the slot written in the same step.
TEST_F (ReverbTest, OutputIsBitExactOverAFixedScenario)
{
    struct Row { double rate; uint64_t hash; };
    const Row rows[] = { { 16000.0, 0x7d4051f43c0a2141ull }, { 44100.0, 0xd9b281eee604bf2dull }, { 48000.0, 0x0b0659304125779cull }, { 96000.0, 0x0d5e5cbd93421fdeull }, { 384000.0, 0x087b4735919f872eull } };
    const int blockSizes[] = { 128, 61, 512, 1, 300 };
    const juce::ScopedNoDenormals noDenormals;

    for (const auto& row : rows)
    {
        const double fs = row.rate;
        set ("reverbLevel", 0.5f);
        p.prepareToPlay (fs, 512);
        std::vector<float> left = makePluckedStrings (fs, 1.6, 3);
        std::vector<float> right = makePluckedStrings (fs, 1.6, 4);
        const size_t n = left.size();
        auto at = [fs] (double seconds) { return (size_t) (seconds * fs); };

        bool levelRaised = false, cleared = false, levelLowered = false;
        size_t start = 0;
        for (int block = 0; start < n; ++block)
        {
            if (! levelRaised && start >= at (0.35))
            {
                set ("reverbLevel", 1.0f);
                levelRaised = true;
            }
            if (! cleared && start >= at (0.7))
            {
                reverb.resetReverbState();
                cleared = true;
            }
            if (! levelLowered && start >= at (1.3))
            {
                set ("reverbLevel", 0.25f);
                levelLowered = true;
            }
            const int size = (int) std::min ((size_t) blockSizes[block % 5], n - start);
            reverb.process (left.data() + start, right.data() + start, size, start < at (1.0));
            start += (size_t) size;
        }

        uint64_t hash = 1469598143673606341ull; // FNV-1a over the samples' bit patterns, left then right
        for (size_t i = 0; i < n; ++i)
            for (float x : { left[i], right[i] })
            {
                uint32_t bits;
                std::memcpy (&bits, &x, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
        EXPECT_EQ (hash, row.hash) << std::hex << "at " << fs << " Hz: 0x" << hash;
    }
}
