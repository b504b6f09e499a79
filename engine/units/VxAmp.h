#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "LstmChannelModel.h"
#include "VxChangeFlag.h"

#include <atomic>

/*  The two-channel amplifier: per channel a bass shelf and a middle peak before the channel's
    neural model, a treble shelf and a volume after it. The channels have their own knobs and fixed
    offsets that voice them differently; the filter state is shared, so a channel switch continues
    from where the other channel left the filters.

    Parameter callbacks store the raw values and raise a flag; the audio thread derives coefficients,
    volume targets and the gain glide at the top of its next block. A gain change is its own flag,
    so the glide's target and its length always arrive together.
*/
class VxAmp : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** The tree is used to read the raw values and to remove the listeners again; the owner adds
        them (see parameterIds). May be null for a unit driven directly. */
    explicit VxAmp (juce::AudioProcessorValueTreeState* tree = nullptr);
    ~VxAmp() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static constexpr int numParameters = 11;
    static const char* const parameterIds[numParameters];

    void prepare (double newSampleRate);
    /** End of every preparation: filter states cleared, gain glides and volumes snapped. */
    void reset() noexcept;
    /** After a fault: also the models' recurrent state and high-passes. */
    void clearState() noexcept;

    /** Block processing, in place on one channel. */
    void process (float* samples, int numSamples) noexcept;

    /** Audio thread: applies parameter changes handed over since the last block. */
    void applyParameterChanges() noexcept;

    // The stages around the model, for the selected channel (0 or 1).
    void processBassAndMiddle (float* samples, int numSamples, int channel) noexcept;
    void processTrebleAndVolume (float* samples, int numSamples, int channel) noexcept;

    LstmChannelModel& modelFor (int channel) noexcept { return channel == 0 ? channel1Model : channel2Model; }

    //==============================================================================
    LstmChannelModel channel1Model, channel2Model;
    // Written by the parameter callback; the audio thread reads it once a block.
    std::atomic<bool> useChannel2 { false };

    double sampleRate = 48000.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> channelVolume[2] { { 1.0f }, { 1.0f } };

    struct Shelf
    {
        float factor = 0.0f;       // K = 2 pi fc / fs
        float inverse = 0.0f;      // 1 / (K + 2)
        float a1[2] {};
        float b0[2] {}, b1[2] {};
        float x1 = 0.0f, y1 = 0.0f;
    };
    struct Peak
    {
        float angularStep = 0.0f;  // 2 pi / fs
        float w0 = 0.0f;
        float minusTwoCos = 0.0f;
        float b0[2] {}, b1[2] {}, b2[2] {}, inverseA0[2] {}, a1[2] {}, a2[2] {};
        float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    };
    Shelf bassShelf, trebleShelf;
    Peak middlePeak;

    /** Volume target of a channel for a knob value in dB. */
    static float volumeTargetFor (int channel, float dB) noexcept;

private:
    void computeFactors() noexcept;
    void computeChannel (int channel) noexcept;
    void setVolumeTarget (int channel, float target) noexcept;
    void readRawValues() noexcept;

    juce::AudioProcessorValueTreeState* tree = nullptr;

    std::atomic<float> gainValue[2] { { 0.5f }, { 0.5f } };
    std::atomic<float> volumeValue[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> trebleValue[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> middleValue[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> bassValue[2] { { 0.0f }, { 0.0f } };
    VxChangeFlag toneChange;
    VxChangeFlag gainChange[2];
};
