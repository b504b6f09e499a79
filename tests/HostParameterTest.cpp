// What a host can do to the parameters: any float, from any thread, while blocks run.
#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
void fillSine (juce::AudioBuffer<float>& buffer, int& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
    {
        const float v = 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) phase / 48000.0f);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
}
} // namespace

TEST (HostParameters, ValuesThatAreNoNumbersTakeTheDefaultOnARunningChain)
{
    VxPluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    for (const char* id : { "isCompOn", "isOverdriveOn", "isAmpOn", "isCabOn", "isChorusOn", "isPhaserOn", "isDelayOn",
                            "isReverbOn", "isLowCutOn", "isHighCutOn", "isDynControlOn" })
        testsupport::setParameter (processor.apvts, id, 1.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int phase = 0;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 85);

    // Infinities first; NaN last, so that every parameter ends on its default.
    const float values[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };
    for (const float value : values)
    {
        for (auto* parameter : parameters)
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
            // As a plug-in wrapper passes a host's value on.
            parameter->setValueNotifyingHost (value);
            const float rawValue = processor.apvts.getRawParameterValue (id)->load();
            ASSERT_TRUE (std::isfinite (rawValue)) << id << " set to " << value;
            if (std::isnan (value))
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                EXPECT_EQ (rawValue, ranged->convertFrom0to1 (ranged->getDefaultValue())) << id;
            }

            for (int block = 0; block < 2; ++block)
            {
                fillSine (buffer, phase);
                processor.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << id << " set to " << value;
            }
        }
    }

    // Every parameter at its default: the guitar is heard.
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        fillSine (buffer, phase);
        processor.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, buffer.getNumSamples()));
    }
    EXPECT_GT (peak, 0.01f);
}

// Under ThreadSanitizer: loading presets and host state while the audio thread runs must not write
// anything the audio thread reads without synchronisation (the raw-value pointers among them).
TEST (HostParameterThreading, PresetLoadsAndStateRestoresWhileBlocksRun)
{
    VxPluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto presets = processor.presetFolder.getChildFile ("Factory").findChildFiles (juce::File::findFiles, false, "*.xml");
    ASSERT_FALSE (presets.isEmpty());

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        int phase = 0;
        while (! done.load())
        {
            fillSine (buffer, phase);
            processor.processBlock (buffer, midi);
        }
    });

    for (int i = 0; i < 12; ++i)
    {
        processor.loadPresetFile (presets[i % presets.size()], true, true);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }
    done.store (true);
    audio.join();
    EXPECT_TRUE (std::isfinite (processor.apvts.getRawParameterValue ("delayBpm")->load()));
}
