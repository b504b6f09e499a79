#pragma once

#include "VxBiquad.h"
#include "VxChangeFlag.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/*  The low cut (second-order high-pass before the input gain) and the high cut (second-order
    low-pass after the cabinet) on the mono guitar signal. The processor reads the two on/off
    switches itself; this unit only follows the two corner frequencies.
*/
class VxPrePostEQ_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // The tree is only needed to remove the listeners again; the processor adds them.
    explicit VxPrePostEQ_I (juce::AudioProcessorValueTreeState* tree = nullptr) noexcept;
    ~VxPrePostEQ_I() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double sampleRate, float lowCutHz, float highCutHz) noexcept;
    void reset() noexcept;

    void processLowCut (float* samples, int numSamples) noexcept;
    void processHighCut (float* samples, int numSamples) noexcept;

    VxBiquad lowCut, highCut;

private:
    // Redesigns both sections from the stored corners when a change is pending.
    void takePendingDesign() noexcept;

    juce::AudioProcessorValueTreeState* parameters;
    std::atomic<float> lowCutHz { 60.0f }, highCutHz { 16000.0f };
    VxChangeFlag designChanged;

    JUCE_DECLARE_NON_COPYABLE (VxPrePostEQ_I)
};
