// The eight-lane AVX2/FMA recurrence. Only the functions below carry the target attribute, so the
// rest of the program (and every inline function it shares with this file) stays baseline x86-64;
// LstmChannelModel runs them only after a CPU check.
#include "LstmChannelModel.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cmath>

#define TOLVEN_WIDE __attribute__ ((target ("avx2,fma"), always_inline)) inline

namespace
{
// Same numeric form as the four-lane kernels; fused multiply-adds change only the last bits.
template <int width>
struct Lanes;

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
    static TOLVEN_WIDE __m256 abs (__m256 a) { return _mm256_and_ps (a, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff))); }
    static TOLVEN_WIDE __m256 less (__m256 a, __m256 b) { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
    static TOLVEN_WIDE __m256 greater (__m256 a, __m256 b) { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
    static TOLVEN_WIDE __m256 select (__m256 mask, __m256 t, __m256 f) { return _mm256_blendv_ps (f, t, mask); }
    static TOLVEN_WIDE __m256 andNot (__m256 mask, __m256 a) { return _mm256_andnot_ps (mask, a); }
    static TOLVEN_WIDE __m256 floor (__m256 a) { return _mm256_floor_ps (a); }
    static TOLVEN_WIDE Int toInt (__m256 a) { return _mm256_cvttps_epi32 (a); }
    static TOLVEN_WIDE Int setInt (int v) { return _mm256_set1_epi32 (v); }
    static TOLVEN_WIDE Int addInt (Int a, Int b) { return _mm256_add_epi32 (a, b); }
    static TOLVEN_WIDE Int subInt (Int a, Int b) { return _mm256_sub_epi32 (a, b); }
    static TOLVEN_WIDE Int shiftRight1 (Int a) { return _mm256_srai_epi32 (a, 1); }
    static TOLVEN_WIDE Int roundToInt (__m256 a) { return _mm256_cvtps_epi32 (a); }
    static TOLVEN_WIDE __m256 toFloat (Int a) { return _mm256_cvtepi32_ps (a); }
    static TOLVEN_WIDE Int maxInt (Int a, Int b) { return _mm256_max_epi32 (a, b); }
    static TOLVEN_WIDE Int minInt (Int a, Int b) { return _mm256_min_epi32 (a, b); }
    static TOLVEN_WIDE __m256 powerOfTwo (Int e) { return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (e, _mm256_set1_epi32 (127)), 23)); }
};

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
    static TOLVEN_WIDE Int maxInt (Int a, Int b) { return _mm_max_epi32 (a, b); }
    static TOLVEN_WIDE Int minInt (Int a, Int b) { return _mm_min_epi32 (a, b); }
    static TOLVEN_WIDE __m128 powerOfTwo (Int e) { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (e, _mm_set1_epi32 (127)), 23)); }
};

template <int width, typename V = typename Lanes<width>::V>
TOLVEN_WIDE V tanhLanes (V x)
{
    using L = Lanes<width>;
    const V tiny = L::less (L::abs (x), L::set (0.0004f));
    const V xc = L::min (L::max (x, L::set (-7.905311f)), L::set (7.905311f));
    const V s = L::mul (xc, xc);
    V p = L::fma (L::set (-2.760768e-16f), s, L::set (2.000188e-13f));
    p = L::fma (p, s, L::set (-8.604672e-11f));
    p = L::fma (p, s, L::set (5.122297e-8f));
    p = L::fma (p, s, L::set (1.485722e-5f));
    p = L::fma (p, s, L::set (6.372619e-4f));
    p = L::fma (p, s, L::set (4.893525e-3f));
    p = L::mul (xc, p);
    V q = L::fma (L::set (1.198258e-6f), s, L::set (1.185347e-4f));
    q = L::fma (q, s, L::set (2.268435e-3f));
    q = L::fma (q, s, L::set (4.893525e-3f));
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
    const V one = L::set (1.0f);
    const V z = L::sub (L::zero(), x);
    const V zc = L::min (z, L::set (88.723f));
    const auto mi = L::minInt (L::maxInt (L::roundToInt (L::mul (zc, L::set (1.442695f))), L::setInt (-254)), L::setInt (254));
    const V m = L::toFloat (mi);
    V r = L::fnma (m, L::set (0.693359375f), zc);
    r = L::fma (m, L::set (2.1219444e-4f), r);

    V p = L::fma (L::set (0.0013744964f), r, L::set (0.0083689447f));
    p = L::fma (p, r, L::set (0.041669652f));
    p = L::fma (p, r, L::set (0.16666518f));
    p = L::fma (p, r, L::set (0.49999988f));
    p = L::fma (p, r, one);
    p = L::fma (p, r, one);

    const auto half = L::shiftRight1 (mi);
    const V scaled = L::mul (L::mul (p, L::powerOfTwo (half)), L::powerOfTwo (L::subInt (mi, half)));

    // Above 104 the result is exactly 1: e is cleared there.
    const V e = L::andNot (L::greater (x, L::set (104.0f)), L::max (scaled, z));
    return L::div (one, L::add (one, e));
}

// gateValues for the given row registers (eight rows each).
template <size_t count>
TOLVEN_WIDE void multiplyRows (const float (*weights)[LstmChannelModel::gateRows], const float* steadyColumn,
                               const float* hidden, float* gateValues, const int (&rowRegisters)[count],
                               __m256 in0, __m256 in1, bool gliding)
{
    __m256 acc[count];
    #pragma GCC unroll 32
    for (size_t k = 0; k < count; ++k)
    {
        const int row = 8 * rowRegisters[k];
        acc[k] = gliding ? _mm256_fmadd_ps (in0, _mm256_load_ps (weights[0] + row),
                                            _mm256_fmadd_ps (in1, _mm256_load_ps (weights[1] + row),
                                                             _mm256_load_ps (weights[LstmChannelModel::biasColumn] + row)))
                         : _mm256_fmadd_ps (in0, _mm256_load_ps (weights[0] + row), _mm256_load_ps (steadyColumn + row));
    }
    #pragma GCC unroll 1
    for (int j = 0; j < LstmChannelModel::hiddenSize; ++j)
    {
        const __m256 in = _mm256_broadcast_ss (hidden + j);
        #pragma GCC unroll 32
        for (size_t k = 0; k < count; ++k)
            acc[k] = _mm256_fmadd_ps (in, _mm256_load_ps (weights[2 + j] + 8 * rowRegisters[k]), acc[k]);
    }
    #pragma GCC unroll 32
    for (size_t k = 0; k < count; ++k)
        _mm256_store_ps (gateValues + 8 * rowRegisters[k], acc[k]);
}
} // namespace

__attribute__ ((target ("avx2,fma"))) void LstmChannelModel::tanhWide (const float* in, float* out, int count) noexcept
{
    for (int i = 0; i + 8 <= count; i += 8)
        _mm256_storeu_ps (out + i, tanhLanes<8> (_mm256_loadu_ps (in + i)));
}

__attribute__ ((target ("avx2,fma"))) void LstmChannelModel::logisticWide (const float* in, float* out, int count) noexcept
{
    for (int i = 0; i + 8 <= count; i += 8)
        _mm256_storeu_ps (out + i, logisticLanes<8> (_mm256_loadu_ps (in + i)));
}

bool LstmChannelModel::wideKernelAvailable() noexcept
{
    static const bool available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return available;
}

__attribute__ ((target ("avx2,fma"))) void LstmChannelModel::runRecurrenceWide (float* samples, int count) noexcept
{
    const __m256 weightNew = _mm256_set1_ps (interpolationWeights[0]);
    const __m256 weightOld = _mm256_set1_ps (interpolationWeights[1]);
    const __m128 weightNew4 = _mm_set1_ps (interpolationWeights[0]);
    const __m128 weightOld4 = _mm_set1_ps (interpolationWeights[1]);

    float envelope = inputLimiter.envelope;
    const float release = inputLimiter.releaseCoefficient;
    const float attack = inputLimiter.attackCoefficient;
    const float threshold = inputLimiter.threshold;
    VxBiquad highPass = outputHighPass;

    for (int i = 0; i < count; ++i)
    {
        float x = samples[i];
        const float a = std::abs (x);
        envelope = a + (envelope - a) * (a > envelope ? attack : release);
        if (envelope > threshold)
            x = x * threshold / envelope;

        const bool gliding = conditioningStepsLeft > 0;
        if (gliding)
        {
            conditioningValue += (conditioningTarget - conditioningValue) / (float) conditioningStepsLeft;
            --conditioningStepsLeft;
        }
        else
        {
            conditioningValue = conditioningTarget;
            if (steadyValue != conditioningValue)
                computeSteadyColumn();
        }

        modelInput[0] = x;
        modelInput[1] = conditioningValue;

        // 80 rows are ten registers. The forget, input and candidate rows go first (register rows
        // 0-4 and 7-9), the output gate's (5 and 6) after them: the activations that the new cell
        // state waits for can start while the last products are still being summed. Each register
        // starts from the sample's product plus the pre-summed gain and bias columns (or, while
        // the gain glides, the bias column plus the gain's product).
        const __m256 in0 = _mm256_set1_ps (x);
        const __m256 in1 = _mm256_set1_ps (conditioningValue);
        static constexpr int firstRows[8] = { 0, 1, 2, 3, 4, 7, 8, 9 };
        static constexpr int outputRows[2] = { 5, 6 };
        multiplyRows (gateWeights, steadyColumn, hiddenState, gateValues, firstRows, in0, in1, gliding);
        multiplyRows (gateWeights, steadyColumn, hiddenState, gateValues, outputRows, in0, in1, gliding);

        // Rows 0-59 logistic, 60-79 tanh: seven and a half registers, then two and a half; the
        // forget and input gates and the candidate first.
        #pragma GCC unroll 1
        for (int k = 0; k < 5; ++k)
            _mm256_store_ps (sigmoidValues + 8 * k, logisticLanes<8> (_mm256_load_ps (gateValues + 8 * k)));
        _mm256_store_ps (cellCandidate, tanhLanes<8> (_mm256_loadu_ps (gateValues + 60)));
        _mm256_store_ps (cellCandidate + 8, tanhLanes<8> (_mm256_loadu_ps (gateValues + 68)));
        _mm_store_ps (cellCandidate + 16, tanhLanes<4> (_mm_load_ps (gateValues + 76)));
        _mm256_store_ps (sigmoidValues + 40, logisticLanes<8> (_mm256_load_ps (gateValues + 40)));
        _mm256_store_ps (sigmoidValues + 48, logisticLanes<8> (_mm256_load_ps (gateValues + 48)));
        _mm_store_ps (sigmoidValues + 56, logisticLanes<4> (_mm_load_ps (gateValues + 56)));

        float* newCell = plainStep ? cellState : cellStateRing[(size_t) stateDelay].values;
        float* newHidden = plainStep ? hiddenState : hiddenStateRing[(size_t) stateDelay].values;
        #pragma GCC unroll 32
        for (int k = 0; k < 2; ++k)
        {
            const int u = 8 * k;
            const __m256 c = _mm256_fmadd_ps (_mm256_load_ps (sigmoidValues + u), _mm256_load_ps (cellState + u),
                                              _mm256_mul_ps (_mm256_loadu_ps (sigmoidValues + hiddenSize + u), _mm256_load_ps (cellCandidate + u)));
            _mm256_store_ps (newCell + u, c);
            const __m256 t = tanhLanes<8> (c);
            _mm256_store_ps (cellOutput + u, t);
            _mm256_store_ps (newHidden + u, _mm256_mul_ps (_mm256_load_ps (sigmoidValues + 2 * hiddenSize + u), t));
        }
        {
            const int u = 16;
            const __m128 c = _mm_fmadd_ps (_mm_load_ps (sigmoidValues + u), _mm_load_ps (cellState + u),
                                           _mm_mul_ps (_mm_load_ps (sigmoidValues + hiddenSize + u), _mm_load_ps (cellCandidate + u)));
            _mm_store_ps (newCell + u, c);
            const __m128 t = tanhLanes<4> (c);
            _mm_store_ps (cellOutput + u, t);
            _mm_store_ps (newHidden + u, _mm_mul_ps (_mm_load_ps (sigmoidValues + 2 * hiddenSize + u), t));
        }

        if (! plainStep)
        {
            const float* c0 = cellStateRing[0].values;
            const float* c1 = cellStateRing[1].values;
            const float* h0 = hiddenStateRing[0].values;
            const float* h1 = hiddenStateRing[1].values;
            #pragma GCC unroll 32
            for (int u = 0; u < 16; u += 8)
            {
                _mm256_store_ps (cellState + u, _mm256_fmadd_ps (weightNew, _mm256_load_ps (c1 + u), _mm256_mul_ps (weightOld, _mm256_load_ps (c0 + u))));
                _mm256_store_ps (hiddenState + u, _mm256_fmadd_ps (weightNew, _mm256_load_ps (h1 + u), _mm256_mul_ps (weightOld, _mm256_load_ps (h0 + u))));
            }
            _mm_store_ps (cellState + 16, _mm_fmadd_ps (weightNew4, _mm_load_ps (c1 + 16), _mm_mul_ps (weightOld4, _mm_load_ps (c0 + 16))));
            _mm_store_ps (hiddenState + 16, _mm_fmadd_ps (weightNew4, _mm_load_ps (h1 + 16), _mm_mul_ps (weightOld4, _mm_load_ps (h0 + 16))));
            for (int slot = 0; slot < stateDelay; ++slot)
            {
                cellStateRing[(size_t) slot] = cellStateRing[(size_t) slot + 1];
                hiddenStateRing[(size_t) slot] = hiddenStateRing[(size_t) slot + 1];
            }
        }

        const __m256 hA = _mm256_load_ps (hiddenState);
        const __m256 hB = _mm256_load_ps (hiddenState + 8);
        const __m128 hC = _mm_load_ps (hiddenState + 16);
        _mm256_storeu_ps (modelInput + 2, hA);
        _mm256_storeu_ps (modelInput + 10, hB);
        _mm_storeu_ps (modelInput + 18, hC);

        __m256 dot = _mm256_fmadd_ps (_mm256_load_ps (outputWeights + 8), hB, _mm256_mul_ps (_mm256_load_ps (outputWeights), hA));
        __m128 sum = _mm_add_ps (_mm256_castps256_ps128 (dot), _mm256_extractf128_ps (dot, 1));
        sum = _mm_fmadd_ps (_mm_load_ps (outputWeights + 16), hC, sum);
        sum = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
        sum = _mm_add_ss (sum, _mm_shuffle_ps (sum, sum, 1));
        output = _mm_cvtss_f32 (sum) + outputBias;
        samples[i] = highPass.processSample (output + x);
    }

    inputLimiter.envelope = envelope;
    outputHighPass = highPass;
}

#else

void LstmChannelModel::tanhWide (const float* in, float* out, int count) noexcept { tanhFourLanes (in, out, count); }
void LstmChannelModel::logisticWide (const float* in, float* out, int count) noexcept { logisticFourLanes (in, out, count); }
bool LstmChannelModel::wideKernelAvailable() noexcept { return false; }
void LstmChannelModel::runRecurrenceWide (float* samples, int count) noexcept { runRecurrenceFourLane (samples, count); }

#endif
