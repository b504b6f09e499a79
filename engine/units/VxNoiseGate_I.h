#pragma once

#include "VxChangeFlag.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

/*  The noise gate, in two halves. computeGains() follows the level of the clean input (right after
    the low cut, before the input gain) and writes one gain per sample; applyGains() multiplies
    those gains into the signal after the amplifier, cabinet and high cut, so the gate listens to
    the guitar but mutes the amplified noise.

    Both halves of one block must see the same switch state: the processor reads "isGateOn" once
    per block and calls both or neither.
*/
class VxNoiseGate_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Gains for at least this many samples are kept, whatever the prepared block size.
    static constexpr int minimumGainCapacity = 8192;

    explicit VxNoiseGate_I (juce::AudioProcessorValueTreeState* tree = nullptr);
    ~VxNoiseGate_I() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The gain buffer is sized here, off the audio thread, for blocks of up to maximumBlockSize.
    void prepare (double sampleRate, float thresholdDb, int maximumBlockSize);
    void reset() noexcept;

    void computeGains (const float* samples, int numSamples) noexcept;
    void applyGains (float* samples, int numSamples) noexcept;

    int getGainCapacity() const noexcept { return (int) gateGainBuffer.size(); }

    float sampleRate = 48000.0f;
    float timeBase = 0.0f;
    float threshold = 0.0001f;
    float powerCoef = 0.0f;
    float meanSquare = 0.0f;
    float attackCoef = 0.0f, releaseCoef = 0.0f;
    float envelope = 0.0f;
    float gainCoef = 0.0f;
    float gain = 1.0f;
    std::vector<float> gateGainBuffer;
    float gateTarget = 0.0f;

private:
    juce::AudioProcessorValueTreeState* parameters;
    std::atomic<float> thresholdDb { -80.0f };
    VxChangeFlag thresholdChanged;
    // Entries of gateGainBuffer computed for the current block and not yet applied.
    int pendingGains = 0;

    JUCE_DECLARE_NON_COPYABLE (VxNoiseGate_I)
};
