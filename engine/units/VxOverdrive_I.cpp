/*
 * Runs an overdrive stage whose clipper is a pair of unequal diodes, solved in closed form through
 * the Wright omega function and anti-aliased with its antiderivative. Parameter callbacks only
 * store raw values and raise settingsChanged; process() re-derives drive, tone and level
 * coefficients from them at the start of the next block. Per sample the signal is scaled by
 * driveGain, high-passed at 500 Hz and clipped, and a share of the dry input is added. It then
 * passes a 20 Hz high-pass, the drive low-pass, the tone low-pass and the output gain. prepare()
 * must run before process(), since it sets the sample rate that every filter design reads.
 */
#include "VxOverdrive_I.h"

#include "VxInlineMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr long double twoPiL = 6.283185307179586476925286766559L;

// Makeup level in dB at eleven drive settings; makeup() interpolates linearly in makeupCurveDb,
// which the constructor fills from this table.
constexpr float makeupPointsDb[] = { -6.5f, -6.9f, -7.9f, -8.2f, -8.8f, -9.4f, -9.8f, -10.2f, -10.5f, -10.8f, -11.0f };
constexpr float makeupPointsDrive[] = { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f };

// Consecutive clipper inputs closer than this use the curve at their midpoint: the difference
// quotient would lose every digit.
constexpr double adaaTolerance = 1e-12;

// The omega offset ln(Is/nVt) + Is/nVt is the omega argument at v = 0, and -nVt²/2 scales the w(w
// + 2) term of the antiderivative.
VxOverdrive_I::Diode makeDiode (double saturationCurrent, double thermalVoltage, double emission) noexcept
{
    const double nVt = emission * thermalVoltage;
    return { nVt, 1.0 / nVt, -0.5 * (nVt * nVt), std::log (saturationCurrent / nVt) + saturationCurrent / nVt };
}

double clampUnit (float value) noexcept { return std::clamp ((double) value, 0.0, 1.0); }

// Bilinear transform without pre-warping; g = 2 pi fc / fs.
void designHighPass (VxOverdrive_I::Section& s, double g) noexcept
{
    // From s/(s + wc) with s = 2(1 - z⁻¹)/(1 + z⁻¹) in units of the sample period; e.g. 500 Hz at
    // 48 kHz gives g = 0.06545, b0 = 0.9683, feedback = 0.9366.
    const double norm = 1.0 / (g + 2.0);
    s.feedback = -(g - 2.0) * norm;
    s.b0 = 2.0 * norm;
    s.b1 = -2.0 * norm;
}

void designLowPass (VxOverdrive_I::Section& s, double g) noexcept
{
    // Same transform of wc/(s + wc); b0 + b1 = 1 - feedback, so the DC gain is exactly 1.
    const double norm = 1.0 / (2.0 + g);
    s.feedback = -(g - 2.0) * norm;
    s.b0 = s.b1 = norm * g;
}

// The sample loop inlines the whole clipper: a call would spill its state out of the registers.
/*  Solves w + ln w = a: e^a far below the knee, a cubic guess near it or a - ln a above it, then one
    refinement step. The guess and the step decide the curve; they are evaluated in double. */
[[gnu::always_inline]] inline double omega (double a) noexcept
{
    // Far below the knee w is tiny, so w + ln w = a gives w ≈ e^a; the inline exponential is only
    // valid above -700.
    if (a <= -3.34145955276862)
        return a > -700.0 ? VxInlineMath::exponential (a) : std::exp (a); // the clipper's own arguments stay above -18

    double w;
    // NaN fails every comparison above, so NaN falls through to the last branch along with
    // +infinity.
    if (a < 8.0)
        w = ((-0.0013142931498778 * a + 0.04775931364975583) * a + 0.3631952663804445) * a + 0.6313183464296682;
    else if (a <= std::numeric_limits<double>::max())
        w = a - VxInlineMath::logarithm (a);
    else
        return a - std::log (a); // NaN and infinity give NaN, as the step would

    // One Newton step on w - e^(a-w) = 0, which has the same root, using 1 + w for the derivative
    // 1 + e^(a-w); the two are equal at the root.
    return w - (w - VxInlineMath::exponential (a - w)) / (1.0 + w);
}

// The antiderivative's constants as plain values, so that the sample loop holds them in registers.
struct Antiderivative
{
    double saturationCurrent, inverseNVtA, omegaOffsetA, halfNVtSquaredA, inverseNVtB, omegaOffsetB, halfNVtSquaredB, negativeBranchOffset;

    explicit Antiderivative (const VxOverdrive_I& od) noexcept
        : saturationCurrent (od.saturationCurrent),
          inverseNVtA (od.diodeA.inverseNVt), omegaOffsetA (od.diodeA.omegaOffset), halfNVtSquaredA (od.diodeA.halfNVtSquared),
          inverseNVtB (od.diodeB.inverseNVt), omegaOffsetB (od.diodeB.omegaOffset), halfNVtSquaredB (od.diodeB.halfNVtSquared),
          negativeBranchOffset (od.negativeBranchOffset)
    {
    }

    // One omega evaluation on the branch of the sign of v.
    [[gnu::always_inline]] inline double operator() (double v) const noexcept
    {
        const bool positive = v >= 0.0;
        // The negative branch mirrors the positive one in v and uses diode B's constants.
        const double w = omega (positive ? v * inverseNVtA + omegaOffsetA : omegaOffsetB - v * inverseNVtB);
        const double f = 0.5 * v * v + saturationCurrent * v + (positive ? halfNVtSquaredA : halfNVtSquaredB) * w * (w + 2.0);
        // negativeBranchOffset makes both branches agree at v = 0, so a sign change adds no step
        // to the difference quotient.
        return positive ? f : f + negativeBranchOffset;
    }
};
} // namespace

VxOverdrive_I::VxOverdrive_I (juce::AudioProcessorValueTreeState* tree) noexcept
    : diodeA (makeDiode (saturationCurrent, thermalVoltage, emissionA)),
      diodeB (makeDiode (saturationCurrent, thermalVoltage, emissionB)),
      cleanBlend (std::pow (10.0, -0.5)),
      negativeBranchOffset ([this]
                            {
                                // Reads diodeA and diodeB, so both must be constructed before this
                                // member; the difference of the two branches' w(w + 2) terms at v
                                // = 0 is exactly what the negative branch lacks there.
                                const double wA = wrightOmega (diodeA.omegaOffset);
                                const double wB = wrightOmega (diodeB.omegaOffset);
                                return diodeA.halfNVtSquared * wA * (wA + 2.0) - diodeB.halfNVtSquared * wB * (wB + 2.0);
                            }()),
      parameters (tree)
{
    std::copy (std::begin (makeupPointsDb), std::end (makeupPointsDb), makeupCurveDb);
    // Sets adaaPrevF to F(0) alongside adaaPrevInput = 0, so the first difference quotient pairs a
    // consistent input and antiderivative.
    reset();
}

VxOverdrive_I::~VxOverdrive_I()
{
    if (parameters != nullptr)
    {
        parameters->removeParameterListener ("odDrive", this);
        parameters->removeParameterListener ("odTone", this);
        parameters->removeParameterListener ("odLevel", this);
    }
}

void VxOverdrive_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Only the raw value is stored; coefficients follow on the audio thread at the next process().
    // IDs not handled here return before the flag is raised.
    if (parameterID == "odDrive")
        driveValue.store (newValue, std::memory_order_relaxed);
    else if (parameterID == "odTone")
        toneValue.store (newValue, std::memory_order_relaxed);
    else if (parameterID == "odLevel")
        levelValue.store (newValue, std::memory_order_relaxed);
    else
        return;

    settingsChanged.markChanged();
}

//==============================================================================
double VxOverdrive_I::wrightOmega (double a) noexcept
{
    return omega (a);
}

double VxOverdrive_I::antiderivative (double v) const noexcept
{
    return Antiderivative (*this) (v);
}

double VxOverdrive_I::clipperOnBranch (double v, bool positive) const noexcept
{
    // The derivative of antiderivative() on the same branch: differentiating w + ln w gives w' = w
    // / (nVt (1 + w)), which turns the w(w + 2) term into -nVt·w.
    if (positive)
        return v + saturationCurrent - diodeA.nVt * wrightOmega (v * diodeA.inverseNVt + diodeA.omegaOffset);

    return v + saturationCurrent + diodeB.nVt * wrightOmega (diodeB.omegaOffset - v * diodeB.inverseNVt);
}

float VxOverdrive_I::makeup (float d) const noexcept
{
    // Picks the first point above d, defaulting to the last and never below 1, so d = 1 uses the
    // 0.9–1.0 segment. For d = 0.35, i = 4 gives -8.2 + 0.05·(-0.6)/0.1 = -8.5 dB.
    int i = numMakeupPoints - 1;
    for (int k = 0; k < numMakeupPoints; ++k)
    {
        if (d < makeupPointsDrive[k])
        {
            i = k;
            break;
        }
    }
    i = std::max (i, 1);

    const float* x = makeupPointsDrive;
    const float* y = makeupCurveDb;
    return (d - x[i - 1]) * (y[i] - y[i - 1]) / (x[i] - x[i - 1]) + y[i - 1];
}

//==============================================================================
void VxOverdrive_I::applyDrive (float newValue) noexcept
{
    const double v = clampUnit (newValue);
    drive = v;
    // 16 to 40 dB of drive, e.g. v = 0.5 gives 28 dB, a gain of about 25.1; the drive low-pass
    // falls from 6 kHz to 3 kHz as drive rises.
    driveGain = std::pow (10.0, (24.0 * v + 16.0) * 0.05);
    const double fc = -3000.0 * v + 6000.0;
    designLowPass (driveLowPass, (double) (twoPiL * (long double) fc * (long double) inverseSampleRate));
    makeupGain = std::pow (10.0f, makeup ((float) v) * 0.05f);
}

void VxOverdrive_I::applyTone (float newValue) noexcept
{
    const double v = clampUnit (newValue);
    // 1 kHz to 3.5 kHz, designed in single precision from the angularStep that prepare() sets.
    const float fc = (float) (v * 2500.0 + 1000.0);
    auto& s = toneLowPass;
    const float g = fc * s.angularStep;
    const float norm = 1.0f / (2.0f + g);
    s.feedback = -(g - 2.0f) * norm;
    s.b0 = s.b1 = norm * g;
}

void VxOverdrive_I::applyLevel (float newValue) noexcept
{
    const double v = clampUnit (newValue);
    // -6 dB to 0 dB; v = 0 gives a gain of about 0.501.
    level = std::pow (10.0f, (float) (v * 6.0 - 6.0) * 0.05f);
}

void VxOverdrive_I::prepare (double sampleRate, float newDrive, float newTone, float newLevel) noexcept
{
    inverseSampleRate = 1.0 / sampleRate;
    // 125.66… is 2π·20 and 3141.59… is 2π·500, giving the 20 Hz post high-pass and the 500 Hz pre
    // high-pass.
    designHighPass (postHighPass, (double) ((long double) inverseSampleRate * 125.66370614359172L));
    designHighPass (preHighPass, (double) ((long double) inverseSampleRate * 3141.5926535897934L));
    toneLowPass.angularStep = (float) (twoPiL / (long double) sampleRate);

    driveValue.store (newDrive, std::memory_order_relaxed);
    toneValue.store (newTone, std::memory_order_relaxed);
    levelValue.store (newLevel, std::memory_order_relaxed);
    applyDrive (newDrive);
    applyTone (newTone);
    applyLevel (newLevel);
    // The first block re-derives from the stored values in case a callback replaced them after
    // this call.
    settingsChanged.markChanged();
}

void VxOverdrive_I::reset() noexcept
{
    adaaPrevInput = 0.0;
    adaaPrevF = antiderivative (0.0);
    preHighPass.reset();
    driveLowPass.reset();
    postHighPass.reset();
    toneLowPass.reset();
}

void VxOverdrive_I::process (float* samples, int numSamples) noexcept
{
    if (settingsChanged.takeChange())
    {
        applyDrive (driveValue.load (std::memory_order_relaxed));
        applyTone (toneValue.load (std::memory_order_relaxed));
        applyLevel (levelValue.load (std::memory_order_relaxed));
    }

    // Locals, so the states and constants stay in registers while the samples are written.
    Section pre = preHighPass, post = postHighPass, lowPass = driveLowPass;
    double prevInput = adaaPrevInput, prevF = adaaPrevF;
    const double gain = driveGain, blend = cleanBlend;
    const Antiderivative antiderivativeAt (*this);
    const float toneB0 = toneLowPass.b0, toneB1 = toneLowPass.b1, toneFeedback = toneLowPass.feedback;
    float toneX1 = toneLowPass.x1, toneY1 = toneLowPass.y1;
    const float outputGain = level * makeupGain;

    /*  A block runs in stretches: the 500 Hz high-pass and the clipper first (no sample's clipper
        waits on another's, so the processor overlaps them), then the filters after it. */
    constexpr int stretch = 64;
    double clipped[stretch];
    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = std::min (stretch, numSamples - start);
        float* const x = samples + start;

        for (int k = 0; k < n; ++k)
        {
            // Drive gain comes before the 500 Hz high-pass, and both run in double.
            const double v = pre.processSample (gain * (double) x[k]);
            const double fv = antiderivativeAt (v);
            const double difference = v - prevInput;
            // Written as a negation so that a NaN difference takes the quotient path rather than
            // the midpoint one.
            if (! (std::abs (difference) < adaaTolerance))
                clipped[k] = (fv - prevF) / difference;
            else
                clipped[k] = clipperOnBranch ((v + prevInput) / 2.0, v >= 0.0);
            prevInput = v;
            prevF = fv;
        }

        for (int k = 0; k < n; ++k)
        {
            // The clean blend is 10^-0.5 ≈ 0.316 of the input before drive; x[k] is read before
            // this stretch overwrites it.
            const double z = clipped[k] + blend * (double) x[k];
            const float driven = (float) lowPass.processSample (post.processSample (z));

            // The tone low-pass and the output gain in single precision.
            const float toned = toneB0 * driven + toneB1 * toneX1 + toneFeedback * toneY1;
            toneX1 = driven;
            toneY1 = toned;
            x[k] = toned * outputGain;
        }
    }

    // Filter and anti-aliasing states go back to the members so the next block continues without a
    // seam.
    preHighPass = pre;
    postHighPass = post;
    driveLowPass = lowPass;
    adaaPrevInput = prevInput;
    adaaPrevF = prevF;
    toneLowPass.x1 = toneX1;
    toneLowPass.y1 = toneY1;
}
