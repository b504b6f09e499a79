/*
 * Tests the dynamic control unit, which analyses the input in a low and a high band, turns it into
 * a lead amount between 0 and 1, and on a timer moves enabled target parameters between their
 * rhythm and lead values by that amount. SineFeeder makes sines of continuous phase and calls
 * analyse directly in 1 ms blocks, after prepare has cleared the analysis. The tests cover where
 * the decision turns, the square-root rise after a flip, holding in silence, window changes while
 * playing, rounding in the band sums, high rates, slot parsing, host gestures from the morph, the
 * chain and concurrent parameter changes.
 */
#include "../bench/PluckedStrings.h"
#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

using testsupport::setParameter;

namespace
{
// A sine with a continuous phase across calls, so that a change of frequency is a clean step.
struct SineFeeder
{
    // Rate of the sine; change it together with block to feed at other rates.
    double rate = 48000.0;
    double phase = 0.0;
    // 48 samples, 1 ms at 48 kHz; the last block of a call is shorter when the duration is not a
    // whole number of blocks.
    std::vector<float> block = std::vector<float> (48);

    // Feeds numSamples of the sine (amplitude 0 = silence) in blocks of 1 ms at 48 kHz.
    void feed (VxDynamicControl_I& unit, double frequency, float amplitude, double seconds,
               const std::function<void (double)>& afterBlock = {})
    {
        // Rounded to whole samples: 0.8 s at 48 kHz is 38400 samples, 800 blocks.
        const long long total = (long long) std::llround (seconds * rate);
        for (long long done = 0; done < total; done += (long long) block.size())
        {
            const int n = (int) std::min ((long long) block.size(), total - done);
            for (int i = 0; i < n; ++i)
            {
                block[(size_t) i] = amplitude * (float) std::sin (phase);
                phase += 2.0 * juce::MathConstants<double>::pi * frequency / rate;
            }
            // Wrapped once per block so the phase stays small and the sine keeps its precision
            // over long runs.
            phase = std::fmod (phase, 2.0 * juce::MathConstants<double>::pi);
            unit.analyse (block.data(), n, 1.0f);
            // afterBlock receives the time since the start of this call, not since the feeder was
            // made.
            if (afterBlock)
                afterBlock ((double) (done + n) / rate);
        }
    }
};

// Level of one band from its running sum: scaled by inverseBandWindow, rooted, then multiplied by
// the band gain; the magnitude keeps the root real if rounding has left the sum slightly below
// zero.
float bandLevel (const VxDynamicControl_I& unit, double sum, float gain)
{
    return std::sqrt ((float) std::abs (sum) * unit.inverseBandWindow) * gain;
}

// Lead amount after a steady sine, from a cleared analysis, with the shortest windows.
float steadyLeadAmount (VxPluginAudioProcessor& p, double frequency)
{
    // prepare clears the analysis, so each call measures one frequency from a fresh start.
    auto& unit = p.dynamicControlUnit;
    unit.prepare (48000.0);
    SineFeeder feeder;
    feeder.feed (unit, frequency, 0.3f, 0.8);
    return unit.leadAmount.load();
}

// Counts gesture begins and ends per parameter index; the other listener callbacks do nothing.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
    std::map<int, int> begins, ends;
};

// Index of the parameter with this id, the number the listener callbacks report.
int indexOf (VxPluginAudioProcessor& p, const juce::String& id)
{
    return dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (id))->getParameterIndex();
}
} // namespace

TEST (DynamicControl, SwitchFrequencyFollowsTheBalance)
{
    VxPluginAudioProcessor p;
    setParameter (p.apvts, "dynSmooth", 0.0f);

    // Frequency where the decision turns at three balance settings; the amount must be 0 at 0.8
    // times it and 1 at 1.25 times it.
    struct Row { float balance; double switchFrequency; };
    for (const Row row : { Row { 0.0f, 700.5 }, Row { 0.5f, 554.5 }, Row { 1.0f, 435.0 } })
    {
        setParameter (p.apvts, "dynBal", row.balance);
        EXPECT_EQ (steadyLeadAmount (p, 0.8 * row.switchFrequency), 0.0f) << row.balance;
        EXPECT_NEAR (steadyLeadAmount (p, 1.25 * row.switchFrequency), 1.0f, 1.0e-6f) << row.balance;

        // Where exactly the decision turns: between the two, lead at and above.
        double rhythm = 0.8 * row.switchFrequency, lead = 1.25 * row.switchFrequency;
        // Bisection: the middle replaces the side whose result it matches. For balance 0 the
        // bracket starts at 560.4 to 875.6 Hz, 315.2 Hz wide, and needs 11 halvings to fall below
        // 0.25 Hz, each a full 0.8 s analysis.
        while (lead - rhythm > 0.25)
        {
            const double middle = 0.5 * (rhythm + lead);
            (steadyLeadAmount (p, middle) > 0.5f ? lead : rhythm) = middle;
        }
        std::printf ("dynBal %.1f: switch at %.2f Hz\n", row.balance, 0.5 * (rhythm + lead));
        EXPECT_NEAR (0.5 * (rhythm + lead), row.switchFrequency, 1.5) << row.balance;
    }
}

TEST (DynamicControl, StepToLeadFlipsThenFollowsTheSquareRootCurve)
{
    VxPluginAudioProcessor p; // dynBal and dynSmooth at 0.5: band window 0.45 s, decisions 1.05 s
    auto& unit = p.dynamicControlUnit;
    unit.prepare (48000.0);
    // Decision window in samples: 1.05 s at 48 kHz is 50400.
    const int window = unit.decisionWindowLength;
    ASSERT_NEAR (window, 50400, 1);

    SineFeeder feeder;
    // Two seconds of 150 Hz settle the unit on rhythm.
    feeder.feed (unit, 150.0, 0.5f, 2.0);
    ASSERT_EQ (unit.leadAmount.load(), 0.0f);

    double flip = -1.0;
    double worstDeviation = 0.0;
    feeder.feed (unit, 2400.0, 0.5f, 1.5, [&] (double t)
    {
        const float amount = unit.leadAmount.load();
        if (flip < 0.0 && amount > 0.0f)
            flip = t - std::round (amount * amount * window) / 48000.0;
        if (flip >= 0.0)
        {
            const double expected = std::sqrt (std::min (1.0, (t - flip) * 48000.0 / window));
            worstDeviation = std::max (worstDeviation, std::abs (amount - expected));
        }
    });
    std::printf ("flip after %.4f s, worst deviation from the square-root curve %.5f\n", flip, worstDeviation);
    // The flip comes 0.156 s into the high note; 1.5 s leaves time to reach 1, as 0.156 + 1.05 is
    // under 1.5.
    EXPECT_NEAR (flip, 0.156, 0.01);
    EXPECT_LT (worstDeviation, 0.01);
    EXPECT_NEAR (unit.leadAmount.load(), 1.0f, 1.0e-6f);
}

TEST (DynamicControl, SilenceFreezesTheLeadAmount)
{
    VxPluginAudioProcessor p;
    auto& unit = p.dynamicControlUnit;
    // One note ends on lead and one on rhythm, so both ends of the range must hold.
    for (const double note : { 2400.0, 150.0 })
    {
        unit.prepare (48000.0);
        SineFeeder feeder;
        feeder.feed (unit, note, 0.5f, 2.5);
        const float before = unit.leadAmount.load();
        ASSERT_NEAR (before, note > 1000.0 ? 1.0f : 0.0f, 1.0e-6f);

        // Start outside 0..1 so the first block overwrites both.
        float lowest = 2.0f, highest = -1.0f;
        feeder.feed (unit, note, 0.0f, 3.0, [&] (double)
        {
            lowest = std::min (lowest, unit.leadAmount.load());
            highest = std::max (highest, unit.leadAmount.load());
        });
        EXPECT_EQ (lowest, before) << note;
        EXPECT_EQ (highest, before) << note;
    }
}

TEST (DynamicControl, SmoothingChangeMidRunLeavesNoStaleEnergy)
{
    VxPluginAudioProcessor p;
    auto& unit = p.dynamicControlUnit;
    unit.prepare (48000.0);

    // Both bands busy, then the windows grow and shrink while playing, then silence.
    SineFeeder low, high;
    // The two feeders only keep phases; the mix is built here and fed in 48-sample blocks, one per
    // millisecond.
    std::vector<float> mix (48);
    auto play = [&] (double seconds, float amplitude)
    {
        for (int b = 0; b < (int) (seconds * 1000.0); ++b)
        {
            for (size_t i = 0; i < mix.size(); ++i)
            {
                mix[i] = amplitude * (float) (std::sin (low.phase) + std::sin (high.phase));
                low.phase += 2.0 * juce::MathConstants<double>::pi * 150.0 / 48000.0;
                high.phase += 2.0 * juce::MathConstants<double>::pi * 2400.0 / 48000.0;
            }
            unit.analyse (mix.data(), (int) mix.size(), 1.0f);
        }
    };

    // One second of silence, longer than the largest band window of 0.55 s, must empty both band
    // sums.
    auto expectSilentBands = [&] (const char* what)
    {
        play (1.0, 0.0f);
        EXPECT_LT (bandLevel (unit, unit.lowSum, unit.lowBandGain), 1.0e-3f) << what;
        EXPECT_LT (bandLevel (unit, unit.highSum, unit.highBandGain), 1.0e-3f) << what;
    };

    // Growth: the window takes in ring entries that its sum never held.
    play (0.3, 0.4f);
    setParameter (p.apvts, "dynSmooth", 0.0f);
    play (0.5, 0.4f);
    setParameter (p.apvts, "dynSmooth", 1.0f);
    play (0.3, 0.4f);
    // At dynSmooth 1 the band window is 0.55 s, 26400 samples at 48 kHz.
    EXPECT_EQ (unit.bandWindowLength, (int) (0.55f * 48000.0f));
    // Both tones still register before the silence, so the later check measures a real fall.
    EXPECT_GT (bandLevel (unit, unit.lowSum, unit.lowBandGain), 0.3f);
    EXPECT_GT (bandLevel (unit, unit.highSum, unit.highBandGain), 0.3f);
    expectSilentBands ("after growth");

    // Shrink: entries beyond the new window would keep their energy in the sum.
    play (1.0, 0.4f);
    setParameter (p.apvts, "dynSmooth", 0.0f);
    play (0.5, 0.4f);
    expectSilentBands ("after shrink");
}

TEST (DynamicControl, LongPlayingLeavesNoResidueInTheBandSums)
{
    VxPluginAudioProcessor p;
    auto& unit = p.dynamicControlUnit;
    unit.prepare (48000.0);

    // A minute of loud plucked strings; rounding in the running sums must not leave a level that
    // silence can no longer get below the 0.01 hold threshold.
    auto notes = makePluckedStrings (48000.0, 60.0);
    for (auto& x : notes)
        x = juce::jlimit (-1.0f, 1.0f, 4.0f * x);
    // Only whole 128-sample blocks are fed; any shorter tail is dropped.
    for (size_t start = 0; start + 128 <= notes.size(); start += 128)
        unit.analyse (notes.data() + start, 128, 1.0f);

    // One second of silence, exactly 375 blocks of 128.
    const std::vector<float> silence (48000, 0.0f);
    for (size_t start = 0; start < silence.size(); start += 128)
        unit.analyse (silence.data() + start, 128, 1.0f);
    EXPECT_LT (bandLevel (unit, unit.lowSum, unit.lowBandGain), 1.0e-3f);
    EXPECT_LT (bandLevel (unit, unit.highSum, unit.highBandGain), 1.0e-3f);
}

TEST (DynamicControl, HighRatesKeepTheWindowsInsideTheRings)
{
    VxPluginAudioProcessor p;
    setParameter (p.apvts, "dynSmooth", 1.0f);
    auto& unit = p.dynamicControlUnit;
    unit.prepare (384000.0);
    // At 384 kHz and dynSmooth 1 the decision window is 1.8 s, 691200 samples; both windows must
    // fit inside their rings.
    EXPECT_EQ (unit.decisionWindowLength, (int) (1.8f * 384000.0f));
    EXPECT_LE (unit.decisionWindowLength, (int) unit.decisionRing.size());
    EXPECT_LE (unit.bandWindowLength, (int) unit.lowRing.size());

    SineFeeder feeder;
    feeder.rate = 384000.0;
    // Larger blocks keep the two-second run short at this rate.
    feeder.block.resize (512);
    feeder.feed (unit, 2400.0, 0.5f, 2.0);
    EXPECT_NEAR (unit.leadAmount.load(), 1.0f, 1.0e-3f);
}

TEST (DynamicControl, SlotNumbersOutsideTheTableAreIgnored)
{
    VxPluginAudioProcessor p;
    auto& unit = p.dynamicControlUnit;
    // Slot numbers of 10 and above, negative or huge, and an enable past the table.
    for (const char* id : { "dynRhytmVal_10", "dynLeadVal_12", "dynRhytmVal_-1", "dynLeadVal_1000000", "isDynOn_10" })
        unit.parameterChanged (id, 7.0f);
    for (int i = 0; i < VxDynamicControl_I::numSlots; ++i)
    {
        EXPECT_NE (unit.rhythmValues[i].load(), 7.0f);
        EXPECT_NE (unit.leadValues[i].load(), 7.0f);
        EXPECT_FALSE (unit.targetEnabled[i].load());
    }
    // No enable was accepted, so the unit stays not ready.
    EXPECT_FALSE (unit.isReady.load());

    // Slot 9 lies inside the table and is stored.
    unit.parameterChanged ("dynLeadVal_9", 0.7f);
    EXPECT_EQ (unit.leadValues[9].load(), 0.7f);
}

TEST (DynamicControl, MorphWritesEnabledTargetsAsHostGestures)
{
    VxPluginAudioProcessor p;
    auto& unit = p.dynamicControlUnit;
    unit.prepare (48000.0); // takes the slot values from the tree
    GestureCounter gestures;
    p.juce::AudioProcessor::addListener (&gestures);

    setParameter (p.apvts, "gain_1", 0.3f);
    setParameter (p.apvts, "isDynOn_1", 1.0f); // volume_1, rhythm -3 dB, lead +1 dB
    ASSERT_TRUE (unit.isReady.load());
    ASSERT_TRUE (unit.targetEnabled[1].load());

    // Halfway between rhythm -3 dB and lead +1 dB: -3 + 0.5 x 4 = -1 dB.
    unit.leadAmount.store (0.5f);
    unit.timerCallback();
    EXPECT_NEAR (p.volume_1Value->load(), -1.0f, 1.0e-4f);
    EXPECT_NEAR (p.apvts.getParameter ("volume_1")->getValue(), 0.4583f, 1.0e-4f);
    // One timer call writes the target inside one begin and end gesture pair.
    EXPECT_EQ (gestures.begins[indexOf (p, "volume_1")], 1);
    EXPECT_EQ (gestures.ends[indexOf (p, "volume_1")], 1);

    // Slots that are not enabled are left alone; a 0..1 slot is written as it is.
    EXPECT_NEAR (p.gain_1Value->load(), 0.3f, 1.0e-6f);
    EXPECT_EQ (gestures.begins[indexOf (p, "gain_1")], 0);
    setParameter (p.apvts, "isDynOn_6", 1.0f); // chorusLevel 0.2 .. 0.9
    // At 0.25, chorusLevel goes to 0.2 + 0.7 x 0.25 = 0.375 and volume_1 to -3 + 0.25 x 4 = -2 dB.
    unit.leadAmount.store (0.25f);
    unit.timerCallback();
    EXPECT_NEAR (p.chorusLevelValue->load(), 0.2f + 0.7f * 0.25f, 0.0051f); // the tree keeps 0.01 steps
    EXPECT_NEAR (p.volume_1Value->load(), -2.0f, 1.0e-4f);

    // The switch off, or no slot enabled: the targets stay where they are.
    setParameter (p.apvts, "isDynControlOn", 0.0f);
    unit.leadAmount.store (1.0f);
    unit.timerCallback();
    EXPECT_NEAR (p.volume_1Value->load(), -2.0f, 1.0e-4f);
    setParameter (p.apvts, "isDynControlOn", 1.0f);
    setParameter (p.apvts, "isDynOn_1", 0.0f);
    setParameter (p.apvts, "isDynOn_6", 0.0f);
    // With no slot enabled the unit is not ready, and the timer leaves volume_1 at -2 dB.
    EXPECT_FALSE (unit.isReady.load());
    unit.leadAmount.store (1.0f);
    unit.timerCallback();
    EXPECT_NEAR (p.volume_1Value->load(), -2.0f, 1.0e-4f);

    p.juce::AudioProcessor::removeListener (&gestures);
}

TEST (DynamicControl, TimerRunsOnceThePlaybackIsPrepared)
{
    VxPluginAudioProcessor p;
    setParameter (p.apvts, "isDynOn_3", 1.0f);
    // isDynOn_3 enables the slot that drives volume_2; the 6 dB set here shows the timer has
    // written over it.
    setParameter (p.apvts, "volume_2", 6.0f);
    p.prepareToPlay (48000.0, 128);

    // Nothing played yet: the rhythm value.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return std::abs (p.volume_2Value->load() - (-3.0f)) < 1.0e-4f; }));
}

TEST (DynamicControl, ChainRunsTheDetectorOnlyWhenOnAndReady)
{
    VxPluginAudioProcessor p;
    p.prepareToPlay (48000.0, 128);
    auto& unit = p.dynamicControlUnit;
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    auto run = [&]
    {
        for (int i = 0; i < 128; ++i)
            buffer.setSample (0, i, 0.5f * (float) std::sin (0.3 * i));
        // bandIndex moves only when analyse runs, so run reports whether the chain called the
        // detector for this block.
        const int before = unit.bandIndex;
        p.processBlock (buffer, midi);
        return unit.bandIndex != before;
    };

    EXPECT_FALSE (unit.isReady.load());
    // Nothing is enabled yet, so the detector is skipped.
    EXPECT_FALSE (run());
    setParameter (p.apvts, "isDynOn_0", 1.0f);
    EXPECT_TRUE (run());
    setParameter (p.apvts, "isDynControlOn", 0.0f);
    EXPECT_FALSE (run());

    // The detector sees the input after the input gain: a 2.4 kHz note turns to lead.
    setParameter (p.apvts, "isDynControlOn", 1.0f);
    // Clears the analysis before the note.
    p.resetAllProcessing();
    SineFeeder feeder;
    // Two seconds of 2.4 kHz at amplitude 0.5 on the left channel, 750 blocks of 128.
    for (int b = 0; b < 48000 * 2 / 128; ++b)
    {
        for (int i = 0; i < 128; ++i)
        {
            buffer.setSample (0, i, 0.5f * (float) std::sin (feeder.phase));
            feeder.phase += 2.0 * juce::MathConstants<double>::pi * 2400.0 / 48000.0;
        }
        p.processBlock (buffer, midi);
    }
    EXPECT_NEAR (unit.leadAmount.load(), 1.0f, 1.0e-6f);
}

TEST (DynamicControlThreading, ParameterChangesWhileAnalysing)
{
    VxPluginAudioProcessor p;
    auto& unit = p.dynamicControlUnit;
    unit.prepare (48000.0);

    std::atomic<bool> stop { false };
    // The audio thread analyses 10 ms chunks of a 300 Hz tone until told to stop.
    std::thread audio ([&]
    {
        SineFeeder feeder;
        while (! stop.load())
            feeder.feed (unit, 300.0, 0.5f, 0.01);
    });

    // Meanwhile this thread changes balance, smoothing and enables and resets the unit, 300 times.
    for (int i = 0; i < 300; ++i)
    {
        unit.parameterChanged ("dynBal", (float) (i % 11) / 10.0f);
        unit.parameterChanged ("dynSmooth", (float) (i % 7) / 6.0f);
        unit.parameterChanged ("isDynOn_" + juce::String (i % 10), (float) (i % 2));
        unit.reset();
        std::this_thread::yield();
    }
    stop.store (true);
    audio.join();

    // After the race the amount must still lie within 0..1.
    const float amount = unit.leadAmount.load();
    EXPECT_GE (amount, 0.0f);
    EXPECT_LE (amount, 1.0f);
}
