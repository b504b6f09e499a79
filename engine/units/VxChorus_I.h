#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "VxBiquad.h"
#include "VxChangeFlag.h"

#include <atomic>
#include <vector>

/*  Three-voice chorus on one modulated delay line, fed through a 4.5 kHz low-pass; the dry path stays
    unfiltered. Mono in place at the two mono positions of the chain, or reading the left channel and
    writing both at the stereo position, where each side attenuates one outer voice.

    Threading: parameterChanged() stores raw values and raises flags; the process calls derive gains,
    rates and depths at their start and serve the clear request there (the line is 46 kB, cheap to
    clear on the audio thread).
*/
class VxChorus_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit VxChorus_I (juce::AudioProcessorValueTreeState& state);
    ~VxChorus_I() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Not while a block is processed. */
    void prepare (double newSampleRate, float level, float rate, float depth);

    /** Any thread: the LFO phases, the line and the filter state are cleared before the next sample. */
    void reset() noexcept { clearRequest.markChanged(); }

    /** Audio thread: mono, in place. */
    void processChorusBlock (float* samples, int numSamples) noexcept;
    /** Audio thread: reads left, writes both channels. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

    static constexpr int bufferLength = 11520;
    static constexpr int maxDelay = bufferLength - 1;
    // Samples worked on together by the fast path (see processRuns).
    static constexpr int runLength = 64;

    struct Lfo
    {
        float sampleRate = 48000.0f;
        float frequency = 0.0f;
        float phase = 0.0f;
        float increment = 0.0f;
        float amplitude = 0.0f;
        float output = 0.0f;
    };

    // Derived values: written by prepare() and by the audio thread only.
    float sampleRate = 48000.0f;
    float angularStep = juce::MathConstants<float>::twoPi / 48000.0f;
    float voiceRate[3] {};
    float voiceDepth[3] {};
    float dryGain = 1.0f;
    float wetGain = 0.1f;
    float finalGain = 1.0f;
    const float crossGain = std::pow (10.0f, -0.6f);
    const float baseDelayMs[3] = { 28.0f, 23.4f, 20.6f };
    float baseDelay[3] {};
    Lfo lfos[3];
    // bufferLength slots and one more that repeats slot 0, so that the slot after the last one can
    // be read without wrapping.
    std::vector<float> delayLine;
    int position = 0;
    VxBiquad inputLowPass;
    float lastInput = 0.0f;
    float voiceOut[3] {};

private:
    void applyLevel (float v) noexcept;
    void applyRate (float v) noexcept;
    void applyDepth (float v) noexcept;
    void designLowPass() noexcept;
    void beginBlock() noexcept;
    void clearNow() noexcept;
    inline void readTaps() noexcept;
    inline void writeInput (float x) noexcept;
    bool tapsRunAhead() const noexcept;
    template <bool stereo>
    void processSamples (float* left, float* right, int numSamples) noexcept;
    template <bool stereo>
    void processRuns (float* left, float* right, int numSamples) noexcept;

    juce::AudioProcessorValueTreeState& apvts;
    std::atomic<float> levelRaw { 0.8f }, rateRaw { 0.3f }, depthRaw { 0.4f };
    VxChangeFlag settingsChanged, clearRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxChorus_I)
};
