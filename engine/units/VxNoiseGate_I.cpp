#include "VxNoiseGate_I.h"

#include <cmath>

namespace
{
float thresholdFromDecibels (float dB) noexcept { return exp10f (dB * 0.05f); }
} // namespace

VxNoiseGate_I::VxNoiseGate_I (juce::AudioProcessorValueTreeState* tree)
    : gateGainBuffer ((size_t) minimumGainCapacity, 0.0f), parameters (tree)
{
}

VxNoiseGate_I::~VxNoiseGate_I()
{
    if (parameters != nullptr)
        parameters->removeParameterListener ("gateThreshold", this);
}

void VxNoiseGate_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "gateThreshold")
        return;

    thresholdDb.store (newValue, std::memory_order_relaxed);
    thresholdChanged.markChanged();
}

void VxNoiseGate_I::prepare (double newSampleRate, float newThresholdDb, int maximumBlockSize)
{
    sampleRate = (float) newSampleRate;
    const long double twoPi = 6.283185307179586476925286766559L;
    timeBase = (float) (-twoPi / (0.001L * (long double) newSampleRate));

    // Room for the whole prepared block; the processor never hands over a longer one.
    gateGainBuffer.assign ((size_t) juce::jmax (minimumGainCapacity, maximumBlockSize), 0.0f);
    pendingGains = 0;

    powerCoef = std::exp (timeBase / 50.0f);
    gainCoef = std::exp (timeBase / 100.0f);
    thresholdDb.store (newThresholdDb, std::memory_order_relaxed);
    threshold = thresholdFromDecibels (newThresholdDb);
    attackCoef = releaseCoef = std::exp (timeBase / 100.0f);
    thresholdChanged.markChanged();
}

void VxNoiseGate_I::reset() noexcept
{
    envelope = 0.0f;
    meanSquare = 0.0f;
    gain = 0.0f;
    std::fill (gateGainBuffer.begin(), gateGainBuffer.end(), 0.0f);
    pendingGains = 0;
}

void VxNoiseGate_I::computeGains (const float* samples, int numSamples) noexcept
{
    if (thresholdChanged.takeChange())
        threshold = thresholdFromDecibels (thresholdDb.load (std::memory_order_relaxed));

    float* gains = gateGainBuffer.data();
    const int capacity = (int) gateGainBuffer.size();

    // Locals, so the detector stays in registers while the gains are written.
    float ms = meanSquare, env = envelope, target = gateTarget, g = gain;
    const float msCoef = powerCoef, attack = attackCoef, release = releaseCoef, smoothing = gainCoef;
    const float thr = threshold;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float p = x * x;
        ms = (ms - p) * msCoef + p;
        const float r = std::sqrt (std::abs (ms));
        const float c = r > env ? attack : release;
        env = (env - r) * c + r;
        target = thr < env ? 1.0f : 0.0f;
        g = (g - target) * smoothing + target;

        // Beyond the buffer the detector still runs; applyGains() holds the last gain there.
        if (i < capacity)
            gains[i] = g;
    }

    meanSquare = ms;
    envelope = env;
    gateTarget = target;
    gain = g;
    pendingGains = juce::jmin (numSamples, capacity);
}

void VxNoiseGate_I::applyGains (float* samples, int numSamples) noexcept
{
    // Only gains computed for this block are used; samples without one get the detector's
    // current gain instead of whatever an earlier block left in the buffer.
    const int fromBuffer = juce::jmin (numSamples, pendingGains);
    juce::FloatVectorOperations::multiply (samples, gateGainBuffer.data(), fromBuffer);
    if (numSamples > fromBuffer)
        juce::FloatVectorOperations::multiply (samples + fromBuffer, gain, numSamples - fromBuffer);
    pendingGains = 0;
}
