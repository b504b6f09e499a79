#include "VxPhaser_I.h"

#include "VxInlineMath.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const phaserParameterIds[] = { "isPhaserOn", "phaserLevel", "phaserRate", "phaserDepth" };

constexpr double halfPi = 0x1.921fb54442d18p+0;
constexpr double quarterPi = 0x1.921fb54442d18p-1;

// Two lanes of doubles and four of floats (GCC vector extensions): the LFO and the coefficients of
// four samples (or two samples of both chains) at once, each lane with the arithmetic of one
// sample. The lanes run side by side where one sample after the other would wait on each step.
using Double2 = double __attribute__ ((vector_size (16)));
using Float4 = float __attribute__ ((vector_size (16)));

inline Float4 splat (float value) noexcept { return Float4 {} + value; }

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

// sin of four LFO phases.
inline Float4 sines (Float4 phases) noexcept
{
    const Double2 low = VxInlineMath::sineOfPhase<Double2> (_mm_cvtps_pd (phases));
    const Double2 high = VxInlineMath::sineOfPhase<Double2> (_mm_cvtps_pd (_mm_movehl_ps (phases, phases)));
    return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
}

// The all-pass coefficients (1 - t) / (1 + t), t = tan (angle corner), of four corners; corners are
// held below the limit.
inline Float4 coefficients (Float4 sums, Float4 limit, Float4 angle) noexcept
{
    const Float4 theta = angle * (limit < sums ? limit : sums);
    const Double2 low = tangent<Double2> (_mm_cvtps_pd (theta));
    const Double2 high = tangent<Double2> (_mm_cvtps_pd (_mm_movehl_ps (theta, theta)));
    const Float4 t = _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
    return (1.0f - t) / (1.0f + t);
}

/*  A block runs in stretches: first the LFO phases of the stretch one after the other, then the
    offsets and coefficients four lanes at a time, then the stages sample by sample. Lanes past the
    end of a stretch repeat its last phase; their results are not used. */
constexpr int stretch = 64;

// The LFO over a stretch of n samples: the offsets of its samples, rounded up to whole groups of
// four; the phase ends one sample past the stretch.
inline void lfoOffsets (float* offsets, int n, float& phase, float increment, Float4 amplitude) noexcept
{
    float phases[stretch + 3];
    for (int k = 0; k < n; ++k)
    {
        phases[k] = phase;
        phase += increment;
        if (phase >= juce::MathConstants<float>::twoPi)
            phase -= juce::MathConstants<float>::twoPi;
    }
    for (int k = n; k % 4 != 0; ++k)
        phases[k] = phases[n - 1];

    for (int k = 0; k < n; k += 4)
    {
        Float4 group;
        std::memcpy (&group, phases + k, sizeof group);
        const Float4 offset = sines (group) * amplitude;
        std::memcpy (offsets + k, &offset, sizeof offset);
    }
}

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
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
    const Float4 angle = splat (piOverSampleRate), limit = splat (cornerLimit()), centre = splat (leftCentre);
    const Float4 amplitude = splat (lfo.amplitude);
    const float increment = lfo.increment, wet = mix, gain = finalGain;
    float phase = lfo.phase, lastOffset = lfo.output, lastCoefficient = coefLeft;

    Stages<float> chain;
    for (int s = 0; s < numStages; ++s)
    {
        chain.previousInput[s] = leftStages[s].previousInput;
        chain.previousOutput[s] = leftStages[s].previousOutput;
    }

    float offsets[stretch + 3], a[stretch + 3];
    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = std::min (stretch, numSamples - start);
        lfoOffsets (offsets, n, phase, increment, amplitude);
        for (int k = 0; k < n; k += 4)
        {
            const Float4 coefficient = coefficients (load4 (offsets + k) + centre, limit, angle);
            std::memcpy (a + k, &coefficient, sizeof coefficient);
        }

        float* const x = samples + start;
        for (int k = 0; k < n; ++k)
            x[k] = (chain.run (a[k], x[k]) * wet + x[k]) * gain;

        lastOffset = offsets[n - 1];
        lastCoefficient = a[n - 1];
    }

    for (int s = 0; s < numStages; ++s)
    {
        leftStages[s].previousInput = chain.previousInput[s];
        leftStages[s].previousOutput = chain.previousOutput[s];
    }
    lfo.phase = phase;
    lfo.output = lastOffset;
    coefLeft = lastCoefficient;
}

void VxPhaser_I::processStereo (float* left, float* right, int numSamples) noexcept
{
    beginBlock();
    const Float4 angle = splat (piOverSampleRate), limit = splat (cornerLimit());
    const Float4 centres = { leftCentre, rightCentre, leftCentre, rightCentre };
    const Float4 amplitude = splat (lfo.amplitude), wet = splat (mix), gain = splat (finalGain);
    const float increment = lfo.increment;
    float phase = lfo.phase, lastOffset = lfo.output, lastLeft = coefLeft, lastRight = coefRight;

    Stages<Float4> chains;
    for (int s = 0; s < numStages; ++s)
    {
        chains.previousInput[s] = Float4 { leftStages[s].previousInput, rightStages[s].previousInput, 0.0f, 0.0f };
        chains.previousOutput[s] = Float4 { leftStages[s].previousOutput, rightStages[s].previousOutput, 0.0f, 0.0f };
    }

    // Each sample's coefficient pair, left then right, in the low lanes (the high lanes meet zero
    // states and inputs and stay zero).
    float offsets[stretch + 3];
    Float4 pairs[stretch + 3];
    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = std::min (stretch, numSamples - start);
        lfoOffsets (offsets, n, phase, increment, amplitude);
        for (int k = 0; k < n; k += 4)
        {
            const Float4 offset = load4 (offsets + k);
            const Float4 first = coefficients (__builtin_shufflevector (offset, offset, 0, 0, 1, 1) + centres, limit, angle);
            const Float4 second = coefficients (__builtin_shufflevector (offset, offset, 2, 2, 3, 3) + centres, limit, angle);
            pairs[k] = first;
            pairs[k + 1] = __builtin_shufflevector (first, first, 2, 3, 2, 3);
            pairs[k + 2] = second;
            pairs[k + 3] = __builtin_shufflevector (second, second, 2, 3, 2, 3);
        }

        for (int k = 0; k < n; ++k)
        {
            const Float4 x = { left[start + k], right[start + k], 0.0f, 0.0f };
            const Float4 y = (chains.run (pairs[k], x) * wet + x) * gain;
            left[start + k] = y[0];
            right[start + k] = y[1];
        }

        lastOffset = offsets[n - 1];
        lastLeft = pairs[n - 1][0];
        lastRight = pairs[n - 1][1];
    }

    for (int s = 0; s < numStages; ++s)
    {
        leftStages[s].previousInput = chains.previousInput[s][0];
        leftStages[s].previousOutput = chains.previousOutput[s][0];
        rightStages[s].previousInput = chains.previousInput[s][1];
        rightStages[s].previousOutput = chains.previousOutput[s][1];
    }
    lfo.phase = phase;
    lfo.output = lastOffset;
    coefLeft = lastLeft;
    coefRight = lastRight;
}
