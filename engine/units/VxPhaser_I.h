#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "VxChangeFlag.h"

#include <atomic>

/*  Six first-order all-pass stages whose common corner swings around 1600 Hz under a sine LFO,
    mixed with the dry signal. Mono in place on the left chain, or in stereo with a second chain
    centred at 1800 Hz on the right channel, both driven by the same LFO value. The coefficient is
    recomputed every sample; there is no feedback path.

    Threading: parameterChanged() stores raw values and raises flags; the process calls derive
    rate, depth and gains at their start and serve the clear request there.
*/
class VxPhaser_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit VxPhaser_I (juce::AudioProcessorValueTreeState& state);
    ~VxPhaser_I() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Not while a block is processed. */
    void prepare (double newSampleRate, float level, float rate, float depth);

    /** Any thread: the LFO phase, both coefficients and all stage states are cleared before the
        next sample. */
    void reset() noexcept { clearRequest.markChanged(); }

    /** Audio thread: mono, in place, on the left chain. */
    void processPhaserBlock (float* samples, int numSamples) noexcept;
    /** Audio thread: left chain on the left channel, right chain on the right channel. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

    static constexpr int numStages = 6;
    static constexpr float leftCentre = 1600.0f;
    static constexpr float rightCentre = 1800.0f;

    struct Lfo
    {
        float sampleRate = 48000.0f;
        float frequency = 0.0f;
        float phase = 0.0f;
        float increment = 0.0f;
        float amplitude = 0.0f;
        float output = 0.0f;
    };

    struct Stage
    {
        float previousInput = 0.0f;
        float previousOutput = 0.0f;
    };

    // Derived values: written by prepare() and by the audio thread only.
    float sampleRate = 48000.0f;
    float piOverSampleRate = (float) (3.141592653589793238462643383279502884L / 48000.0L);
    float rate = 0.0f;
    float depthHz = 0.0f;
    float mix = 0.0f;
    float finalGain = 1.0f;
    Lfo lfo;
    float coefLeft = 0.0f, coefRight = 0.0f;
    Stage leftStages[numStages];
    Stage rightStages[numStages];

private:
    void applyRate (float v) noexcept;
    void applyLevel (float v) noexcept;
    void applyDepth (float v) noexcept;
    void beginBlock() noexcept;
    void clearNow() noexcept;
    // Held below 0.45 of the rate: at very low device rates the swing would reach Nyquist, where
    // the tangent blows up.
    float cornerLimit() const noexcept { return 0.45f * sampleRate; }

    juce::AudioProcessorValueTreeState& apvts;
    std::atomic<float> levelRaw { 0.8f }, rateRaw { 0.5f }, depthRaw { 0.5f };
    VxChangeFlag settingsChanged, clearRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxPhaser_I)
};
