#include "VxPhaser_I.h"

#include <cmath>

namespace
{
const char* const phaserParameterIds[] = { "isPhaserOn", "phaserLevel", "phaserRate", "phaserDepth" };
} // namespace

VxPhaser_I::VxPhaser_I (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    auto load = [this] (const char* id, std::atomic<float>& target)
    {
        if (auto* raw = apvts.getRawParameterValue (id))
            target.store (raw->load());
    };
    load ("phaserLevel", levelRaw);
    load ("phaserRate", rateRaw);
    load ("phaserDepth", depthRaw);

    applyLevel (levelRaw.load());
    applyRate (rateRaw.load());
    applyDepth (depthRaw.load());
}

VxPhaser_I::~VxPhaser_I()
{
    for (const char* id : phaserParameterIds)
        apvts.removeParameterListener (id, this);
}

void VxPhaser_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "isPhaserOn")
    {
        if ((int) newValue == 1)
            clearRequest.markChanged();
    }
    else if (parameterID == "phaserRate")
    {
        rateRaw.store (newValue);
        settingsChanged.markChanged();
    }
    else if (parameterID == "phaserLevel")
    {
        levelRaw.store (newValue);
        settingsChanged.markChanged();
    }
    else if (parameterID == "phaserDepth")
    {
        depthRaw.store (newValue);
        settingsChanged.markChanged();
    }
}

//==============================================================================
void VxPhaser_I::prepare (double newSampleRate, float level, float rateValue, float depth)
{
    sampleRate = (float) newSampleRate;
    lfo.sampleRate = (float) newSampleRate;
    piOverSampleRate = (float) (3.141592653589793238462643383279502884L / (long double) newSampleRate);
    lfo.increment = lfo.frequency * juce::MathConstants<float>::twoPi / lfo.sampleRate;

    levelRaw.store (level);
    rateRaw.store (rateValue);
    depthRaw.store (depth);
    applyLevel (level);
    applyRate (rateValue);
    applyDepth (depth);
}

void VxPhaser_I::applyRate (float v) noexcept
{
    rate = v * 1.94f + 0.06f;
    lfo.frequency = rate;
    lfo.increment = rate * juce::MathConstants<float>::twoPi / lfo.sampleRate;
}

void VxPhaser_I::applyLevel (float v) noexcept
{
    finalGain = v >= 0.5f ? std::pow (10.0f, (v - 0.5f) * (-4.0f) * 0.05f) : 1.0f;
    mix = v;
}

void VxPhaser_I::applyDepth (float v) noexcept
{
    depthHz = v * 1400.0f;
    lfo.amplitude = depthHz;
}

void VxPhaser_I::clearNow() noexcept
{
    lfo.phase = 0.0f;
    coefLeft = coefRight = 0.0f;
    for (int s = 0; s < numStages; ++s)
        leftStages[s] = rightStages[s] = Stage {};
}

void VxPhaser_I::beginBlock() noexcept
{
    if (settingsChanged.takeChange())
    {
        applyLevel (levelRaw.load());
        applyRate (rateRaw.load());
        applyDepth (depthRaw.load());
    }
    if (clearRequest.takeChange())
        clearNow();
}

//==============================================================================
inline float VxPhaser_I::advanceLfo() noexcept
{
    const float twoPi = juce::MathConstants<float>::twoPi;
    lfo.output = sinf (lfo.phase) * lfo.amplitude;
    lfo.phase += lfo.increment;
    if (lfo.phase >= twoPi)
        lfo.phase -= twoPi;
    return lfo.output;
}

inline float VxPhaser_I::coefficientFor (float offset, float centre) const noexcept
{
    // Held below 0.45 of the rate: at very low device rates the swing would reach Nyquist, where
    // the tangent blows up.
    const float corner = juce::jmin (offset + centre, 0.45f * sampleRate);
    const float t = tanf (piOverSampleRate * corner);
    return (1.0f - t) / (1.0f + t);
}

inline float VxPhaser_I::runStages (Stage* stages, float a, float x) noexcept
{
    float u = x;
    for (int s = 0; s < numStages; ++s)
    {
        auto& stage = stages[s];
        const float y = a * (u + stage.previousOutput) - stage.previousInput;
        stage.previousInput = u;
        stage.previousOutput = y;
        u = y;
    }
    return u;
}

void VxPhaser_I::processPhaserBlock (float* samples, int numSamples) noexcept
{
    beginBlock();
    for (int n = 0; n < numSamples; ++n)
    {
        const float x = samples[n];
        const float offset = advanceLfo();
        coefLeft = coefficientFor (offset, leftCentre);
        const float y = runStages (leftStages, coefLeft, x);
        samples[n] = (y * mix + x) * finalGain;
    }
}

void VxPhaser_I::processStereo (float* left, float* right, int numSamples) noexcept
{
    beginBlock();
    for (int n = 0; n < numSamples; ++n)
    {
        const float offset = advanceLfo();
        coefLeft = coefficientFor (offset, leftCentre);
        coefRight = coefficientFor (offset, rightCentre);

        const float xl = left[n];
        const float xr = right[n];
        left[n] = (runStages (leftStages, coefLeft, xl) * mix + xl) * finalGain;
        right[n] = (runStages (rightStages, coefRight, xr) * mix + xr) * finalGain;
    }
}
