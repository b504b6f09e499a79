#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using testsupport::setParameter;

namespace
{
float maxAbs (const juce::AudioBuffer<float>& b, int channel)
{
    return juce::FloatVectorOperations::findMaximum (b.getReadPointer (channel), b.getNumSamples()) > -juce::FloatVectorOperations::findMinimum (b.getReadPointer (channel), b.getNumSamples())
               ? juce::FloatVectorOperations::findMaximum (b.getReadPointer (channel), b.getNumSamples())
               : -juce::FloatVectorOperations::findMinimum (b.getReadPointer (channel), b.getNumSamples());
}

juce::AudioBuffer<float> monoInput (int n, const std::function<float (int)>& f)
{
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    for (int i = 0; i < n; ++i)
        b.setSample (0, i, f (i));
    return b;
}
} // namespace

TEST (Chain, AllUnitsOffIsInputTimesTheTwoGains)
{
    VxPluginAudioProcessor p;
    setParameter (p.apvts, "inputGaindB", 6.0f);
    setParameter (p.apvts, "outputGaindB", -3.5f);
    p.prepareToPlay (48000.0, 256);

    auto buffer = monoInput (256, [] (int i) { return 0.3f * std::sin ((float) i * 0.05f); });
    const auto input = buffer;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    const float inGain = p.inputGain.load(), outGain = p.outputGain.load();
    for (int i = 0; i < 256; ++i)
    {
        const float expected = input.getSample (0, i) * inGain * outGain;
        ASSERT_EQ (buffer.getSample (0, i), expected) << i;
        ASSERT_EQ (buffer.getSample (1, i), expected) << i;
    }
}

TEST (Chain, MeterRule)
{
    VxPluginAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    // A sine at a quarter of the rate hits its peak exactly.
    auto sine = monoInput (512, [] (int i) { return 0.5f * std::sin ((float) i * juce::MathConstants<float>::halfPi); });
    p.processBlock (sine, midi);
    EXPECT_NEAR (p.meterLevels[0].load(), 0.5f, 2e-4);
    EXPECT_EQ (p.meterLevels[1].load(), p.meterLevels[0].load());
    EXPECT_NEAR (p.meterLevels[2].load(), 0.5f, 2e-4);
    EXPECT_NEAR (p.meterLevels[3].load(), 0.5f, 2e-4);

    VxPluginAudioProcessor q;
    q.prepareToPlay (48000.0, 512);
    auto negative = monoInput (512, [] (int i) { return -0.2f - 0.7f * (float) (i % 7) / 7.0f; });
    q.processBlock (negative, midi);
    EXPECT_EQ (q.meterLevels[0].load(), 0.0f);
    EXPECT_EQ (q.meterLevels[2].load(), 0.0f);

    // One full-scale sample, then silence: below 0.001 and snapped to 0 after about 86,000 samples.
    VxPluginAudioProcessor r;
    r.prepareToPlay (48000.0, 1000);
    auto impulse = monoInput (1000, [] (int i) { return i == 0 ? 1.0f : 0.0f; });
    r.processBlock (impulse, midi);
    int samples = 1000;
    while (r.meterLevels[0].load() > 0.0f && samples < 200000)
    {
        juce::AudioBuffer<float> silence (2, 1000);
        silence.clear();
        r.processBlock (silence, midi);
        samples += 1000;
    }
    EXPECT_GE (samples, 86000);
    EXPECT_LE (samples, 88000);
}

TEST (Chain, OutputLimiterOnlyInTheStandaloneApplication)
{
    auto square = [] { return monoInput (4800, [] (int i) { return (i / 24) % 2 == 0 ? 1.0f : -1.0f; }); };
    juce::MidiBuffer midi;

    {
        testsupport::ScopedStandalone standalone;
        VxPluginAudioProcessor p;
        setParameter (p.apvts, "outputGaindB", 20.0f);
        p.prepareToPlay (48000.0, 480);
        for (int round = 0; round < 3; ++round)
        {
            auto b = square();
            p.processBlock (b, midi);
            EXPECT_LE (maxAbs (b, 0), 0.94406f + 1e-6f);
            EXPECT_LE (maxAbs (b, 1), 0.94406f + 1e-6f);
        }
    }
    {
        VxPluginAudioProcessor p;
        setParameter (p.apvts, "outputGaindB", 20.0f);
        p.prepareToPlay (48000.0, 480);
        auto b = square();
        p.processBlock (b, midi);
        EXPECT_NEAR (maxAbs (b, 0), 10.0f, 1e-3);
    }
}

TEST (Chain, NonFiniteOutputSilencesTheBlockAndTheLimiterRecovers)
{
    testsupport::ScopedStandalone standalone;
    juce::MidiBuffer midi;

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        VxPluginAudioProcessor p;
        setParameter (p.apvts, "outputGaindB", 20.0f);
        p.prepareToPlay (48000.0, 256);
        auto b = monoInput (256, [bad] (int i) { return i == 100 ? bad : 0.5f; });
        p.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (b.getSample (ch, i), 0.0f);

        auto next = monoInput (256, [] (int i) { return i % 2 == 0 ? 1.0f : -1.0f; });
        p.processBlock (next, midi);
        EXPECT_LE (maxAbs (next, 0), 0.94406f + 1e-6f);
        EXPECT_GT (maxAbs (next, 0), 0.5f);
    }
}

TEST (Chain, NonFiniteOnOneChannelClearsBothAndResetsTheStatefulUnits)
{
    // A right delay line gone bad puts non-finite samples on channel 1 only. The guard must clear
    // both channels and bring the delay, reverb and amplifier back to their reset state: from then
    // on the chain sounds exactly like a freshly prepared one.
    juce::MidiBuffer midi;
    VxPluginAudioProcessor guarded, fresh;
    for (auto* p : { &guarded, &fresh })
    {
        setParameter (p->apvts, "isDynControlOn", 0.0f);
        for (const char* id : { "isDelayOn", "isReverbOn", "isAmpOn" })
            setParameter (p->apvts, id, 1.0f);
        setParameter (p->apvts, "isDelayMonoStereo", 0.0f); // dual mono: the left line stays clean
        setParameter (p->apvts, "delayFeedback", 0.6f);
        setParameter (p->apvts, "delayTimeDivision", 0.0f);
    }
    guarded.prepareToPlay (48000.0, 256);
    fresh.prepareToPlay (48000.0, 256);
    // The amplifier mutes and fades in once after it is built, not after a reset: the fresh one
    // plays as if that were over, as it is for the guarded one.
    fresh.ampUnit.channel1Model.startupFadeActive = false;
    fresh.ampUnit.channel2Model.startupFadeActive = false;

    auto signal = [] (int offset) { return monoInput (256, [offset] (int i) { return 0.3f * std::sin ((float) (i + offset) * 0.07f); }); };
    for (int k = 0; k < 200; ++k)
    {
        auto b = signal (k * 256);
        guarded.processBlock (b, midi);
    }

    auto& right = guarded.delayUnit.lines[1];
    std::fill (right.buffer.begin(), right.buffer.end(), std::numeric_limits<float>::quiet_NaN());
    right.writtenSinceClear = VxDelay_I::lineSize;
    auto poisoned = signal (0);
    guarded.processBlock (poisoned, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (poisoned.getSample (ch, i), 0.0f) << ch << " " << i;

    for (int k = 0; k < 150; ++k)
    {
        auto a = signal (k * 256), b = a;
        guarded.processBlock (a, midi);
        fresh.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << k << " channel " << ch << " sample " << i;
    }
}

TEST (Chain, MidiHandOff)
{
    VxPluginAudioProcessor p;
    p.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> b (2, 128);

    juce::MidiBuffer first, second;
    first.addEvent (juce::MidiMessage::programChange (1, 7), 10);
    second.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 5);
    second.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 90);
    second.addEvent (juce::MidiMessage::programChange (1, 2), 120);
    const auto secondCopy = second;

    // Two blocks before the message thread runs: only the second block's events, renumbered 0..k-1.
    b.clear();
    p.processBlock (b, first);
    b.clear();
    p.processBlock (b, second);
    EXPECT_EQ (second.getNumEvents(), secondCopy.getNumEvents()); // the host's buffer is untouched

    std::vector<int> positions;
    std::vector<juce::MidiMessage> messages;
    for (const auto m : p.pendingMidi)
    {
        positions.push_back (m.samplePosition);
        messages.push_back (m.getMessage());
    }
    ASSERT_EQ (positions, (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE (messages[0].isController());
    EXPECT_TRUE (messages[2].isProgramChange());

    // While the message thread holds the hand-off, a block's MIDI is dropped.
    p.midiQueueBusy = true;
    b.clear();
    p.processBlock (b, first);
    EXPECT_EQ (p.pendingMidi.getNumEvents(), 3);
    p.midiQueueBusy = false;

    // A block without MIDI leaves the pending copy alone.
    juce::MidiBuffer none;
    b.clear();
    p.processBlock (b, none);
    EXPECT_EQ (p.pendingMidi.getNumEvents(), 3);

    // A long system-exclusive message travels as a one-byte stand-in and grows nothing.
    juce::MidiBuffer sysex;
    std::vector<juce::uint8> payload (3000, 0x11);
    sysex.addEvent (juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size()), 0);
    b.clear();
    p.processBlock (b, sysex);
    ASSERT_EQ (p.pendingMidi.getNumEvents(), 1);
    EXPECT_EQ ((*p.pendingMidi.begin()).numBytes, 1);
}

TEST (Chain, PreparationSkipsUnchangedIntegerRateAndBlockSize)
{
    VxPluginAudioProcessor p;
    EXPECT_FALSE (p.hasBeenPrepared());
    p.prepareToPlay (48000.0, 1); // matches the initial values, yet must prepare fully
    EXPECT_TRUE (p.hasBeenPrepared());

    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (p.currentSampleRate, 44100.0);
    p.prepareToPlay (44100.4, 256);
    EXPECT_EQ (p.currentSampleRate, 44100.0);
    p.prepareToPlay (44100.4, 512);
    EXPECT_EQ (p.currentSampleRate, 44100.4);
    EXPECT_EQ (p.currentBlockSize, 512);
}

TEST (Chain, ZeroSampleBlockStillHandsOverMidi)
{
    VxPluginAudioProcessor p;
    p.prepareToPlay (48000.0, 128);
    p.meterLevels[0] = 0.25f;
    p.meterLevels[1] = 0.0f;

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
    p.processBlock (empty, midi);
    EXPECT_EQ (p.pendingMidi.getNumEvents(), 1);
    EXPECT_EQ (p.meterLevels[1].load(), 0.25f);
}

TEST (Chain, LongBlocksRunInSlicesWithTheSameResult)
{
    // With every unit off the result is exact; the stateful units (time effects with their
    // modulation, the amplifier's recurrent model, the cabinet) must carry their state across the
    // slices. Only the cabinet's partitioned convolution rounds differently with other block sizes.
    struct Row { const char* what; std::vector<const char*> switches; float tolerance; };
    const Row rows[] = {
        { "every unit off", {}, 0.0f },
        { "stateful units on", { "isDelayOn", "isReverbOn", "isChorusOn", "isAmpOn", "isCabOn", "isPhaserOn" }, 1e-5f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        VxPluginAudioProcessor sliced, whole;
        for (auto* p : { &sliced, &whole })
        {
            setParameter (p->apvts, "isDynControlOn", 0.0f);
            for (const char* id : row.switches)
                setParameter (p->apvts, id, 1.0f);
            setParameter (p->apvts, "isChorusMonoStereo", 2.0f);
        }
        sliced.prepareToPlay (48000.0, 64);
        whole.prepareToPlay (48000.0, 1024);
        juce::MidiBuffer midi;

        // The same silence into both until both cabinets have their response, then a second more:
        // each cabinet fades its response in from the block where it arrived. Until the loader
        // thread delivers it, a prepared convolution holds a one-sample identity response.
        auto silence = [&] (int blocks)
        {
            for (int k = 0; k < blocks; ++k)
                for (auto* p : { &sliced, &whole })
                {
                    auto b = monoInput (1000, [] (int) { return 0.0f; });
                    p->processBlock (b, midi);
                }
        };
        const bool cabinet = ! row.switches.empty();
        ASSERT_TRUE (testsupport::pumpUntil ([&]
        {
            silence (1);
            return ! cabinet || (sliced.cabConvolution.getCurrentIRSize() > 1 && whole.cabConvolution.getCurrentIRSize() > 1);
        }, 5000));
        silence (50);

        auto a = monoInput (24000, [] (int i) { return 0.4f * std::sin ((float) i * 0.01f) * (i % 6000 < 3000 ? 1.0f : 0.0f); });
        auto b = a;
        float peak = 0.0f;
        for (int start = 0; start < 24000; start += 1000)
        {
            juce::AudioBuffer<float> x (a.getArrayOfWritePointers(), 2, start, 1000);
            juce::AudioBuffer<float> y (b.getArrayOfWritePointers(), 2, start, 1000);
            sliced.processBlock (x, midi);
            whole.processBlock (y, midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 24000; ++i)
            {
                peak = std::max (peak, std::abs (b.getSample (ch, i)));
                ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), row.tolerance) << ch << " " << i;
            }
        EXPECT_GT (peak, 0.01f);
    }
}

TEST (Chain, ResetRequestedFromOutsideIsServedByTheNextBlock)
{
    testsupport::ScopedStandalone standalone;
    VxPluginAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    // A limiter still pulled down by an earlier peak would turn 0.5 into about 0.1.
    p.outputLimiter.envelope[0] = p.outputLimiter.envelope[1] = 5.0f;
    p.requestResetAllProcessing();
    EXPECT_EQ (p.outputLimiter.envelope[0], 5.0f); // nothing touched outside the audio thread

    auto b = monoInput (64, [] (int) { return 0.5f; });
    p.processBlock (b, midi);
    EXPECT_EQ (b.getSample (0, 0), 0.5f);
    EXPECT_EQ (b.getSample (1, 63), 0.5f);
}

namespace
{
// A host's play head that reports only whether its transport runs.
class TransportOnlyPlayHead : public juce::AudioPlayHead
{
public:
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }
};
} // namespace

// Two renders of the same material give the same result with the time-based effects on, whether
// the host reports its transport starting or only switches the plug-in to offline processing for
// the render (an LV2 on an audio track in Ardour gets no transport position at all).
TEST (Chain, RendersRepeatWhenTheHostStartsItsTransportOrRendersOffline)
{
    struct Host { const char* what; bool reportsTransport; };
    const Host hosts[] = { { "transport reported", true }, { "offline render without transport", false } };
    const char* effects[] = { "isChorusOn", "isPhaserOn", "isReverbOn", "isDelayOn" };

    constexpr int blockSize = 512;
    for (const auto& host : hosts)
        for (const char* effect : effects)
        {
            SCOPED_TRACE (juce::String (host.what) + ", " + effect);
            VxPluginAudioProcessor p;
            TransportOnlyPlayHead playHead;
            if (host.reportsTransport)
                p.setPlayHead (&playHead);
            setParameter (p.apvts, "isDynControlOn", 0.0f);
            setParameter (p.apvts, effect, 1.0f);
            p.prepareToPlay (48000.0, blockSize);
            juce::MidiBuffer midi;

            // The same tone from the same start in every render, as a session plays it.
            auto play = [&] (int blocks, int firstSample, juce::AudioBuffer<float>* capture)
            {
                for (int b = 0; b < blocks; ++b)
                {
                    const int start = firstSample + b * blockSize;
                    auto buffer = monoInput (blockSize, [start] (int i) { return 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) (start + i) / 48000.0f); });
                    p.processBlock (buffer, midi);
                    if (capture != nullptr)
                        for (int c = 0; c < 2; ++c)
                            capture->copyFrom (c, b * blockSize, buffer, c, 0, blockSize);
                }
            };
            auto render = [&]
            {
                juce::AudioBuffer<float> out (2, 40 * blockSize);
                playHead.playing = true;
                p.setNonRealtime (! host.reportsTransport);
                play (40, 0, &out);
                playHead.playing = false;
                p.setNonRealtime (false);
                return out;
            };

            play (20, 12345, nullptr);
            const auto first = render();
            // Playing on between the renders moves every modulation and fills every tail.
            play (13, 777, nullptr);
            const auto second = render();

            EXPECT_GT (maxAbs (first, 0), 0.01f);
            int differing = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < first.getNumSamples(); ++i)
                    differing += first.getSample (c, i) != second.getSample (c, i) ? 1 : 0;
            EXPECT_EQ (differing, 0);
        }
}
