#include "TestSupport.h"
#include "ToneMeasurement.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

using testsupport::setParameter;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Level in dB of channel 0's response to a sine, through the whole processor.
double chainGainDb (VxPluginAudioProcessor& p, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    return tonemeasurement::sineGainDb (
        [&] (float* samples, int n)
        {
            buffer.setSize (2, n, false, false, true);
            buffer.copyFrom (0, 0, samples, n);
            buffer.clear (1, 0, n);
            p.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, samples);
        },
        rate, frequency, amplitude, 0.5, blockSize);
}

struct PreparedProcessor
{
    PreparedProcessor() { processor.prepareToPlay (rate, blockSize); }
    VxPluginAudioProcessor processor;
};
} // namespace

TEST (PreampChain, EachSwitchGatesItsUnit)
{
    PreparedProcessor fixture;
    auto& p = fixture.processor;
    auto& tree = p.apvts;

    // Everything off: a clean pass-through.
    EXPECT_NEAR (chainGainDb (p, 1000.0, 0.01f), 0.0, 0.01);

    setParameter (tree, "lowCutFreq", 150.0f);
    setParameter (tree, "isLowCutOn", 1.0f);
    EXPECT_NEAR (chainGainDb (p, 75.0, 0.01f), -12.31, 0.1);
    setParameter (tree, "isLowCutOn", 0.0f);

    setParameter (tree, "highCutFreq", 6000.0f);
    setParameter (tree, "isHighCutOn", 1.0f);
    EXPECT_NEAR (chainGainDb (p, 6000.0, 0.01f), -3.01, 0.1);
    setParameter (tree, "isHighCutOn", 0.0f);

    // Well below the default threshold (-26.05 dB): only the make-up gain.
    setParameter (tree, "isCompOn", 1.0f);
    EXPECT_NEAR (chainGainDb (p, 1000.0, 0.001f), 4.9, 0.05);
    setParameter (tree, "isCompOn", 0.0f);

    setParameter (tree, "isOverdriveOn", 1.0f);
    EXPECT_NEAR (chainGainDb (p, 1000.0, 1e-5f), 13.73, 0.1);
    setParameter (tree, "odLevel", 1.0f);
    EXPECT_NEAR (chainGainDb (p, 1000.0, 1e-5f), 16.73, 0.1);
    setParameter (tree, "isOverdriveOn", 0.0f);

    EXPECT_NEAR (chainGainDb (p, 1000.0, 0.01f), 0.0, 0.01);
}

// The gate listens before the input gain: a quiet signal raised by the input gain stays gated.
TEST (PreampChain, GateDetectsBeforeTheInputGain)
{
    PreparedProcessor fixture;
    auto& p = fixture.processor;
    setParameter (p.apvts, "gateThreshold", -50.0f);
    setParameter (p.apvts, "inputGaindB", 20.0f);
    setParameter (p.apvts, "isGateOn", 1.0f);

    // -60 dB RMS at the detector, -40 dB after the input gain.
    EXPECT_LT (chainGainDb (p, 440.0, 0.001f * std::sqrt (2.0f)), -60.0);
    // -44 dB at the detector: open, so only the input gain shows.
    EXPECT_NEAR (chainGainDb (p, 440.0, 0.0063f * std::sqrt (2.0f)), 20.0, 0.05);
}

// A block longer than the prepared one, with the gate on: it runs in slices and stays in bounds.
TEST (PreampChain, LongBlockWithEverythingOn)
{
    const juce::ScopedNoDenormals noDenormals;
    VxPluginAudioProcessor p;
    p.prepareToPlay (rate, 16384);
    for (const char* id : { "isLowCutOn", "isHighCutOn", "isGateOn", "isCompOn", "isOverdriveOn" })
        setParameter (p.apvts, id, 1.0f);

    juce::AudioBuffer<float> buffer (2, 20000);
    juce::MidiBuffer midi;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.3f * (float) std::sin (2.0 * tonemeasurement::pi * 220.0 * i / rate));
    p.processBlock (buffer, midi);
    p.processBlock (buffer, midi);

    float peak = 0.0f;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
        peak = std::max (peak, std::abs (buffer.getSample (0, i)));
    }
    EXPECT_GT (peak, 0.01f);
}
