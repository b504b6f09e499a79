#include "VxPhaser_I.h"

#include "VxInlineMath.h"

#include <emmintrin.h>

#include <cmath>

namespace
{
const char* const phaserParameterIds[] = { "isPhaserOn", "phaserLevel", "phaserRate", "phaserDepth" };

constexpr double halfPi = 0x1.921fb54442d18p+0;
constexpr double quarterPi = 0x1.921fb54442d18p-1;

// The LFO's offset at the current phase, then the phase one sample on.
inline float lfoStep (float& phase, float increment, float amplitude) noexcept
{
    const float offset = (float) VxInlineMath::sineOfPhase (phase) * amplitude;
    phase += increment;
    if (phase >= juce::MathConstants<float>::twoPi)
        phase -= juce::MathConstants<float>::twoPi;
    return offset;
}

// Two lanes of doubles and four of floats: the stereo loop runs both chains side by side, each
// lane with the same arithmetic as the mono loop.
using Double2 = double __attribute__ ((vector_size (16)));
using Float4 = float __attribute__ ((vector_size (16)));

// tan x for 0 < x < pi/2 (a corner below Nyquist), inline for the reasons VxInlineMath gives:
// y P(y^2) / Q(y^2), a Pade form, on [0, pi/4], and 1 / tan (pi/2 - x) above. Value is double or
// Double2.
template <typename Value>
inline Value tangent (Value x) noexcept
{
    const auto upper = x > quarterPi;
    const Value y = upper ? halfPi - x : x;
    const Value g = y * y;
    const Value p = y * (1.0 + g * (-0x1.1919191919192p-3 + g * (0x1.0101010101010p-8 + g * (-0x1.e20001e20001ep-16 + g * 0x1.f28db670be53bp-26))));
    const Value q = 1.0 + g * (-0x1.e1e1e1e1e1e1ep-2 + g * (0x1.c1c1c1c1c1c1cp-6 + g * (-0x1.a5c001a5c001ap-12 + g * 0x1.5e8ba44745d2dp-20)));
    return (upper ? q : p) / (upper ? p : q);
}

// The all-pass stages with their states in locals; Value is float (one chain) or Float4 (two chains
// in the low lanes).
template <typename Value>
struct Stages
{
    Value previousInput[VxPhaser_I::numStages], previousOutput[VxPhaser_I::numStages];

    inline Value run (Value a, Value x) noexcept
    {
        Value u = x;
#pragma GCC unroll 6
        for (int s = 0; s < VxPhaser_I::numStages; ++s)
        {
            const Value y = a * (u + previousOutput[s]) - previousInput[s];
            previousInput[s] = u;
            previousOutput[s] = y;
            u = y;
        }
        return u;
    }
};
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
/*  Both loops keep the LFO, the coefficients and the stage states in locals while the samples are
    written (the compiler cannot tell the sample pointers from the members), and write them back at
    the end of the block. */

void VxPhaser_I::processPhaserBlock (float* samples, int numSamples) noexcept
{
    beginBlock();
    const float increment = lfo.increment, amplitude = lfo.amplitude, angle = piOverSampleRate;
    const float highestCorner = cornerLimit(), wet = mix, gain = finalGain;
    float phase = lfo.phase, offset = lfo.output, a = coefLeft;

    Stages<float> chain;
    for (int s = 0; s < numStages; ++s)
    {
        chain.previousInput[s] = leftStages[s].previousInput;
        chain.previousOutput[s] = leftStages[s].previousOutput;
    }

    for (int n = 0; n < numSamples; ++n)
    {
        offset = lfoStep (phase, increment, amplitude);

        const float corner = juce::jmin (offset + leftCentre, highestCorner);
        const auto t = (float) tangent ((double) (angle * corner));
        a = (1.0f - t) / (1.0f + t);

        const float x = samples[n];
        samples[n] = (chain.run (a, x) * wet + x) * gain;
    }

    for (int s = 0; s < numStages; ++s)
    {
        leftStages[s].previousInput = chain.previousInput[s];
        leftStages[s].previousOutput = chain.previousOutput[s];
    }
    lfo.phase = phase;
    lfo.output = offset;
    coefLeft = a;
}

void VxPhaser_I::processStereo (float* left, float* right, int numSamples) noexcept
{
    beginBlock();
    const float increment = lfo.increment, amplitude = lfo.amplitude;
    const Float4 angle = Float4 {} + piOverSampleRate, highestCorner = Float4 {} + cornerLimit();
    const Float4 centres = { leftCentre, rightCentre, 0.0f, 0.0f };
    const Float4 wet = Float4 {} + mix, gain = Float4 {} + finalGain;
    float phase = lfo.phase, offset = lfo.output;
    Float4 a = { coefLeft, coefRight, 0.0f, 0.0f };

    Stages<Float4> chains;
    for (int s = 0; s < numStages; ++s)
    {
        chains.previousInput[s] = Float4 { leftStages[s].previousInput, rightStages[s].previousInput, 0.0f, 0.0f };
        chains.previousOutput[s] = Float4 { leftStages[s].previousOutput, rightStages[s].previousOutput, 0.0f, 0.0f };
    }

    for (int n = 0; n < numSamples; ++n)
    {
        offset = lfoStep (phase, increment, amplitude);

        const Float4 sum = offset + centres;
        const Float4 corner = highestCorner < sum ? highestCorner : sum;
        const Float4 t = (Float4) _mm_cvtpd_ps (tangent<Double2> (_mm_cvtps_pd ((__m128) (angle * corner))));
        a = (1.0f - t) / (1.0f + t);

        const Float4 x = { left[n], right[n], 0.0f, 0.0f };
        const Float4 y = (chains.run (a, x) * wet + x) * gain;
        left[n] = y[0];
        right[n] = y[1];
    }

    for (int s = 0; s < numStages; ++s)
    {
        leftStages[s].previousInput = chains.previousInput[s][0];
        leftStages[s].previousOutput = chains.previousOutput[s][0];
        rightStages[s].previousInput = chains.previousInput[s][1];
        rightStages[s].previousOutput = chains.previousOutput[s][1];
    }
    lfo.phase = phase;
    lfo.output = offset;
    coefLeft = a[0];
    coefRight = a[1];
}
