#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "VxBiquad.h"
#include "VxChangeFlag.h"
#include "VxControlGate.h"

#include <array>
#include <atomic>
#include <vector>

/*  Dynamic control: tells rhythm playing from lead playing and morphs up to ten parameters
    between a rhythm and a lead setting.

    The audio thread splits the input at a crossover into a low and a high band, compares their
    weighted levels over a sliding window sample by sample (lead when the high band is at least as
    strong) and turns the share of lead decisions over a second window into leadAmount. A 33 ms
    timer on the message thread sets every enabled target to rhythm + (lead - rhythm) x amount,
    as a host gesture.
*/
class VxDynamicControl_I : public juce::AudioProcessorValueTreeState::Listener,
                           public juce::Timer
{
public:
    static constexpr int numSlots = 10;

    VxDynamicControl_I();
    ~VxDynamicControl_I() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    // The tree whose parameters the morph writes; also where the unit reads its raw values.
    void setParameterTree (juce::AudioProcessorValueTreeState* tree);

    // No block may run meanwhile.
    void prepare (double newSampleRate);
    // Cheap enough for the audio thread (the NaN guard resets from there).
    void reset() noexcept;
    void refreshDynTargets() noexcept;

    // Audio thread: reads the samples, never changes them.
    void analyse (const float* samples, int numSamples, float inputGain) noexcept;

    //==============================================================================
    // Read by the top bar and the dynamic-control overlay.
    std::atomic<bool> isReady { false };
    std::atomic<bool> targetEnabled[numSlots] {};
    // Written by the audio thread once per block, read by the morph timer.
    std::atomic<float> leadAmount { 0.0f };

    float sampleRate = 48000.0f;
    float angularStep = (float) (2.0 * 3.14159265358979323846 / 48000.0);
    VxBiquad lowStages[2], highStages[2];

    std::vector<float> lowRing, highRing, decisionRing;
    // In single precision the band sums drift: the rounding of add-new/subtract-old does not
    // cancel, and after ten minutes of playing silence still read as a level of 0.06. The decision
    // sum only ever holds whole numbers and stays exact.
    double lowSum = 0.0, highSum = 0.0;
    float decisionSum = 0.0f;
    int bandIndex = 0, decisionIndex = 0;
    int bandWindowLength = 1, decisionWindowLength = 1;
    float inverseBandWindow = 1.0f, inverseDecisionWindow = 1.0f;
    const float lowBandGain = 2.0f;
    float highBandGain = 3.0f;
    float decision = 0.0f;

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    // The morph moves parameters only while it is open; none given, always.
    const VxControlGate* controlGate = nullptr;
    std::array<juce::String, numSlots> targetIds;
    std::atomic<float> rhythmValues[numSlots] {};
    std::atomic<float> leadValues[numSlots] {};

    // Longest windows, in seconds of the rate: dynSmooth at 1.
    static int bandRingSize (float rate) noexcept;
    static int decisionRingSize (float rate) noexcept;

private:
    void designCrossover (float balance) noexcept;
    void setWindows (float smoothing) noexcept;
    void clearBands() noexcept;
    void clearDecisions() noexcept;
    void clearAnalysis() noexcept;

    // Raw values last given by the parameter callbacks, derived from on the audio thread.
    std::atomic<float> balanceValue { 0.5f }, smoothingValue { 0.5f };
    VxChangeFlag crossoverChange, windowChange, clearRequest;

    // Lazy clear of the rings: until a ring has been written all the way round since its last
    // clear, the entry under its write position is older than the clear and counts as zero.
    bool bandRingPrimed = false, decisionRingPrimed = false;

    std::atomic<float>* isDynControlOnValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxDynamicControl_I)
};
