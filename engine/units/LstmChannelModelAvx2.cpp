// The eight-lane AVX2/FMA recurrence. Only the functions below carry the target attribute, so the
// rest of the program (and every inline function it shares with this file) stays baseline x86-64;
// LstmChannelModel runs them only after a CPU check.
#include "LstmChannelModel.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <utility>

// Each helper below is compiled for AVX2 and FMA and forced inline. It can therefore only be used
// inside functions that carry the same target attribute; elsewhere GCC rejects the inline and
// compilation fails.
#define TOLVEN_WIDE __attribute__ ((target ("avx2,fma"), always_inline)) inline

namespace
{
// Same numeric form as the four-lane kernels; fused multiply-adds change only the last bits.
template <int width>
struct Lanes;

// Eight-lane operations on 256-bit registers, one wrapper per intrinsic, so tanhLanes and
// logisticLanes are written once for both widths.
template <>
struct Lanes<8>
{
    using V = __m256;
    using Int = __m256i;
    static TOLVEN_WIDE __m256 set (float v) { return _mm256_set1_ps (v); }
    static TOLVEN_WIDE __m256 zero() { return _mm256_setzero_ps(); }
    static TOLVEN_WIDE __m256 add (__m256 a, __m256 b) { return _mm256_add_ps (a, b); }
    static TOLVEN_WIDE __m256 sub (__m256 a, __m256 b) { return _mm256_sub_ps (a, b); }
    static TOLVEN_WIDE __m256 mul (__m256 a, __m256 b) { return _mm256_mul_ps (a, b); }
    static TOLVEN_WIDE __m256 div (__m256 a, __m256 b) { return _mm256_div_ps (a, b); }
    static TOLVEN_WIDE __m256 fma (__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps (a, b, c); }
    static TOLVEN_WIDE __m256 fnma (__m256 a, __m256 b, __m256 c) { return _mm256_fnmadd_ps (a, b, c); }
    static TOLVEN_WIDE __m256 min (__m256 a, __m256 b) { return _mm256_min_ps (a, b); }
    static TOLVEN_WIDE __m256 max (__m256 a, __m256 b) { return _mm256_max_ps (a, b); }
    // Clears the sign bit of each lane.
    static TOLVEN_WIDE __m256 abs (__m256 a) { return _mm256_and_ps (a, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff))); }
    static TOLVEN_WIDE __m256 less (__m256 a, __m256 b) { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
    static TOLVEN_WIDE __m256 greater (__m256 a, __m256 b) { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
    // blendv takes its second operand where the mask's top bit is set, so f and t are passed
    // swapped: lanes with a true mask get t.
    static TOLVEN_WIDE __m256 select (__m256 mask, __m256 t, __m256 f) { return _mm256_blendv_ps (f, t, mask); }
    static TOLVEN_WIDE __m256 andNot (__m256 mask, __m256 a) { return _mm256_andnot_ps (mask, a); }
    static TOLVEN_WIDE __m256 floor (__m256 a) { return _mm256_floor_ps (a); }
    // Truncates toward zero, unlike roundToInt below, which rounds in the current rounding mode
    // (nearest-even by default).
    static TOLVEN_WIDE Int toInt (__m256 a) { return _mm256_cvttps_epi32 (a); }
    static TOLVEN_WIDE Int setInt (int v) { return _mm256_set1_epi32 (v); }
    static TOLVEN_WIDE Int addInt (Int a, Int b) { return _mm256_add_epi32 (a, b); }
    static TOLVEN_WIDE Int subInt (Int a, Int b) { return _mm256_sub_epi32 (a, b); }
    static TOLVEN_WIDE Int shiftRight1 (Int a) { return _mm256_srai_epi32 (a, 1); }
    static TOLVEN_WIDE Int roundToInt (__m256 a) { return _mm256_cvtps_epi32 (a); }
    static TOLVEN_WIDE __m256 toFloat (Int a) { return _mm256_cvtepi32_ps (a); }
    // Moves each integer into the exponent field with a zero mantissa. That gives 2^(n - 127) for
    // n from 1 to 254, and 0.0f for n = 0.
    static TOLVEN_WIDE __m256 exponentBits (Int biased) { return _mm256_castsi256_ps (_mm256_slli_epi32 (biased, 23)); }
};

// The same operations on 128-bit registers, used for units 16-19. These still emit FMA, blend,
// floor and the AVX compare, so they share the target restriction.
template <>
struct Lanes<4>
{
    using V = __m128;
    using Int = __m128i;
    static TOLVEN_WIDE __m128 set (float v) { return _mm_set1_ps (v); }
    static TOLVEN_WIDE __m128 zero() { return _mm_setzero_ps(); }
    static TOLVEN_WIDE __m128 add (__m128 a, __m128 b) { return _mm_add_ps (a, b); }
    static TOLVEN_WIDE __m128 sub (__m128 a, __m128 b) { return _mm_sub_ps (a, b); }
    static TOLVEN_WIDE __m128 mul (__m128 a, __m128 b) { return _mm_mul_ps (a, b); }
    static TOLVEN_WIDE __m128 div (__m128 a, __m128 b) { return _mm_div_ps (a, b); }
    static TOLVEN_WIDE __m128 fma (__m128 a, __m128 b, __m128 c) { return _mm_fmadd_ps (a, b, c); }
    static TOLVEN_WIDE __m128 fnma (__m128 a, __m128 b, __m128 c) { return _mm_fnmadd_ps (a, b, c); }
    static TOLVEN_WIDE __m128 min (__m128 a, __m128 b) { return _mm_min_ps (a, b); }
    static TOLVEN_WIDE __m128 max (__m128 a, __m128 b) { return _mm_max_ps (a, b); }
    static TOLVEN_WIDE __m128 abs (__m128 a) { return _mm_and_ps (a, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }
    static TOLVEN_WIDE __m128 less (__m128 a, __m128 b) { return _mm_cmp_ps (a, b, _CMP_LT_OQ); }
    static TOLVEN_WIDE __m128 greater (__m128 a, __m128 b) { return _mm_cmp_ps (a, b, _CMP_GT_OQ); }
    static TOLVEN_WIDE __m128 select (__m128 mask, __m128 t, __m128 f) { return _mm_blendv_ps (f, t, mask); }
    static TOLVEN_WIDE __m128 andNot (__m128 mask, __m128 a) { return _mm_andnot_ps (mask, a); }
    static TOLVEN_WIDE __m128 floor (__m128 a) { return _mm_floor_ps (a); }
    static TOLVEN_WIDE Int toInt (__m128 a) { return _mm_cvttps_epi32 (a); }
    static TOLVEN_WIDE Int setInt (int v) { return _mm_set1_epi32 (v); }
    static TOLVEN_WIDE Int addInt (Int a, Int b) { return _mm_add_epi32 (a, b); }
    static TOLVEN_WIDE Int subInt (Int a, Int b) { return _mm_sub_epi32 (a, b); }
    static TOLVEN_WIDE Int shiftRight1 (Int a) { return _mm_srai_epi32 (a, 1); }
    static TOLVEN_WIDE Int roundToInt (__m128 a) { return _mm_cvtps_epi32 (a); }
    static TOLVEN_WIDE __m128 toFloat (Int a) { return _mm_cvtepi32_ps (a); }
    static TOLVEN_WIDE __m128 exponentBits (Int biased) { return _mm_castsi128_ps (_mm_slli_epi32 (biased, 23)); }
};

// A rational form in the clamped input: p is xc times a polynomial in s = xc^2, q is a polynomial
// in s, and the result is their quotient.
template <int width, typename V = typename Lanes<width>::V>
TOLVEN_WIDE V tanhLanes (V x)
{
    using L = Lanes<width>;
    // Clamping bounds s so the polynomials stay finite; any input beyond the clamp gives the same
    // result as the clamp value itself.
    const V xc = L::min (L::max (x, L::set (-7.905311f)), L::set (7.905311f));
    const V s = L::mul (xc, xc);
    // |x| < 0.0004 exactly where the rounded square is below the rounded 0.0004^2.
    const V tiny = L::less (s, L::set (0.0004f * 0.0004f));
    // In powers of s^2, pairs of terms first: a shorter chain of dependent steps.
    const V s2 = L::mul (s, s);
    const V p01 = L::fma (s, L::set (6.372619e-4f), L::set (4.893525e-3f));
    const V p23 = L::fma (s, L::set (5.122297e-8f), L::set (1.485722e-5f));
    const V p45 = L::fma (s, L::set (2.000188e-13f), L::set (-8.604672e-11f));
    V p = L::fma (s2, L::set (-2.760768e-16f), p45);
    p = L::fma (p, s2, p23);
    p = L::fma (p, s2, p01);
    p = L::mul (xc, p);
    const V q01 = L::fma (s, L::set (2.268435e-3f), L::set (4.893525e-3f));
    const V q23 = L::fma (s, L::set (1.198258e-6f), L::set (1.185347e-4f));
    const V q = L::fma (q23, s2, q01);
    // Tiny inputs are returned unchanged; every other lane gets the quotient.
    return L::select (tiny, x, L::div (p, q));
}

// Same numbers as the four-lane logistic, reached with fewer operations: m is the nearest integer
// to z log2(e) (the four-lane floor(z log2(e) + 0.5) differs only at exact halves, where either
// integer is as good), and 2^m is applied as two normal powers, which needs m within +-254. m leaves
// that range only for x above 176, where the result is 1 whatever the product holds.
template <int width, typename V = typename Lanes<width>::V>
TOLVEN_WIDE V logisticLanes (V x)
{
    using L = Lanes<width>;
    // Computes 1 / (1 + e^-x) with z = -x, rebuilding e^z as 2^m times a polynomial in the reduced
    // remainder r. Worked for x = 0: z = 0, m = 0, r = 0, p = 1, biased = 254, half = 127, both
    // exponent factors are 1.0, and the result is 1 / 2 = 0.5.
    const V one = L::set (1.0f);
    const V z = L::sub (L::zero(), x);
    // The cap keeps m at most 128, since 88.723 times 1.442695 rounds to 128. That is the largest
    // m the two-factor scaling below can hold.
    const V zc = L::min (z, L::set (88.723f));
    // m within -254 (the cap on z keeps it below 129); the clamp acts only above x = 176.
    const auto mi = L::roundToInt (L::max (L::mul (zc, L::set (1.442695f)), L::set (-254.0f)));
    const V m = L::toFloat (mi);
    // r is zc minus m times a constant split into a large and a small part. Applying the two parts
    // in two steps keeps precision that a single constant would lose.
    V r = L::fnma (m, L::set (0.693359375f), zc);
    r = L::fma (m, L::set (2.1219444e-4f), r);

    // In powers of r^2, pairs of terms first: a shorter chain of dependent steps.
    const V r2 = L::mul (r, r);
    // p is the polynomial in r that 2^m scales up to e^z, grouped as p01 + p23 r^2 + p45 r^4 + c
    // r^6.
    const V p01 = L::add (r, one);
    const V p23 = L::fma (r, L::set (0.16666518f), L::set (0.49999988f));
    const V p45 = L::fma (r, L::set (0.0083689447f), L::set (0.041669652f));
    V p = L::fma (r2, L::set (0.0013744964f), p45);
    p = L::fma (p, r2, p23);
    p = L::fma (p, r2, p01);

    // 2^m as 2^h 2^(m - h), h = floor(m / 2), with the exponent bias folded in before the shift:
    // h + 127 = (m + 254) >> 1 and m - h + 127 = (m + 254) - (h + 127).
    const auto biased = L::addInt (mi, L::setInt (254));
    // Example m = 128: biased = 382 and half = 191, so both factors are 2^64. Their product,
    // 2^128, would not fit in a single exponent field. For m = -254, biased is 0 and both factors
    // are 0.0f.
    const auto half = L::shiftRight1 (biased);
    const V scaled = L::mul (L::mul (p, L::exponentBits (half)), L::exponentBits (L::subInt (biased, half)));

    // Above 104 the result is exactly 1: e is cleared there.
    const V e = L::andNot (L::greater (x, L::set (104.0f)), L::max (scaled, z));
    return L::div (one, L::add (one, e));
}

} // namespace

// Only whole groups of eight are processed, so a count that is not a multiple of 8 leaves its last
// count % 8 outputs unwritten. Loads and stores are unaligned, so in and out need no 32-byte
// alignment.
__attribute__ ((target ("avx2,fma"))) void LstmChannelModel::tanhWide (const float* in, float* out, int count) noexcept
{
    for (int i = 0; i + 8 <= count; i += 8)
        _mm256_storeu_ps (out + i, tanhLanes<8> (_mm256_loadu_ps (in + i)));
}

// Same loop shape as tanhWide, with the same rule for the trailing count % 8 floats.
__attribute__ ((target ("avx2,fma"))) void LstmChannelModel::logisticWide (const float* in, float* out, int count) noexcept
{
    for (int i = 0; i + 8 <= count; i += 8)
        _mm256_storeu_ps (out + i, logisticLanes<8> (_mm256_loadu_ps (in + i)));
}

// The CPU query runs once, on the first call, and a function-local static keeps the answer for
// every later call. Both AVX2 and FMA are required because the kernels use both.
bool LstmChannelModel::wideKernelAvailable() noexcept
{
    static const bool available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return available;
}

// Per sample, this limits the input, advances the gain glide, forms all 80 gate sums in ten
// eight-lane accumulators, applies the activations and updates cell and hidden state. The update
// is direct, or goes through the rings when the state is interpolated. It then takes the dense
// output, adds the limited sample and high-passes the sum. Limiter envelope, high-pass state and
// hidden state are kept as locals and written back once after the loop.
__attribute__ ((target ("avx2,fma"))) void LstmChannelModel::runRecurrenceWide (float* samples, int count) noexcept
{
    float envelope = inputLimiter.envelope;
    const float release = inputLimiter.releaseCoefficient;
    const float attack = inputLimiter.attackCoefficient;
    const float threshold = inputLimiter.threshold;
    // The high-pass runs on a local copy that is stored back after the loop.
    VxBiquad highPass = outputHighPass;

    // h for the product is read back as broadcasts from one of two small tables: each step writes
    // the table the next step reads.
    alignas (32) float hiddenTables[2][24] {};
    // The tables are 32-byte aligned because h is written to them with aligned stores. The swap at
    // the end of each step makes the table just written the one read next.
    float* previousHidden = hiddenTables[0];
    float* nextHidden = hiddenTables[1];
    std::copy (hiddenState, hiddenState + hiddenSize, previousHidden);

    const __m256 outputA = _mm256_load_ps (outputWeights);
    const __m256 outputB = _mm256_load_ps (outputWeights + 8);
    const __m128 outputC = _mm_load_ps (outputWeights + 16);

    // Seeded from modelInput so that a zero-sample block writes the previous input back unchanged.
    float x = modelInput[0];
    for (int i = 0; i < count; ++i)
    {
        x = samples[i];
        const float a = std::abs (x);
        // One-pole envelope follower: the attack coefficient applies while the level rises,
        // release while it falls. Example: envelope 0.5, |x| = 1.0, attack 0.9 gives 1.0 + (0.5 -
        // 1.0) * 0.9 = 0.55.
        envelope = a + (envelope - a) * (a > envelope ? attack : release);
        // Above the threshold the sample is scaled by threshold / envelope: an envelope of 2 with
        // threshold 1 halves it.
        if (envelope > threshold)
            x = x * threshold / envelope;

        // Decided before the decrement, so the step that uses up the glide still takes the gliding
        // path, with the value already at the target.
        const bool gliding = conditioningStepsLeft > 0;
        if (gliding)
        {
            // Closes the remaining gap in equal steps. From 0 toward 1 with 4 steps left, the
            // value goes 0.25, 0.5, 0.75, then exactly 1 on the last step.
            conditioningValue += (conditioningTarget - conditioningValue) / (float) conditioningStepsLeft;
            --conditioningStepsLeft;
        }
        else
        {
            // Outside the glide the gain is pinned to its target. The pre-summed column is rebuilt
            // only when the gain it was built for differs.
            conditioningValue = conditioningTarget;
            if (steadyValue != conditioningValue)
                computeSteadyColumn();
        }

        // The 80 regrouped rows are ten registers; each starts from the sample's product plus the
        // pre-summed gain and bias columns (or, while the gain glides, the bias plus the gain's
        // product).
        const __m256 sample = _mm256_set1_ps (x);
        __m256 acc[10];
        if (gliding)
        {
            // While gliding, the gain times its column is added to the bias column every sample,
            // so the gain may change on each one.
            const __m256 gain = _mm256_set1_ps (conditioningValue);
            #pragma GCC unroll 10
            for (int k = 0; k < 10; ++k)
                acc[k] = _mm256_fmadd_ps (sample, _mm256_load_ps (wideWeights[0] + 8 * k),
                                          _mm256_fmadd_ps (gain, _mm256_load_ps (wideWeights[1] + 8 * k),
                                                           _mm256_load_ps (wideWeights[biasColumn] + 8 * k)));
        }
        else
        {
            #pragma GCC unroll 10
            for (int k = 0; k < 10; ++k)
                acc[k] = _mm256_fmadd_ps (sample, _mm256_load_ps (wideWeights[0] + 8 * k), _mm256_load_ps (wideSteadyColumn + 8 * k));
        }
        #pragma GCC unroll 1
        for (int j = 0; j < hiddenSize; ++j)
        {
            const __m256 h = _mm256_broadcast_ss (previousHidden + j);
            #pragma GCC unroll 10
            for (int k = 0; k < 10; ++k)
                acc[k] = _mm256_fmadd_ps (h, _mm256_load_ps (wideWeights[2 + j] + 8 * k), acc[k]);
        }

        // Registers 0-3: units 0-7 (f, i, o, g); 4-7: units 8-15; 8: units 16-19 (f | i);
        // 9: units 16-19 (o | g).
        const __m256 fA = logisticLanes<8> (acc[0]);
        const __m256 iA = logisticLanes<8> (acc[1]);
        const __m256 gA = tanhLanes<8> (acc[3]);
        const __m256 fB = logisticLanes<8> (acc[4]);
        const __m256 iB = logisticLanes<8> (acc[5]);
        const __m256 gB = tanhLanes<8> (acc[7]);
        // One logistic covers both f and i of units 16-19: the low half holds f and the high half
        // holds i, which is how the cell update for those units reads them.
        const __m256 fiC = logisticLanes<8> (acc[8]);
        // The high half of the last register holds g for units 16-19 and gets tanh; the low half
        // holds o and gets the logistic.
        const __m128 gC = tanhLanes<4> (_mm256_extractf128_ps (acc[9], 1));
        const __m256 oA = logisticLanes<8> (acc[2]);
        const __m256 oB = logisticLanes<8> (acc[6]);
        const __m128 oC = logisticLanes<4> (_mm256_castps256_ps128 (acc[9]));

        // With plainStep the new state goes straight to cellState and the next hidden table.
        // Otherwise it goes into ring slot stateDelay, and the blend below decides what is carried
        // forward; the rings must then hold at least stateDelay + 1 entries.
        float* newCell = plainStep ? cellState : cellStateRing[(size_t) stateDelay].values;
        float* newHidden = plainStep ? nextHidden : hiddenStateRing[(size_t) stateDelay].values;
        // The old cellState is loaded before any store below, so newCell may be cellState itself.
        const __m256 cA = _mm256_fmadd_ps (fA, _mm256_load_ps (cellState), _mm256_mul_ps (iA, gA));
        const __m256 cB = _mm256_fmadd_ps (fB, _mm256_load_ps (cellState + 8), _mm256_mul_ps (iB, gB));
        const __m128 cC = _mm_fmadd_ps (_mm256_castps256_ps128 (fiC), _mm_load_ps (cellState + 16),
                                        _mm_mul_ps (_mm256_extractf128_ps (fiC, 1), gC));
        _mm256_store_ps (newCell, cA);
        _mm256_store_ps (newCell + 8, cB);
        _mm_store_ps (newCell + 16, cC);
        // h = o * tanh(c), for each of the three register groups.
        __m256 hA = _mm256_mul_ps (oA, tanhLanes<8> (cA));
        __m256 hB = _mm256_mul_ps (oB, tanhLanes<8> (cB));
        __m128 hC = _mm_mul_ps (oC, tanhLanes<4> (cC));
        _mm256_store_ps (newHidden, hA);
        _mm256_store_ps (newHidden + 8, hB);
        _mm_store_ps (newHidden + 16, hC);

        if (! plainStep)
        {
            // interpolationWeights[0] weighs ring slot 1 and [1] weighs slot 0. Both cell and
            // hidden state are blended, and the blended h replaces hA, hB and hC, so the output
            // and the next step both use it.
            const __m256 weightNew = _mm256_set1_ps (interpolationWeights[0]);
            const __m256 weightOld = _mm256_set1_ps (interpolationWeights[1]);
            const __m128 weightNew4 = _mm256_castps256_ps128 (weightNew);
            const __m128 weightOld4 = _mm256_castps256_ps128 (weightOld);
            const float* c0 = cellStateRing[0].values;
            const float* c1 = cellStateRing[1].values;
            const float* h0 = hiddenStateRing[0].values;
            const float* h1 = hiddenStateRing[1].values;
            _mm256_store_ps (cellState, _mm256_fmadd_ps (weightNew, _mm256_load_ps (c1), _mm256_mul_ps (weightOld, _mm256_load_ps (c0))));
            _mm256_store_ps (cellState + 8, _mm256_fmadd_ps (weightNew, _mm256_load_ps (c1 + 8), _mm256_mul_ps (weightOld, _mm256_load_ps (c0 + 8))));
            _mm_store_ps (cellState + 16, _mm_fmadd_ps (weightNew4, _mm_load_ps (c1 + 16), _mm_mul_ps (weightOld4, _mm_load_ps (c0 + 16))));
            hA = _mm256_fmadd_ps (weightNew, _mm256_load_ps (h1), _mm256_mul_ps (weightOld, _mm256_load_ps (h0)));
            hB = _mm256_fmadd_ps (weightNew, _mm256_load_ps (h1 + 8), _mm256_mul_ps (weightOld, _mm256_load_ps (h0 + 8)));
            hC = _mm_fmadd_ps (weightNew4, _mm_load_ps (h1 + 16), _mm_mul_ps (weightOld4, _mm_load_ps (h0 + 16)));
            _mm256_store_ps (nextHidden, hA);
            _mm256_store_ps (nextHidden + 8, hB);
            _mm_store_ps (nextHidden + 16, hC);
            // Shifts each ring down one slot, dropping slot 0, so slot stateDelay is free for the
            // next step's new state.
            for (int slot = 0; slot < stateDelay; ++slot)
            {
                cellStateRing[(size_t) slot] = cellStateRing[(size_t) slot + 1];
                hiddenStateRing[(size_t) slot] = hiddenStateRing[(size_t) slot + 1];
            }
        }
        std::swap (previousHidden, nextHidden);

        // Dense output: the 16 products for units 0-15 are folded from 256 to 128 bits, the 4
        // products for units 16-19 are added, then the four lanes are summed pairwise to one.
        __m256 dot = _mm256_fmadd_ps (outputB, hB, _mm256_mul_ps (outputA, hA));
        __m128 sum = _mm_add_ps (_mm256_castps256_ps128 (dot), _mm256_extractf128_ps (dot, 1));
        sum = _mm_fmadd_ps (outputC, hC, sum);
        sum = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
        sum = _mm_add_ss (sum, _mm_shuffle_ps (sum, sum, 1));
        output = _mm_cvtss_f32 (sum) + outputBias;
        // The network's output is added to the limited input x, not the raw sample, before the
        // high-pass.
        samples[i] = highPass.processSample (output + x);
    }

    // Writes back in the layout multiplyGateWeights reads: modelInput mirrors (sample, gain,
    // h0..h19), and the bias column's constant is left as it is.
    std::copy (previousHidden, previousHidden + hiddenSize, hiddenState);
    modelInput[0] = x;
    modelInput[1] = conditioningValue;
    std::copy (hiddenState, hiddenState + hiddenSize, modelInput + 2);
    inputLimiter.envelope = envelope;
    outputHighPass = highPass;
}

#else

// Outside x86 the wide names forward to the four-lane kernels, and the wide kernel reports itself
// unavailable.
void LstmChannelModel::tanhWide (const float* in, float* out, int count) noexcept { tanhFourLanes (in, out, count); }
void LstmChannelModel::logisticWide (const float* in, float* out, int count) noexcept { logisticFourLanes (in, out, count); }
bool LstmChannelModel::wideKernelAvailable() noexcept { return false; }
void LstmChannelModel::runRecurrenceWide (float* samples, int count) noexcept { runRecurrenceFourLane (samples, count); }

#endif
