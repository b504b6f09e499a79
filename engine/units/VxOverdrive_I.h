#pragma once

#include "VxChangeFlag.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/*  The overdrive pedal in front of the amplifier: drive gain, a 500 Hz high-pass, an asymmetric
    diode pair solved in closed form through the Wright omega function and anti-aliased with its
    first-order antiderivative, a share of the undriven input added back, a 20 Hz high-pass, a
    drive-dependent low-pass, then a tone low-pass and the output level.

    The core runs in double precision, the Wright omega function on an exponential and a logarithm
    of the unit's own that the sample loop inlines; the tone filter and the output gain are single
    precision.
*/
class VxOverdrive_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // First-order section, y = b0 x + b1 x[n-1] + feedback y[n-1].
    struct Section
    {
        double b0 = 0.0, b1 = 0.0, feedback = 0.0;
        double x1 = 0.0, y1 = 0.0;

        inline double processSample (double x) noexcept
        {
            const double y = b0 * x + b1 * x1 + feedback * y1;
            x1 = x;
            y1 = y;
            return y;
        }
        void reset() noexcept { x1 = y1 = 0.0; }
    };

    struct ToneSection
    {
        float angularStep = (float) (2.0 * 3.14159265358979323846 / 48000.0);
        float b0 = 0.0f, b1 = 0.0f, feedback = 0.0f;
        float x1 = 0.0f, y1 = 0.0f;

        void reset() noexcept { x1 = y1 = 0.0f; }
    };

    struct Diode
    {
        double nVt, inverseNVt, halfNVtSquared, omegaOffset;
    };

    static constexpr int numMakeupPoints = 11;

    explicit VxOverdrive_I (juce::AudioProcessorValueTreeState* tree = nullptr) noexcept;
    ~VxOverdrive_I() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double sampleRate, float drive, float tone, float level) noexcept;
    void reset() noexcept;
    void process (float* samples, int numSamples) noexcept;

    // Solves w + ln w = a.
    static double wrightOmega (double a) noexcept;
    // The clipper curve f and its antiderivative F (continuous across 0).
    double clipper (double v) const noexcept { return clipperOnBranch (v, v >= 0.0); }
    double antiderivative (double v) const noexcept;
    float makeup (float d) const noexcept;

    // Diode constants
    const double saturationCurrent = 1e-9;
    const double thermalVoltage = 0.026;
    const double emissionA = 1.44;
    const double emissionB = 1.34;
    const Diode diodeA, diodeB;
    const double cleanBlend;
    // F of the positive branch at 0 minus F of the negative one: each branch's own emission
    // coefficient gives it its own constant, and the jump would make the difference quotient
    // spike on tiny signals that cross zero.
    const double negativeBranchOffset;

    Section preHighPass, postHighPass, driveLowPass;
    ToneSection toneLowPass;

    double inverseSampleRate = 1.0 / 48000.0;
    double drive = 0.5;
    double driveGain = 1.0;
    double adaaPrevInput = 0.0;
    double adaaPrevF = 0.0;
    float level = 1.0f;
    float makeupGain = 1.0f;
    float makeupCurveDb[numMakeupPoints];

private:
    double clipperOnBranch (double v, bool positive) const noexcept;
    void applyDrive (float newValue) noexcept;
    void applyTone (float newValue) noexcept;
    void applyLevel (float newValue) noexcept;

    juce::AudioProcessorValueTreeState* parameters;
    std::atomic<float> driveValue { 0.5f }, toneValue { 0.5f }, levelValue { 0.5f };
    VxChangeFlag settingsChanged;

    JUCE_DECLARE_NON_COPYABLE (VxOverdrive_I)
};
