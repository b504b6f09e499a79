/*
 * Tests the delay unit of the plugin processor: echo time from tempo and division, the level law,
 * digital ping-pong, the 50 ms glide between times, analog filtering and stability, clearing on
 * switch-on, and the spill-over timer. Most tests use the DelayTest fixture, which owns a whole
 * processor, changes parameters through its tree and then drives delayUnit directly with run().
 * One test goes through processBlock to show spill-over in the full chain. Another renders a
 * scripted session at three rates and compares a hash of the output bits.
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
// Two equal-length channels of silence that a test fills, runs through the unit in place and then
// reads back.
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n) : left (n, 0.0f), right (n, 0.0f) {}
};

// A fresh processor for each test; delay is a reference into it, so parameters set on p and
// processing through delay act on the same unit.
class DelayTest : public ::testing::Test
{
protected:
    VxPluginAudioProcessor p;
    VxDelay_I& delay = p.delayUnit;

    // Changes a parameter by its id in the processor's tree; the unit picks up the change from
    // there, not from a direct field write.
    void set (const char* id, float value) { setParameter (p.apvts, id, value); }

    // Runs the unit alone over the signal, in blocks, as the chain would.
    void run (Stereo& s, bool withInput = true, int block = 512)
    {
        // The last block may be short: 36100 samples in blocks of 512 make 70 full blocks and one
        // of 260.
        for (size_t start = 0; start < s.left.size(); start += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, s.left.size() - start);
            // With withInput false the input stays out of the lines while echoes already in them
            // still sound, as the spill-over chain test shows.
            delay.process (s.left.data() + start, s.right.data() + start, n, withInput);
        }
    }

    // A single impulse at sample 0 on both channels, so every later non-zero sample is an echo.
    static Stereo impulse (size_t n, float amplitude = 1.0f)
    {
        Stereo s (n);
        s.left[0] = s.right[0] = amplitude;
        return s;
    }
};

// Index of the largest magnitude at or after from; ties keep the earliest, and a from past the end
// is returned as it is. Starting at 1 skips the dry impulse.
size_t argMaxAbs (const std::vector<float>& v, size_t from)
{
    size_t best = from;
    for (size_t i = from; i < v.size(); ++i)
        if (std::abs (v[i]) > std::abs (v[best]))
            best = i;
    return best;
}

// RMS over [from, to); to must be greater than from, or the division is by zero.
double rms (const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) (to - from));
}
} // namespace

TEST_F (DelayTest, FirstEchoComesAtTheDivisionOfTheTempo)
{
    // Expected sample of the first echo: at 80 bpm a beat lasts 60 / 80 = 0.75 s, 36000 samples at
    // 48 kHz; division 5 at 120 bpm gives 0.25 s, 12000 samples; 576000 samples at 96 kHz are 6 s.
    struct Row { float bpm; float division; double fs; size_t expected; };
    const Row rows[] = {
        { 80.0f, 8.0f, 48000.0, 36000 },
        { 120.0f, 5.0f, 48000.0, 12000 },
        { 180.0f, 0.0f, 44100.0, 2450 },
        { 40.0f, 14.0f, 96000.0, 576000 },
    };
    for (const auto& row : rows)
    {
        set ("delayBpm", row.bpm);
        set ("delayTimeDivision", row.division);
        set ("delayLevel", 1.0f);
        set ("delayFeedback", 0.0f);
        // Prepared after every row's settings, so each row starts from reset lines at its own
        // rate.
        p.prepareToPlay (row.fs, 512);

        // 100 samples past the expected echo, so the search sees the echo and a short tail after
        // it.
        auto s = impulse (row.expected + 100);
        run (s);
        EXPECT_EQ (s.left[0], 1.0f) << "the dry signal passes at full level";
        EXPECT_EQ (argMaxAbs (s.left, 1), row.expected) << row.bpm << " bpm, division " << row.division;
        EXPECT_NEAR (s.left[row.expected], 1.0f, 1e-3f);
    }
}

// Renderings of the unit pinned to the bit: a fixed script over plucked strings (glide, a switch of
// flavour and back, a stretch without input, a clear followed by a glide that reaches behind the
// clear) in irregular blocks. A change that reorders the arithmetic shows here.
TEST_F (DelayTest, RenderingsStayBitIdentical)
{
    // hash covers the bits of both output channels; seconds sets the length of the plucked-string
    // input and defaults to 3.
    struct Row { double fs; bool analog; bool pingPong; uint64_t hash; double seconds = 3.0; };
    const Row rows[] = {
        { 44100.0, false, false, 0xe2a7ccee5799aba1ull },
        { 44100.0, false, true, 0xaecf8a10acf73610ull },
        { 44100.0, true, false, 0x8954b73f0667af67ull },
        { 44100.0, true, true, 0x8c0d90dfe4806014ull },
        { 48000.0, false, false, 0xa4c30eaa76dd3466ull },
        { 48000.0, false, true, 0xd1d4b6d78aae8b18ull },
        { 48000.0, true, false, 0xd500492040e5a897ull },
        { 48000.0, true, true, 0xd5fd65d4ba17762dull },
        { 96000.0, false, false, 0x0043670ed879c1a8ull },
        { 96000.0, false, true, 0x24fa24eae7161548ull },
        { 96000.0, true, false, 0x4e2a417b1b157346ull },
        { 96000.0, true, true, 0x3ede9060bd8b5b63ull },
        // Long enough for the positions to go once round the lines.
        { 44100.0, true, true, 0xb01dcf0ed21e03e9ull, 32.0 },
    };
    for (const auto& row : rows)
    {
        set ("delayBpm", 180.0f);
        set ("delayTimeDivision", 0.0f);
        set ("delayLevel", 0.8f);
        set ("delayFeedback", 0.9f);
        set ("isDelayDigitalAnalog", row.analog ? 1.0f : 0.0f);
        set ("isDelayMonoStereo", row.pingPong ? 1.0f : 0.0f);
        // Only the unit is prepared and reset, so each row starts from empty lines at its own
        // rate.
        delay.prepare (row.fs);
        delay.reset();

        // Samples in one second; the stages of the script are fractions of it.
        const size_t second = (size_t) row.fs;
        Stereo s (0);
        s.left = makePluckedStrings (row.fs, row.seconds, 1);
        s.right = makePluckedStrings (row.fs, row.seconds, 2);

        size_t done = 0;
        int blockIndex = 0;
        // Feeds length samples from position done in irregular block sizes; done and blockIndex
        // persist across calls, so the block pattern continues from stage to stage.
        auto render = [&] (size_t length, bool withInput)
        {
            for (const size_t end = done + length; done < end; )
            {
                const int n = (int) std::min ((size_t) testsupport::irregularBlock (blockIndex++), end - done);
                delay.process (s.left.data() + done, s.right.data() + done, n, withInput);
                done += (size_t) n;
            }
        };
        // All but the last two seconds; the later stages take 1/2 + 1/4 + 1/4 + 1/8 s and the
        // final render the remaining 7/8 s, so the whole input is processed.
        render (s.left.size() - 2 * second, true);
        set ("delayTimeDivision", 5.0f); // a glide to three times the time
        render (second / 2, true);
        set ("isDelayDigitalAnalog", row.analog ? 0.0f : 1.0f);
        render (second / 4, true);
        set ("isDelayDigitalAnalog", row.analog ? 1.0f : 0.0f);
        // The stretch without input: only the echoes already in the lines sound.
        render (second / 4, false);
        // The clear is lazy: old content stays in the lines and must read as silence. Content
        // everywhere stands for a long run that went round the lines before the clear.
        for (auto& line : delay.lines)
            for (size_t i = 0; i < line.buffer.size(); ++i)
                line.buffer[i] = (float) (i % 199) / 199.0f - 0.5f;
        delay.reset();
        render (second / 8, true);
        set ("delayTimeDivision", 8.0f); // the glide reads back over slots written before the clear
        render (s.left.size() - done, true);

        // The left hash seeds the right one, so swapping the channels changes the result.
        const uint64_t hash = testsupport::hashBits (s.right, testsupport::hashBits (s.left));
        EXPECT_EQ (hash, row.hash) << row.fs << (row.analog ? " analog" : " digital") << (row.pingPong ? " ping-pong" : " dual mono")
                                   << ": 0x" << std::hex << hash;
    }
}

TEST_F (DelayTest, LevelLawAtTheLineInput)
{
    struct Row { float value; float level; };
    // Knob value against gain at the line input: 0.5 gives 0.2, so the law is not linear.
    const Row rows[] = { { 0.0f, 0.0f }, { 0.5f, 0.2f }, { 1.0f, 1.0f } };
    for (const auto& row : rows)
    {
        set ("delayLevel", row.value);
        set ("delayFeedback", 0.0f);
        p.prepareToPlay (48000.0, 512);
        // Default tempo and division give an echo at sample 36000 at 48 kHz; an impulse of 0.5
        // shows the level as a scale factor on it.
        auto s = impulse (36100, 0.5f);
        run (s);
        EXPECT_NEAR (delay.level, row.level, 1e-6f);
        EXPECT_NEAR (s.left[36000], 0.5f * row.level, 1e-6f);
        // With level 0 nothing reaches the lines, so every sample after the impulse must be
        // exactly zero.
        if (row.value == 0.0f)
            for (size_t i = 1; i < s.left.size(); ++i)
                ASSERT_EQ (s.left[i], 0.0f) << "level 0: the output is the input";
    }
}

TEST_F (DelayTest, DigitalPingPongCrossesAndAppliesFeedbackOncePerRoundTrip)
{
    set ("isDelayMonoStereo", 1.0f);
    set ("isDelayDigitalAnalog", 0.0f);
    set ("delayLevel", 0.5f);
    set ("delayFeedback", 1.0f);
    p.prepareToPlay (48000.0, 512);

    // Four echo periods of 36000 samples plus a short tail.
    auto s = impulse (4 * 36000 + 100);
    run (s);
    const float level = 0.2f;
    EXPECT_NEAR (s.left[36000], level, 1e-6f);
    EXPECT_EQ (s.right[36000], 0.0f);
    EXPECT_EQ (s.left[72000], 0.0f);
    EXPECT_NEAR (s.right[72000], level, 1e-6f);
    // The third echo, back on the left, is 0.7 times the first: full feedback scales by 0.7 once
    // per left-right round trip, so the right echo at 72000 is not reduced.
    EXPECT_NEAR (s.left[108000], 0.7f * level, 1e-6f);
    EXPECT_EQ (s.right[108000], 0.0f);
    EXPECT_NEAR (s.right[144000], 0.7f * level, 1e-6f);
    // The right input never enters the lines.
    EXPECT_EQ (s.right[0], 1.0f);
}

TEST_F (DelayTest, ChangingTheDivisionGlidesLinearlyOver50ms)
{
    // One block of silence settles currentDelay at the default 36000 samples before the change.
    p.prepareToPlay (48000.0, 512);
    Stereo silence (512);
    run (silence);
    ASSERT_EQ (delay.currentDelay, 36000.0f);

    set ("delayTimeDivision", 5.0f); // one eighth: 18000 samples at 80 bpm
    std::vector<float> trace;
    Stereo one (1);
    // One sample per call, so the trace holds currentDelay after each step of the glide.
    for (int i = 0; i < 2500; ++i)
    {
        delay.process (one.left.data(), one.right.data(), 1, true);
        trace.push_back (delay.currentDelay);
    }
    // 50 ms is 2400 samples at 48 kHz; from 36000 to 18000 each step is 18000 / 2400 = 7.5, so one
    // step gives 35992.5 and 1200 steps give 27000.
    EXPECT_NEAR (trace[0], 36000.0f - 18000.0f / 2400.0f, 0.05f);
    EXPECT_NEAR (trace[1199], 27000.0f, 0.5f);
    EXPECT_EQ (trace[2399], 18000.0f);
    EXPECT_EQ (delay.rampStepsLeft, 0);
    for (int i = 1; i < 2400; ++i)
        ASSERT_NEAR (trace[(size_t) i] - trace[(size_t) i - 1], -7.5f, 0.05f) << i;
}

TEST_F (DelayTest, AnalogRepeatsLoseLowsAndHighs)
{
    set ("isDelayMonoStereo", 0.0f);
    set ("isDelayDigitalAnalog", 1.0f);
    set ("delayLevel", 1.0f);
    set ("delayFeedback", 0.0f);
    set ("delayBpm", 180.0f);
    set ("delayTimeDivision", 0.0f); // 2667 samples
    p.prepareToPlay (48000.0, 512);

    // Gain of the echo alone at one frequency: the dry input is subtracted from the output, and
    // both RMS values start at sample 12000, well after the first echo at 2667.
    auto echoGain = [this] (double frequency)
    {
        p.prepareToPlay (48000.0, 512); // only resets: a fresh start for each tone
        const size_t n = 48000;
        Stereo s (n);
        for (size_t i = 0; i < n; ++i)
            s.left[i] = s.right[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / 48000.0);
        const Stereo dry = s;
        run (s);
        std::vector<float> echo (n);
        for (size_t i = 0; i < n; ++i)
            echo[i] = s.left[i] - dry.left[i];
        return rms (echo, 12000, n) / rms (dry.left, 12000, n);
    };

    const double at1k = echoGain (1000.0);
    const double at40 = echoGain (40.0);
    const double at8k = echoGain (8000.0);
    // 1 kHz keeps most of its level while 40 Hz and 8 kHz each lose more than half relative to it.
    EXPECT_GT (at1k, 0.8);
    EXPECT_LT (at40, 0.5 * at1k);
    EXPECT_LT (at8k, 0.5 * at1k);
}

TEST_F (DelayTest, AnalogPingPongAtFullFeedbackDoesNotGrowOver60Seconds)
{
    set ("isDelayMonoStereo", 1.0f);
    set ("isDelayDigitalAnalog", 1.0f);
    set ("delayLevel", 1.0f);
    set ("delayFeedback", 1.0f);
    set ("delayBpm", 180.0f);
    set ("delayTimeDivision", 0.0f);
    p.prepareToPlay (48000.0, 512);

    // 60 s at 48 kHz with noise only in the first second, level and feedback at full.
    const size_t n = 60 * 48000;
    Stereo s (n);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (size_t i = 0; i < 48000; ++i) // one second of noise, then silence
        s.left[i] = s.right[i] = noise (rng);
    run (s);

    // The reference is the second second, the first made only of echoes, on the louder channel.
    double firstSecond = std::max (rms (s.left, 48000, 96000), rms (s.right, 48000, 96000));
    double worstLater = 0.0;
    // Every later second must stay finite and below the reference, and the last must be 40 dB
    // under it.
    for (size_t second = 2; second < 60; ++second)
        worstLater = std::max ({ worstLater, rms (s.left, second * 48000, (second + 1) * 48000),
                                 rms (s.right, second * 48000, (second + 1) * 48000) });
    EXPECT_TRUE (std::isfinite (worstLater));
    EXPECT_LT (worstLater, firstSecond);
    EXPECT_LT (std::max (rms (s.left, n - 48000, n), rms (s.right, n - 48000, n)), 0.01 * firstSecond);
}

TEST_F (DelayTest, SwitchingOnStartsFromSilentLines)
{
    set ("delayLevel", 1.0f);
    set ("delayFeedback", 1.0f);
    set ("delayBpm", 180.0f);
    set ("delayTimeDivision", 0.0f);
    set ("isDelayOn", 1.0f);
    p.prepareToPlay (48000.0, 512);

    Stereo s (96000);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (auto& x : s.left)
        x = noise (rng);
    s.right = s.left;
    // Two seconds of noise at full feedback fill the lines.
    run (s);

    // Switching off and on again must clear the lines, so none of the circulating echoes come out.
    set ("isDelayOn", 0.0f);
    set ("isDelayOn", 1.0f);
    Stereo silence (96000);
    run (silence);
    for (size_t i = 0; i < silence.left.size(); ++i)
    {
        ASSERT_EQ (silence.left[i], 0.0f) << i;
        ASSERT_EQ (silence.right[i], 0.0f) << i;
    }

    // New input echoes as usual right after the clear.
    auto s2 = impulse (3000);
    run (s2);
    EXPECT_NEAR (s2.left[2667], 0.6667f, 2e-3f); // 2666.67 samples, read between two slots
}

TEST_F (DelayTest, SpillOverTimerLifecycle)
{
    // Without spill-over, switching off starts neither the spill-over state nor its timer.
    set ("isDelaySpillOverOn", 0.0f);
    set ("isDelayOn", 1.0f);
    set ("isDelayOn", 0.0f);
    EXPECT_FALSE (delay.spillOverActive.load());
    EXPECT_FALSE (delay.isTimerRunning());

    set ("isDelaySpillOverOn", 1.0f);
    set ("isDelayOn", 1.0f);
    set ("isDelayOn", 0.0f);
    EXPECT_TRUE (delay.spillOverActive.load());
    EXPECT_TRUE (delay.isTimerRunning());
    // The interval is in milliseconds: spill-over lasts 15 s unless it ends sooner.
    EXPECT_EQ (delay.getTimerInterval(), 15000);

    // Called directly, as the timer would fire; it ends spill-over and stops the timer.
    delay.timerCallback();
    EXPECT_FALSE (delay.spillOverActive.load());
    EXPECT_FALSE (delay.isTimerRunning());

    // Switching on during a spill-over ends it.
    set ("isDelayOn", 1.0f);
    set ("isDelayOn", 0.0f);
    ASSERT_TRUE (delay.spillOverActive.load());
    set ("isDelayOn", 1.0f);
    EXPECT_FALSE (delay.spillOverActive.load());
    EXPECT_FALSE (delay.isTimerRunning());
}

// Blocks of 500 samples, so block k starts at sample 500 k: with 120 bpm and division 2 the echo
// of the impulse at 0 lands on the first sample of block 12.
TEST (DelayChain, SpillOverRingsWithoutNewInputUntilTheTimerFires)
{
    VxPluginAudioProcessor p;
    setParameter (p.apvts, "delayLevel", 1.0f);
    setParameter (p.apvts, "delayFeedback", 1.0f);
    setParameter (p.apvts, "delayBpm", 120.0f);
    setParameter (p.apvts, "delayTimeDivision", 2.0f); // 6000 samples
    setParameter (p.apvts, "isDelayMonoStereo", 0.0f);
    setParameter (p.apvts, "isDelaySpillOverOn", 1.0f);
    setParameter (p.apvts, "isDelayOn", 1.0f);
    p.prepareToPlay (48000.0, 500);
    juce::MidiBuffer midi;

    // Processes one stereo block of silence with first at sample 0 of the left channel and returns
    // the processed block.
    auto block = [&p, &midi] (float first)
    {
        juce::AudioBuffer<float> b (2, 500);
        b.clear();
        b.setSample (0, 0, first);
        p.processBlock (b, midi);
        return b;
    };

    block (1.0f);
    for (int i = 1; i < 12; ++i)
        block (0.0f);
    // Switched off after twelve blocks, just before the first echo.
    setParameter (p.apvts, "isDelayOn", 0.0f);
    ASSERT_TRUE (p.delayUnit.spillOverActive.load());

    // The first echo (sample 6000) rings while spilling; an impulse sent at that moment passes dry
    // at full level but never enters the lines.
    auto at6000 = block (0.5f);
    // The 0.5 passes dry on top of the first echo at full level.
    EXPECT_EQ (at6000.getSample (0, 0), 0.5f + 1.0f);
    for (int i = 13; i < 24; ++i)
        block (0.0f);
    // Block 24 starts at sample 12000: the second echo is the first scaled by 0.7 from full
    // feedback.
    auto at12000 = block (0.0f);
    EXPECT_NEAR (at12000.getSample (0, 0), 0.7f, 1e-6f) << "second echo, nothing of the impulse sent while off";

    // Once spill-over ends, the lines fall silent at once and only the dry input passes.
    p.delayUnit.timerCallback();
    auto stopped = block (0.25f);
    EXPECT_EQ (stopped.getSample (0, 0), 0.25f);
    for (int i = 1; i < 500; ++i)
        ASSERT_EQ (stopped.getSample (0, i), 0.0f);

    // Without spill-over the echoes stop the moment the unit is switched off.
    setParameter (p.apvts, "isDelaySpillOverOn", 0.0f);
    setParameter (p.apvts, "isDelayOn", 1.0f);
    block (1.0f);
    for (int i = 1; i < 12; ++i)
        block (0.0f);
    setParameter (p.apvts, "isDelayOn", 0.0f);
    EXPECT_FALSE (p.delayUnit.spillOverActive.load());
    // 30 blocks cover samples 6000 to 21000, where echoes at 6000, 12000 and 18000 would have
    // fallen; both channels must stay silent.
    for (int i = 0; i < 30; ++i)
    {
        auto b = block (0.0f);
        ASSERT_EQ (b.getMagnitude (0, 500), 0.0f) << i;
        ASSERT_EQ (b.getMagnitude (1, 0, 500), 0.0f) << i;
    }
}
