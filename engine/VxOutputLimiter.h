/*
 * Keeps one peak envelope per channel and scales a sample by threshold/envelope whenever the
 * envelope exceeds the threshold; prepare sets the release for the sample rate.
 */
#pragma once

#include <cmath>

// Peak limiter on the two output channels of the standalone application: instant attack, so no
// sample ever leaves above the threshold.
class VxOutputLimiter
{
public:
    void prepare (double sampleRate) noexcept
    {
        samplesPerMs = (float) (sampleRate * 0.001);
        attackCoefficient = 0.0f;
        // The envelope closes 99% of its gap to the input in 300 ms, 14400 samples at 48 kHz.
        releaseCoefficient = std::pow (0.01f, 1.0f / (300.0f * samplesPerMs));
        // About 0.944, or -0.5 dB.
        threshold = std::pow (10.0f, -0.025f);
    }

    void reset() noexcept { envelope[0] = envelope[1] = 0.0f; }

    void process (float* samples, int numSamples, int channel) noexcept
    {
        float env = envelope[channel];
        for (int i = 0; i < numSamples; ++i)
        {
            const float a = std::abs (samples[i]);
            const float coefficient = a > env ? attackCoefficient : releaseCoefficient;
            // With a zero attack coefficient a rising input sets env to |sample|, so the scaled
            // sample equals the threshold.
            env = a + (env - a) * coefficient;
            if (env > threshold)
                samples[i] *= threshold / env;
        }
        envelope[channel] = env;
    }

    float samplesPerMs = 48.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float threshold = 1.0f;
    float envelope[2] { 0.0f, 0.0f };
};
