#include "VxOverdrive_I.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr long double twoPiL = 6.283185307179586476925286766559L;

constexpr float makeupPointsDb[] = { -6.5f, -6.9f, -7.9f, -8.2f, -8.8f, -9.4f, -9.8f, -10.2f, -10.5f, -10.8f, -11.0f };
constexpr float makeupPointsDrive[] = { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f };

// Consecutive clipper inputs closer than this use the curve at their midpoint: the difference
// quotient would lose every digit.
constexpr double adaaTolerance = 1e-12;

VxOverdrive_I::Diode makeDiode (double saturationCurrent, double thermalVoltage, double emission) noexcept
{
    const double nVt = emission * thermalVoltage;
    return { nVt, 1.0 / nVt, -0.5 * (nVt * nVt), std::log (saturationCurrent / nVt) + saturationCurrent / nVt };
}

double clampUnit (float value) noexcept { return std::clamp ((double) value, 0.0, 1.0); }

// Bilinear transform without pre-warping; g = 2 pi fc / fs.
void designHighPass (VxOverdrive_I::Section& s, double g) noexcept
{
    const double norm = 1.0 / (g + 2.0);
    s.feedback = -(g - 2.0) * norm;
    s.b0 = 2.0 * norm;
    s.b1 = -2.0 * norm;
}

void designLowPass (VxOverdrive_I::Section& s, double g) noexcept
{
    const double norm = 1.0 / (2.0 + g);
    s.feedback = -(g - 2.0) * norm;
    s.b0 = s.b1 = norm * g;
}

// 2^(j/64) for j = 0..63, each the double nearest to the exact value.
constexpr double powersOfTwo[64] = {
    0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
    0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0,
};

// The sample loop calls these once or twice a sample: inline and free of library calls, they let
// the loop keep its state in registers, where a call would spill it.
#define TOLVEN_ALWAYS_INLINE inline __attribute__ ((always_inline))

/*  e^y within about one unit in the last place, for -700 < y < 709.7 (the caller keeps other
    arguments, NaN and infinities away). y = (64 m + j) ln2/64 + r with |r| <= ln2/128, so
    e^y = 2^m 2^(j/64) e^r, with e^r - 1 from a polynomial fitted on that interval. */
TOLVEN_ALWAYS_INLINE double exponential (double y) noexcept
{
    constexpr double sixtyFourOverLn2 = 0x1.71547652b82fep+6;
    constexpr double ln2Over64High = 0x1.62e42fefa0000p-7; // few enough bits that k times it is exact
    constexpr double ln2Over64Low = 0x1.cf79abc9e3b3ap-46;
    constexpr double roundingShift = 0x1.8p52;

    const double k = (y * sixtyFourOverLn2 + roundingShift) - roundingShift; // nearest integer
    const double r = (y - k * ln2Over64High) - k * ln2Over64Low;
    const auto ki = (int64_t) k;

    const double q = r + r * r * (0x1.ffffffffff57fp-2 + r * (0x1.5555555555255p-3 + r * (0x1.55556b3304ec0p-5 + r * 0x1.11111d8fbe766p-7)));
    const double t = powersOfTwo[ki & 63];
    uint64_t bits;
    std::memcpy (&bits, &t, sizeof bits);
    bits += (uint64_t) (ki >> 6) << 52;
    double scaled;
    std::memcpy (&scaled, &bits, sizeof scaled);
    return scaled + scaled * q;
}

/*  ln x within about one unit in the last place for normal positive finite x. x = 2^e m with
    m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh s with s = (m - 1)/(m + 1), |s| < 0.172, from a
    polynomial fitted on that interval. */
TOLVEN_ALWAYS_INLINE double logarithm (double x) noexcept
{
    constexpr uint64_t sqrtHalfBits = 0x3fe6a09e667f3bcdull;
    constexpr double ln2High = 0x1.62e42fefa3800p-1; // few enough bits that e times it is exact
    constexpr double ln2Low = 0x1.ef35793c76730p-45;

    uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const auto e = (int64_t) (bits - sqrtHalfBits) >> 52;
    bits -= (uint64_t) e << 52;
    double m;
    std::memcpy (&m, &bits, sizeof m);

    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double p = s2 * s * (0x1.5555555555558p-1 + s2 * (0x1.99999999952e2p-2 + s2 * (0x1.2492492df148dp-2 + s2 * (0x1.c71c62e5800a1p-3 + s2 * (0x1.7462b4ab2ef6bp-3 + s2 * (0x1.39fe606542ddep-3 + s2 * 0x1.2b584aae78a57p-3))))));
    const auto ed = (double) e;
    return ed * ln2High + (2.0 * s + (p + ed * ln2Low));
}

/*  Solves w + ln w = a: e^a far below the knee, a cubic guess near it or a - ln a above it, then one
    refinement step. The guess and the step decide the curve; they are evaluated in double. */
TOLVEN_ALWAYS_INLINE double omega (double a) noexcept
{
    if (a <= -3.34145955276862)
        return a > -700.0 ? exponential (a) : std::exp (a); // the clipper's own arguments stay above -18

    double w;
    if (a < 8.0)
        w = ((-0.0013142931498778 * a + 0.04775931364975583) * a + 0.3631952663804445) * a + 0.6313183464296682;
    else if (a <= std::numeric_limits<double>::max())
        w = a - logarithm (a);
    else
        return a - std::log (a); // NaN and infinity give NaN, as the step would

    return w - (w - exponential (a - w)) / (1.0 + w);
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
    TOLVEN_ALWAYS_INLINE double operator() (double v) const noexcept
    {
        const bool positive = v >= 0.0;
        const double w = omega (positive ? v * inverseNVtA + omegaOffsetA : omegaOffsetB - v * inverseNVtB);
        const double f = 0.5 * v * v + saturationCurrent * v + (positive ? halfNVtSquaredA : halfNVtSquaredB) * w * (w + 2.0);
        return positive ? f : f + negativeBranchOffset;
    }
};

#undef TOLVEN_ALWAYS_INLINE
} // namespace

VxOverdrive_I::VxOverdrive_I (juce::AudioProcessorValueTreeState* tree) noexcept
    : diodeA (makeDiode (saturationCurrent, thermalVoltage, emissionA)),
      diodeB (makeDiode (saturationCurrent, thermalVoltage, emissionB)),
      cleanBlend (std::pow (10.0, -0.5)),
      negativeBranchOffset ([this]
                            {
                                const double wA = wrightOmega (diodeA.omegaOffset);
                                const double wB = wrightOmega (diodeB.omegaOffset);
                                return diodeA.halfNVtSquared * wA * (wA + 2.0) - diodeB.halfNVtSquared * wB * (wB + 2.0);
                            }()),
      parameters (tree)
{
    std::copy (std::begin (makeupPointsDb), std::end (makeupPointsDb), makeupCurveDb);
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
    if (positive)
        return v + saturationCurrent - diodeA.nVt * wrightOmega (v * diodeA.inverseNVt + diodeA.omegaOffset);

    return v + saturationCurrent + diodeB.nVt * wrightOmega (diodeB.omegaOffset - v * diodeB.inverseNVt);
}

float VxOverdrive_I::makeup (float d) const noexcept
{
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
    driveGain = std::pow (10.0, (24.0 * v + 16.0) * 0.05);
    const double fc = -3000.0 * v + 6000.0;
    designLowPass (driveLowPass, (double) (twoPiL * (long double) fc * (long double) inverseSampleRate));
    makeupGain = std::pow (10.0f, makeup ((float) v) * 0.05f);
}

void VxOverdrive_I::applyTone (float newValue) noexcept
{
    const double v = clampUnit (newValue);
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
    level = std::pow (10.0f, (float) (v * 6.0 - 6.0) * 0.05f);
}

void VxOverdrive_I::prepare (double sampleRate, float newDrive, float newTone, float newLevel) noexcept
{
    inverseSampleRate = 1.0 / sampleRate;
    designHighPass (postHighPass, (double) ((long double) inverseSampleRate * 125.66370614359172L));
    designHighPass (preHighPass, (double) ((long double) inverseSampleRate * 3141.5926535897934L));
    toneLowPass.angularStep = (float) (twoPiL / (long double) sampleRate);

    driveValue.store (newDrive, std::memory_order_relaxed);
    toneValue.store (newTone, std::memory_order_relaxed);
    levelValue.store (newLevel, std::memory_order_relaxed);
    applyDrive (newDrive);
    applyTone (newTone);
    applyLevel (newLevel);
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

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = (double) samples[i];
        const double v = pre.processSample (gain * x);
        const double fv = antiderivativeAt (v);
        const double difference = v - prevInput;

        double y;
        if (! (std::abs (difference) < adaaTolerance))
            y = (fv - prevF) / difference;
        else
            y = clipperOnBranch ((v + prevInput) / 2.0, v >= 0.0);

        prevInput = v;
        prevF = fv;

        const double z = y + blend * x;
        const float driven = (float) lowPass.processSample (post.processSample (z));

        // The tone low-pass and the output gain in single precision.
        const float toned = toneB0 * driven + toneB1 * toneX1 + toneFeedback * toneY1;
        toneX1 = driven;
        toneY1 = toned;
        samples[i] = toned * outputGain;
    }

    preHighPass = pre;
    postHighPass = post;
    driveLowPass = lowPass;
    adaaPrevInput = prevInput;
    adaaPrevF = prevF;
    toneLowPass.x1 = toneX1;
    toneLowPass.y1 = toneY1;
}
