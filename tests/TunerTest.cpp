/*
 * Tests VxTuner in two ways: through a small AudioProcessor that owns only the three parameters
 * the tuner listens to, and through the full processor. The helpers build a sine at a given peak
 * level in dBFS, feed it to the tuner block by block, and record detectedFrequency whenever
 * frameFill ends lower than its value before the block plus the block length, which marks a
 * completed frame. frameLength gives the frame the tests assume: 6144 samples below 96 kHz and
 * 24576 from there up. The tests check accuracy in cents across rates, the level gate and
 * frequency range, frame timing, independence from block size, re-preparation, the page and mute
 * switches, recovery from non-finite input, and switches made from another thread.
 */
#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"
#include "VxTuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

using testsupport::setParameter;

namespace
{
// The three parameters the tuner listens to, without a whole processor.
class TunerParameterHost : public juce::AudioProcessor
{
public:
    // apvts is declared before tuner, so it is built first and tuner can take it in its
    // initializer; the listeners are added in the body once both exist.
    TunerParameterHost() : apvts (*this, nullptr, "TUNER", layout())
    {
        for (const char* id : { "fxVisible", "isTunerMuted", "tunerPitch" })
            apvts.addParameterListener (id, &tuner);
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        // fxVisible defaults to 1, which keeps the tuner page hidden, while isTunerMuted defaults
        // to on.
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("fxVisible", 1), "FxVisible", 0.0f, 3.0f, 1.0f));
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("isTunerMuted", 1), "IsTunerMuted", true));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("tunerPitch", 1), "TunerPitch", 432.0f, 445.0f, 440.0f));
        return l;
    }

    // The remaining overrides are empty stubs that AudioProcessor requires; this host saves no
    // state and processes nothing.
    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
    VxTuner tuner { apvts };
};

std::vector<float> sine (double frequency, double peakDb, double rate, int numSamples)
{
    // Peak dBFS to linear amplitude, e.g. -20 dB gives 0.1; the sine starts at phase zero.
    const double amplitude = std::pow (10.0, peakDb / 20.0);
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
    return out;
}

// Feeds the signal in blocks and returns detectedFrequency after every completed frame.
std::vector<double> estimates (VxTuner& tuner, const std::vector<float>& signal, int blockSize)
{
    std::vector<double> result;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, signal.size() - start);
        // Wraps the first n samples of the one buffer, so a short final block needs no new
        // allocation; both channels get the same signal.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        block.copyFrom (0, 0, signal.data() + start, n);
        block.copyFrom (1, 0, signal.data() + start, n);
        const int fillBefore = tuner.frameFill;
        tuner.process (block);
        // A completed frame resets the fill, e.g. with a 6144-sample frame and 128-sample blocks,
        // the 48th block takes the fill from 6016 to 0 instead of 6144. A block that completes
        // more than one frame still yields only one entry.
        if (tuner.frameFill < fillBefore + n)
            result.push_back (tuner.detectedFrequency.load());
    }
    return result;
}

// Ratio to cents, e.g. 441 Hz against 440 Hz gives about +3.93.
double cents (double estimate, double frequency) { return 1200.0 * std::log2 (estimate / frequency); }

int frameLength (double rate) { return rate < 96000.0 ? 6 * 1024 : 12 * 2048; }

// Worst cents error of a steady -20 dBFS sine over three frames. The first frame holds the onset
// (the sine starts from silence with the frame) and is left out of the steady figure; it is only
// required to be near.
double worstCents (double rate, double frequency, double* onsetCents = nullptr)
{
    TunerParameterHost host;
    host.tuner.prepare (rate, 128, 0.0f, 0.0f);
    // Four frames of signal; the first holds the onset and the other three give the steady figure.
    const auto found = estimates (host.tuner, sine (frequency, -20.0, rate, 4 * frameLength (rate)), 128);
    // 1.0e9 marks a run that went wrong, so it fails any tolerance: the wrong number of frames, or
    // an onset more than 5 cents off.
    if (found.size() != 4 || std::abs (cents (found[0], frequency)) > 5.0)
        return 1.0e9;
    if (onsetCents != nullptr)
        *onsetCents = cents (found[0], frequency);
    double worst = 0.0;
    for (size_t i = 1; i < found.size(); ++i)
        worst = std::max (worst, found[i] > 1.0 ? std::abs (cents (found[i], frequency)) : 1.0e9);
    return worst;
}
} // namespace

// Low notes must stay within 1 cent and the upper range within 3 cents at each rate; every figure
// is printed so drift can be read from the log.
TEST (Tuner, CentsErrorOfSinesAcrossRates)
{
    const double lowRange[] = { 41.2, 55.0, 73.42, 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 440.0 };
    const double highRange[] = { 523.25, 659.26, 783.99, 880.0, 1000.0 };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (double f : lowRange)
        {
            double onset = 0.0;
            const double worst = worstCents (rate, f, &onset);
            std::printf ("rate %6.0f  f %7.2f  steady worst %.3f cents  first frame %+.3f\n", rate, f, worst, onset);
            EXPECT_LE (worst, 1.0) << rate << " Hz, " << f << " Hz";
        }
        for (double f : highRange)
        {
            double onset = 0.0;
            const double worst = worstCents (rate, f, &onset);
            std::printf ("rate %6.0f  f %7.2f  steady worst %.3f cents  first frame %+.3f\n", rate, f, worst, onset);
            EXPECT_LE (worst, 3.0) << rate << " Hz, " << f << " Hz";
        }
    }
}

TEST (Tuner, LagWindowStaysInsideTheFrameAt88k)
{
    // At 88.2 kHz the lag window for 26 Hz would reach past the 1024-sample frame.
    for (double f : { 41.2, 110.0, 440.0 })
        EXPECT_LE (worstCents (88200.0, f), 1.0) << f;
}

// Each case runs three 48 kHz frames. A detected case must be within 2 cents in every frame, and
// an undetected one must read exactly 1.0 in every frame.
TEST (Tuner, LevelGateAndRangeGiveNoPitch)
{
    struct Case { double frequency, peakDb; bool detected; };
    const Case cases[] = {
        { 110.0, -55.0, true },   // RMS -58 dB: above the -60 dB gate
        { 110.0, -58.0, false },  // RMS -61 dB: below it
        { 110.0, -65.0, false },
        { 20.0, -20.0, false },   // below 26 Hz
        { 1500.0, -20.0, false }, // above 1400 Hz
    };
    for (const auto& c : cases)
    {
        TunerParameterHost host;
        host.tuner.prepare (48000.0, 128, 0.0f, 0.0f);
        const auto found = estimates (host.tuner, sine (c.frequency, c.peakDb, 48000.0, 3 * 6144), 128);
        ASSERT_EQ (found.size(), 3u);
        for (double e : found)
        {
            if (c.detected)
                EXPECT_NEAR (cents (e, c.frequency), 0.0, 2.0) << c.frequency << " Hz at " << c.peakDb << " dB";
            else
                EXPECT_EQ (e, 1.0) << c.frequency << " Hz at " << c.peakDb << " dB";
        }
    }
}

TEST (Tuner, NoUpdateBeforeOneFullFrame)
{
    TunerParameterHost host;
    auto& tuner = host.tuner;
    tuner.prepare (48000.0, 512, 0.0f, 0.0f);
    const auto signal = sine (110.0, -20.0, 48000.0, 2 * 6144);

    // 6143 samples in 512-sample blocks are eleven full blocks plus 511, one short of the frame,
    // so detectedFrequency keeps its initial 0.0.
    estimates (tuner, { signal.begin(), signal.begin() + 6143 }, 512);
    EXPECT_EQ (tuner.detectedFrequency.load(), 0.0);
    EXPECT_EQ (tuner.frameFill, 6143);

    // The sample that completes the frame brings the estimate; a block that finishes one frame and
    // starts the next leaves the rest in the frame buffer.
    estimates (tuner, { signal.begin() + 6143, signal.begin() + 6143 + 100 }, 512);
    EXPECT_NEAR (cents (tuner.detectedFrequency.load(), 110.0), 0.0, 2.0);
    EXPECT_EQ (tuner.frameFill, 99);
}

TEST (Tuner, BlockSizeDoesNotChangeTheEstimates)
{
    // A glide, so that every frame gives a different estimate.
    const double rate = 48000.0;
    // 77 samples past eight frames, so exactly eight estimates come out and the last block is
    // partial.
    std::vector<float> signal (8 * 6144 + 77);
    double phase = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        // The frequency rises exponentially from 80 Hz towards 400 Hz over the whole signal.
        const double f = 80.0 * std::pow (5.0, (double) i / (double) signal.size());
        phase += 2.0 * juce::MathConstants<double>::pi * f / rate;
        signal[i] = 0.3f * (float) std::sin (phase);
    }

    std::vector<std::vector<double>> runs;
    // Blocks of 100 and 500 don't divide 6144, so frames complete mid-block; 128 does. All three
    // must give identical estimates.
    for (int blockSize : { 100, 128, 500 })
    {
        TunerParameterHost host;
        host.tuner.prepare (rate, blockSize, 0.0f, 0.0f);
        runs.push_back (estimates (host.tuner, signal, blockSize));
    }
    ASSERT_EQ (runs[0].size(), 8u);
    EXPECT_EQ (runs[0], runs[1]);
    EXPECT_EQ (runs[0], runs[2]);
    EXPECT_GT (runs[0].back(), runs[0].front());
}

TEST (Tuner, RateChangeMidFrameAndOversizeBlocks)
{
    TunerParameterHost host;
    auto& tuner = host.tuner;

    // 20000 samples into a 96 kHz frame (24576), then 48 kHz, whose frame holds only 6144.
    tuner.prepare (96000.0, 256, 0.0f, 0.0f);
    estimates (tuner, sine (220.0, -20.0, 96000.0, 20000), 256);
    // 20000 is short of the 24576-sample frame at 96 kHz, so no estimate has been made yet.
    EXPECT_EQ (tuner.frameFill, 20000);

    tuner.prepare (48000.0, 128, 0.0f, 0.0f);
    // prepare at a new rate drops the partly filled frame.
    EXPECT_EQ (tuner.frameFill, 0);
    const auto signal = sine (110.0, -20.0, 48000.0, 4 * 6144);

    // Blocks far longer than the prepared 128 samples.
    const auto oversize = estimates (tuner, signal, 3 * 6144);
    ASSERT_FALSE (oversize.empty());
    EXPECT_NEAR (cents (tuner.detectedFrequency.load(), 110.0), 0.0, 1.0);

    TunerParameterHost reference;
    reference.tuner.prepare (48000.0, 128, 0.0f, 0.0f);
    estimates (reference.tuner, signal, 128);
    // The final estimate must equal, bit for bit, the one from 128-sample blocks.
    EXPECT_EQ (tuner.detectedFrequency.load(), reference.tuner.detectedFrequency.load());
}

TEST (Tuner, PageAndMuteSwitches)
{
    TunerParameterHost host;
    auto& tuner = host.tuner;
    // With 1 and 1 here the tuner starts hidden and muted, as the two checks below confirm.
    tuner.prepare (48000.0, 256, 1.0f, 1.0f);
    EXPECT_FALSE (tuner.isActive.load());
    EXPECT_TRUE (tuner.isMuted.load());

    juce::AudioBuffer<float> block (2, 256);
    auto fill = [&block]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                block.setSample (c, i, 0.25f);
    };

    // Page hidden: no analysis, no mute.
    fill();
    tuner.process (block);
    // Hidden, the block passes untouched even though mute is on.
    EXPECT_EQ (block.getMagnitude (0, 256), 0.25f);
    EXPECT_EQ (tuner.frameFill, 0);

    // Page shown and muted: every channel silent, the analysis runs.
    setParameter (host.apvts, "fxVisible", 0.0f);
    EXPECT_TRUE (tuner.isActive.load());
    fill();
    tuner.process (block);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (tuner.frameFill, 256);

    setParameter (host.apvts, "isTunerMuted", 0.0f);
    fill();
    tuner.process (block);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.25f);

    // Any page other than exactly 0 hides the tuner; the estimate and fill level stay.
    setParameter (host.apvts, "fxVisible", 0.01f);
    EXPECT_FALSE (tuner.isActive.load());
    tuner.process (block);
    // The hidden block is not analysed: the fill stays at the 512 from the two shown blocks.
    EXPECT_EQ (tuner.frameFill, 512);

    // Showing the page again clears the frame before the next analysis step.
    setParameter (host.apvts, "fxVisible", 0.0f);
    // A zero-length block runs the step that follows showing the page, without adding samples.
    juce::AudioBuffer<float> empty (2, 0);
    tuner.process (empty);
    EXPECT_EQ (tuner.frameBuffer.getMagnitude (0, 6144), 0.0f);
    EXPECT_EQ (tuner.frameFill, 512);
}

TEST (Tuner, ChainMutesOnlyOnTheTunerPage)
{
    VxPluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    auto run = [&]
    {
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));
        buffer.clear (1, 0, 256);
        processor.processBlock (buffer, midi);
        return buffer.getMagnitude (0, 256);
    };

    // The processor starts muted but on a page other than the tuner, so the first block keeps its
    // 0.5 sine.
    ASSERT_TRUE (processor.isTunerMutedValue->load() != 0.0f);
    EXPECT_GT (run(), 0.1f);
    setParameter (processor.apvts, "fxVisible", 0.0f);
    EXPECT_EQ (run(), 0.0f);
    EXPECT_EQ (processor.tunerUnit.frameFill, 256);
    setParameter (processor.apvts, "isTunerMuted", 0.0f);
    EXPECT_GT (run(), 0.1f);

    // The tuner keeps its state through the NaN guard's reset.
    processor.resetAllProcessing();
    // Two blocks were analysed on the tuner page, the muted and the unmuted one, so the fill is
    // 512.
    EXPECT_EQ (processor.tunerUnit.frameFill, 512);
}

TEST (Tuner, RecoversFromANonFiniteInputSample)
{
    // Unmuted, the bad sample reaches the output and the chain's guard fires; muted, the tuner
    // silences the block first and the guard never sees it.
    struct Case { float bad; bool muted; };
    const Case cases[] = { { std::numeric_limits<float>::quiet_NaN(), false },
                           { std::numeric_limits<float>::quiet_NaN(), true },
                           { std::numeric_limits<float>::infinity(), false },
                           { -std::numeric_limits<float>::infinity(), true } };
    for (const auto& c : cases)
    {
        VxPluginAudioProcessor processor;
        // Page and mute are set before prepareToPlay, so the tuner is active from the first block.
        setParameter (processor.apvts, "fxVisible", 0.0f);
        setParameter (processor.apvts, "isTunerMuted", c.muted ? 1.0f : 0.0f);
        processor.prepareToPlay (48000.0, 256);
        auto& tuner = processor.tunerUnit;

        const auto signal = sine (196.0, -20.0, 48000.0, 16 * 6144);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        size_t position = 0;
        int framesDone = 0;
        auto feed = [&] (int poisonAt)
        {
            buffer.copyFrom (0, 0, signal.data() + position, 256);
            buffer.clear (1, 0, 256);
            if (poisonAt >= 0)
                buffer.setSample (0, poisonAt, c.bad);
            position += 256;
            const int before = tuner.frameFill;
            processor.processBlock (buffer, midi);
            // Same frame-completion test as in estimates, counted through the full chain.
            if (tuner.frameFill < before + 256)
                ++framesDone;
        };

        while (framesDone < 2)
            feed (-1);
        ASSERT_NEAR (cents (tuner.detectedFrequency.load(), 196.0), 0.0, 2.0);

        // The frame that holds the bad sample is lost; two frames after it at most, the tuner
        // reads the sine again.
        feed (17);
        const int framesAtFault = framesDone;
        // Requires three more completed frames after the one that held the bad block.
        while (framesDone < framesAtFault + 3)
            feed (-1);
        EXPECT_NEAR (cents (tuner.detectedFrequency.load(), 196.0), 0.0, 2.0) << c.bad << (c.muted ? " muted" : "");
    }
}

TEST (TunerThreading, PageSwitchesWhileProcessing)
{
    TunerParameterHost host;
    auto& tuner = host.tuner;
    tuner.prepare (48000.0, 256, 0.0f, 0.0f);
    // The same 256-sample block is repeated, so the phase jumps at each block edge and the
    // estimate itself is not checked.
    const auto signal = sine (196.0, -20.0, 48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        while (! stop.load())
        {
            block.copyFrom (0, 0, signal.data(), 256);
            tuner.process (block);
            juce::ignoreUnused (tuner.detectedFrequency.load());
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        // Called directly from the test thread while the audio thread processes. Even rounds show
        // the page, odd rounds hide it, and every third round mutes.
        tuner.parameterChanged ("fxVisible", (float) (i % 2));
        tuner.parameterChanged ("isTunerMuted", (float) (i % 3 == 0));
        const double seen = tuner.detectedFrequency.load();
        // The value read must be the initial 0.0 or a whole written value of at least 1.0, never a
        // torn one.
        EXPECT_TRUE (seen == 0.0 || seen >= 1.0);
        std::this_thread::yield();
    }
    stop.store (true);
    audio.join();
}
