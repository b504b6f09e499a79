#pragma once

#include "VxChangeFlag.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/*  One-knob feed-forward compressor: a peak follower with one-pole smoothing, a fixed ratio, attack
    and release, and a knob that moves threshold and make-up gain together along two curves.
*/
class VxComp_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numCurvePoints = 5;

    explicit VxComp_I (juce::AudioProcessorValueTreeState* tree = nullptr) noexcept;
    ~VxComp_I() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double sampleRate, float compression) noexcept;
    void reset() noexcept;
    void process (float* samples, int numSamples) noexcept;

    // Piecewise-linear lookup; knob positions map into 0.1..0.8, so the first point only ever
    // serves as the end of the first segment.
    float lookup (const float* curve, float c) const noexcept;

    float samplesPerMs = 48.0f;
    float timeBase = 0.0f;
    float thresholdDb = 0.0f;
    float ratio = 1.0f;
    float attackMs = 1.0f, releaseMs = 100.0f;
    float makeupGain = 1.0f;
    float threshold = 1.0f, inverseThreshold = 1.0f;
    float exponent = 0.0f;
    float attackCoef = 0.0f, releaseCoef = 0.0f;
    float activeCoef = 0.0f;
    float envelope = 0.0f;
    float gain = 1.0f;
    float level = 0.0f;

    float curveX[numCurvePoints];
    float ratioCurve[numCurvePoints];
    float attackCurve[numCurvePoints];
    float releaseCurve[numCurvePoints];
    float thresholdCurve[numCurvePoints];
    float makeupCurve[numCurvePoints];

private:
    void applyCompression (float compression) noexcept;

    juce::AudioProcessorValueTreeState* parameters;
    std::atomic<float> compression { 0.6f };
    VxChangeFlag compressionChanged;

    JUCE_DECLARE_NON_COPYABLE (VxComp_I)
};
