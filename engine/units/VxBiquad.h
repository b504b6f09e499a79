#pragma once

#include <cmath>

/*  One second-order section with RBJ coefficients, single precision, direct form I, with the signs
    of the feedback coefficients folded in. Used by the low and high cut, the dynamic control's
    crossover and the chorus.

    The arithmetic order is part of the sound (the additions are not reassociated) and the design
    uses the constant 0.707 rather than 1/sqrt(2).

    Not thread-safe: designs and processing both belong to the audio thread (or to preparation);
    a unit hands parameter changes over with VxChangeFlag and redesigns at the top of a block.
*/
class VxBiquad
{
public:
    // Design frequencies are held below this fraction of the sample rate: above Nyquist the
    // sections turn unstable, which happens at device rates of 40 kHz and below for the top of the
    // high cut's range. 0.46 leaves every design at 44.1 kHz and above as it was (20 kHz / 44.1 kHz
    // is 0.4535).
    static constexpr float maxDesignFraction = 0.46f;

    void setSampleRate (double sampleRate) noexcept
    {
        angularStep = (float) (2.0 * 3.14159265358979323846 / sampleRate);
    }

    void designHighPass (float frequency) noexcept
    {
        const float c = designCommon (frequency);
        b0 = (1.0f + c) * 0.5f * norm;
        b1 = -b0 - b0;
        b2 = b0;
    }

    void designLowPass (float frequency) noexcept
    {
        const float c = designCommon (frequency);
        b0 = (1.0f - c) * 0.5f * norm;
        b1 = 2.0f * b0;
        b2 = b0;
    }

    inline float processSample (float x) noexcept
    {
        x0 = x;
        float y = ((b0 * x + b1 * x1) + b2 * x2) + feedback1 * y1;
        y = y + feedback2 * y2;
        y0 = y;
        y2 = y1;
        y1 = y;
        x2 = x1;
        x1 = x;
        return y;
    }

    void process (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = processSample (samples[i]);
    }

    void reset() noexcept { x0 = x1 = x2 = y0 = y1 = y2 = 0.0f; }

    float angularStep = (float) (2.0 * 3.14159265358979323846 / 48000.0);
    float norm = 0.0f;
    float feedback1 = 0.0f, feedback2 = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float x0 = 0.0f, x1 = 0.0f, x2 = 0.0f;
    float y0 = 0.0f, y1 = 0.0f, y2 = 0.0f;

private:
    // Returns cos(omega); sets norm and the feedback coefficients.
    float designCommon (float frequency) noexcept
    {
        const float maxOmega = maxDesignFraction * 2.0f * 3.14159265f;
        float omega = frequency * angularStep;
        if (omega > maxOmega)
            omega = maxOmega;
        const float s = std::sin (omega);
        const float c = std::cos (omega);
        const float alpha = s * 0.5f / 0.707f;
        norm = 1.0f / (alpha + 1.0f);
        feedback1 = 2.0f * c * norm;
        feedback2 = -(1.0f - alpha) * norm;
        return c;
    }
};
