#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "VxBiquad.h"
#include "VxChangeFlag.h"
#include "VxTimerRequest.h"

#include <atomic>
#include <vector>

/*  Tempo-based stereo echo: two long lines read at a note division of the tempo, a level law at the
    line inputs, dual-mono or ping-pong routing, clean reads or an analog flavour (a slowly wobbling
    second read and a band-limited path into the lines), and a spill-over mode in which the echoes
    keep ringing for 15 s after the unit is switched off.

    Threading: parameterChanged() stores raw values and raises flags; process() derives everything
    at its start. The lines are 5 MB each, so clearing them is a request that process() serves by a
    lazy clear: it counts the samples written since the clear and reads silence from older slots.
*/
class VxDelay_I : public juce::AudioProcessorValueTreeState::Listener,
                  public juce::Timer
{
public:
    explicit VxDelay_I (juce::AudioProcessorValueTreeState& state);
    ~VxDelay_I() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    /** Message thread: starts or stops the spill-over timer as a callback on another thread asked. */
    void carryOutTimerRequest() { spillOverTimer.carryOut (*this); }

    /** Not while a block is processed. Reads the current raw parameter values. */
    void prepare (double newSampleRate);

    /** Any thread: the lines, positions, filter states and modulation phase are cleared before the
        next sample is processed; the delay time jumps to its target. Spill-over is left alone. */
    void reset() noexcept { clearRequest.markChanged(); }

    /** Audio thread. withInput false lets only the existing echoes ring (spill-over). */
    void process (float* left, float* right, int numSamples, bool withInput) noexcept;

    static constexpr int lineSize = 1316572;
    static constexpr int maxLineDelay = lineSize - 1;
    static constexpr int spillOverMs = 15000;
    // Samples worked on together by the fast path (see processRuns).
    static constexpr int runLength = 64;
    static constexpr float divisionFactors[15] = { 1.0f / 6.0f, 3.0f / 16.0f, 1.0f / 4.0f, 1.0f / 3.0f, 3.0f / 8.0f,
                                                   1.0f / 2.0f, 2.0f / 3.0f, 3.0f / 4.0f, 1.0f, 4.0f / 3.0f,
                                                   3.0f / 2.0f, 2.0f, 8.0f / 3.0f, 3.0f, 4.0f };

    // Set on the parameter's thread, cleared by the timer or a switch-on; read by the chain.
    std::atomic<bool> spillOverActive { false };
    // Switching the unit off or on may happen on an automation thread: the timer follows on the
    // message thread.
    VxTimerRequest spillOverTimer;

    // Derived values: written by prepare() and by the audio thread only.
    float sampleRate = 48000.0f;
    float radiansPerSample = juce::MathConstants<float>::twoPi / 48000.0f;
    float level = 0.0f;
    float feedback = 0.0f;
    float bpm = 80.0f;
    float divisionFactor = 1.0f;
    bool isPingPong = true;
    bool isAnalog = false;
    float outLeft = 0.0f, outRight = 0.0f, inLeft = 0.0f, inRight = 0.0f;
    float samplesPerMs = 0.001f * 48000.0f;
    int rampStepsLeft = 2400;
    float targetDelay = 0.0f;
    float currentDelay = 0.0f;

    struct Line
    {
        // lineSize slots and one more that repeats slot 0, so that the slot after the last one
        // can be read without wrapping.
        std::vector<float> buffer;
        // Both lines move together: every sample reads at readPosition, writes at writePosition,
        // then both step down by one; a clear puts all four at 0.
        int writePosition = 0;
        int readPosition = 0;
        // Lazy clear: the number of samples written since the clear (saturating at lineSize). As
        // the positions step down from 0 after a clear, the slot `offset` samples above the read
        // position holds the sample written `offset` samples ago, so it was written since the
        // clear exactly when 1 <= offset <= writtenSinceClear; older slots read as 0.
        int writtenSinceClear = lineSize;
    };
    Line lines[2];

    struct Modulation
    {
        float rate = 0.5f;
        float phase = 0.0f;
        float increment = 0.5f * juce::MathConstants<float>::twoPi / 48000.0f;
        float depth = 0.0015f * 48000.0f;
    };
    Modulation modulation;

    // One section per line; both of a kind share their coefficients.
    VxBiquad feedbackHighPass[2];
    VxBiquad feedbackLowPass[2];

private:
    void loadRawValues();
    void applySettings() noexcept;
    void applyDelayTime() noexcept;
    void designFilters() noexcept;
    void clearNow() noexcept;
    bool readsRunAhead() const noexcept;
    template <bool analog, bool pingPong>
    void processIn (float* left, float* right, int numSamples, float g) noexcept;
    template <bool analog, bool pingPong>
    void processSamples (float* left, float* right, int numSamples, float g) noexcept;
    template <bool analog, bool pingPong>
    void processRuns (float* left, float* right, int numSamples, float g) noexcept;
    template <bool analog>
    void fillDelays (float* delays, float* swings, int n) noexcept;

    juce::AudioProcessorValueTreeState& apvts;
    std::atomic<float>* spillOverOnRaw = nullptr;

    std::atomic<float> levelRaw { 0.2f }, feedbackRaw { 0.25f }, divisionRaw { 8.0f }, bpmRaw { 80.0f };
    std::atomic<float> pingPongRaw { 1.0f }, analogRaw { 0.0f };

    VxChangeFlag settingsChanged, timeChanged, clearRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxDelay_I)
};
