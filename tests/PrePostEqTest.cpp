#include "ToneMeasurement.h"
#include "VxPrePostEQ_I.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

using tonemeasurement::sineGainDb;

namespace
{
double lowCutGainDb (VxPrePostEQ_I& eq, double rate, double frequency)
{
    eq.reset();
    return sineGainDb ([&eq] (float* s, int n) { eq.processLowCut (s, n); }, rate, frequency, 0.5f);
}

double highCutGainDb (VxPrePostEQ_I& eq, double rate, double frequency)
{
    eq.reset();
    return sineGainDb ([&eq] (float* s, int n) { eq.processHighCut (s, n); }, rate, frequency, 0.5f);
}
} // namespace

TEST (PrePostEq, LowCutIsASecondOrderHighPassAtItsCorner)
{
    const juce::ScopedNoDenormals noDenormals;
    VxPrePostEQ_I eq;
    eq.prepare (48000.0, 60.0f, 16000.0f);

    for (const float fc : { 50.0f, 100.0f, 150.0f })
    {
        SCOPED_TRACE (fc);
        // Through the parameter callback, as the knob would.
        eq.parameterChanged ("lowCutFreq", fc);
        EXPECT_NEAR (lowCutGainDb (eq, 48000.0, fc), -3.01, 0.05);
        EXPECT_NEAR (lowCutGainDb (eq, 48000.0, fc / 2), -12.31, 0.05);
        EXPECT_NEAR (lowCutGainDb (eq, 48000.0, fc * 2), -0.26, 0.05);
    }
}

TEST (PrePostEq, HighCutIsASecondOrderLowPassAtItsCorner)
{
    const juce::ScopedNoDenormals noDenormals;
    VxPrePostEQ_I eq;
    eq.prepare (48000.0, 60.0f, 20000.0f);
    eq.parameterChanged ("highCutFreq", 16000.0f);

    EXPECT_NEAR (highCutGainDb (eq, 48000.0, 8000.0), -0.05, 0.05);
    EXPECT_NEAR (highCutGainDb (eq, 48000.0, 16000.0), -3.01, 0.05);
    EXPECT_NEAR (highCutGainDb (eq, 48000.0, 20000.0), -13.53, 0.05);
}

// At device rates of 40 kHz and below the top of the high-cut range lies at or above Nyquist.
TEST (PrePostEq, HighCutStaysStableAtLowDeviceRates)
{
    const juce::ScopedNoDenormals noDenormals;
    for (const double rate : { 32000.0, 40000.0 })
    {
        SCOPED_TRACE (rate);
        VxPrePostEQ_I eq;
        eq.prepare (rate, 60.0f, 20000.0f);
        eq.reset();

        std::vector<float> impulse (4096, 0.0f);
        impulse[0] = 1.0f;
        eq.processHighCut (impulse.data(), (int) impulse.size());

        // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2 (with the signs folded in).
        EXPECT_LT (std::abs (eq.highCut.feedback2), 1.0f);
        EXPECT_LT (std::abs (eq.highCut.feedback1), 1.0f - eq.highCut.feedback2);
        float tail = 0.0f;
        for (size_t i = 2048; i < impulse.size(); ++i)
            tail = std::max (tail, std::abs (impulse[i]));
        EXPECT_LT (tail, 1e-6f);

        // Still a low cut near the top of the band, not a pass-through.
        EXPECT_LT (highCutGainDb (eq, rate, rate * 0.49), -6.0);
        EXPECT_NEAR (highCutGainDb (eq, rate, 1000.0), 0.0, 0.1);
    }
}

// The design is the plain formula wherever the clamp does not bite.
TEST (PrePostEq, DesignMatchesTheFormulaAt48kHz)
{
    VxPrePostEQ_I eq;
    eq.prepare (48000.0, 50.0f, 20000.0f);

    const float step = (float) (2.0 * 3.14159265358979323846 / 48000.0);
    const float w = 20000.0f * step;
    const float alpha = std::sin (w) * 0.5f / 0.707f;
    const float norm = 1.0f / (alpha + 1.0f);
    EXPECT_EQ (eq.highCut.feedback1, 2.0f * std::cos (w) * norm);
    EXPECT_EQ (eq.highCut.feedback2, -(1.0f - alpha) * norm);
    EXPECT_EQ (eq.highCut.b0, (1.0f - std::cos (w)) * 0.5f * norm);
    EXPECT_NEAR (eq.lowCut.angularStep * 50.0f, 0.006545f, 1e-6f);
}
