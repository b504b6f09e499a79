#include "VxComp_I.h"

#include "VxInlineMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float curveXPoints[] = { 0.0f, 0.3f, 0.5f, 0.7f, 1.0f };
constexpr float ratioPoints[] = { 1.03f, 3.2f, 5.6f, 16.0f, 300.0f };
constexpr float attackPointsMs[] = { 0.5f, 1.0f, 5.0f, 10.0f, 50.0f };
constexpr float releasePointsMs[] = { 100.0f, 200.0f, 400.0f, 800.0f, 1000.0f };
constexpr float thresholdPointsDb[] = { -6.5f, -12.0f, -25.0f, -35.5f, -50.0f };
constexpr float makeupPointsDb[] = { 0.0f, 0.0f, 4.0f, 13.0f, 25.0f };

// Ratio, attack and release are fixed points on their curves; only threshold and make-up follow the knob.
constexpr float ratioPosition = 0.5f;
constexpr float attackPosition = 0.85f;
constexpr float releasePosition = 0.65f;
} // namespace

VxComp_I::VxComp_I (juce::AudioProcessorValueTreeState* tree) noexcept : parameters (tree)
{
    const long double twoPi = 6.283185307179586476925286766559L;
    timeBase = (float) (-twoPi / (long double) samplesPerMs);

    std::copy (std::begin (curveXPoints), std::end (curveXPoints), curveX);
    std::copy (std::begin (ratioPoints), std::end (ratioPoints), ratioCurve);
    std::copy (std::begin (attackPointsMs), std::end (attackPointsMs), attackCurve);
    std::copy (std::begin (releasePointsMs), std::end (releasePointsMs), releaseCurve);
    std::copy (std::begin (thresholdPointsDb), std::end (thresholdPointsDb), thresholdCurve);
    std::copy (std::begin (makeupPointsDb), std::end (makeupPointsDb), makeupCurve);
}

VxComp_I::~VxComp_I()
{
    if (parameters != nullptr)
        parameters->removeParameterListener ("compCompression", this);
}

void VxComp_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "compCompression")
        return;

    compression.store (newValue, std::memory_order_relaxed);
    compressionChanged.markChanged();
}

float VxComp_I::lookup (const float* curve, float c) const noexcept
{
    int i = 4;
    if (c < 0.3f)
        i = 1;
    else if (c < 0.5f)
        i = 2;
    else if (c < 0.7f)
        i = 3;

    return (c - curveX[i - 1]) * (curve[i] - curve[i - 1]) / (curveX[i] - curveX[i - 1]) + curve[i - 1];
}

void VxComp_I::applyCompression (float knob) noexcept
{
    const float c = knob * 0.7f + 0.1f;
    thresholdDb = lookup (thresholdCurve, c);
    threshold = std::pow (10.0f, thresholdDb * 0.05f);
    inverseThreshold = 1.0f / threshold;
    makeupGain = std::pow (10.0f, lookup (makeupCurve, c) * 0.05f);
}

void VxComp_I::prepare (double sampleRate, float knob) noexcept
{
    samplesPerMs = (float) (sampleRate * 0.001);
    const long double twoPi = 6.283185307179586476925286766559L;
    timeBase = (float) (-twoPi / (long double) samplesPerMs);

    compression.store (knob, std::memory_order_relaxed);
    applyCompression (knob);

    ratio = lookup (ratioCurve, ratioPosition);
    exponent = 1.0f / ratio - 1.0f;
    attackMs = lookup (attackCurve, attackPosition);
    attackCoef = attackMs > 0.001f ? std::exp (timeBase / attackMs) : 0.0f;
    releaseMs = lookup (releaseCurve, releasePosition);
    releaseCoef = releaseMs > 0.001f ? std::exp (timeBase / releaseMs) : 0.0f;

    compressionChanged.markChanged();
}

void VxComp_I::reset() noexcept
{
    envelope = 0.0f;
}

void VxComp_I::process (float* samples, int numSamples) noexcept
{
    if (compressionChanged.takeChange())
        applyCompression (compression.load (std::memory_order_relaxed));

    // Locals, so the follower stays in registers while the samples are written.
    float env = envelope, lastLevel = level, coef = activeCoef, g = gain;
    const float thr = threshold, inverseThr = inverseThreshold, makeup = makeupGain, power = exponent;
    const float attack = attackCoef, release = releaseCoef;

    /*  Above the threshold the gain curve is b^power with b = env / thr. While the envelope drifts
        slowly it follows from the previous sample's value: (b + db)^power = b^power (1 + d)^power
        with d = db / b, and for |d| < 5e-4 five terms of the binomial series leave an error below
        1e-16. Onsets and every 256th sample compute e^(power ln b) afresh, so rounding cannot
        gather. In double throughout; rounded to float it is the library's powf (rarely one unit in
        the last place away). NaN and infinity take the library. */
    const double p = power, c2 = p * (p - 1.0) / 2.0, c3 = c2 * (p - 2.0) / 3.0, c4 = c3 * (p - 3.0) / 4.0;
    double base = 0.0, curve = 0.0;
    int followed = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        lastLevel = std::abs (x);
        coef = lastLevel > env ? attack : release;
        env = (env - lastLevel) * coef + lastLevel;

        if (thr > env)
        {
            g = makeup;
            followed = 0;
        }
        else
        {
            const float above = env * inverseThr;
            const double d = (double) above / base - 1.0;
            if (followed > 0 && std::abs (d) < 5e-4)
            {
                curve *= 1.0 + d * (p + d * (c2 + d * (c3 + d * c4)));
                --followed;
            }
            else if (above <= FLT_MAX)
            {
                curve = VxInlineMath::exponential (p * VxInlineMath::logarithmOfFloat (above));
                followed = 255;
            }
            else
            {
                curve = std::pow (above, power);
                followed = 0;
            }
            base = above;
            g = (float) curve * makeup;
        }

        samples[i] = g * x;
    }

    envelope = env;
    level = lastLevel;
    activeCoef = coef;
    gain = g;
}
