#include "LstmChannelModel.h"

#include <nlohmann/json.hpp>

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{
//==============================================================================
// Activation kernels, four lanes, SSE2 only so that they run on any x86-64.

inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

inline __m128 tanhFour (__m128 x) noexcept
{
    const __m128 xc = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-7.905311f)), _mm_set1_ps (7.905311f));
    const __m128 s = _mm_mul_ps (xc, xc);
    // |x| < 0.0004 exactly where the rounded square is below the rounded 0.0004^2 (squares of
    // floats round monotonically, and 0.0004 and the float below it square to different floats).
    const __m128 tiny = _mm_cmplt_ps (s, _mm_set1_ps (0.0004f * 0.0004f));

    // Both polynomials in powers of s^2 (pairs of terms first): a shorter chain of dependent
    // steps than the nested form for one operation more.
    const __m128 s2 = _mm_mul_ps (s, s);
    const __m128 p01 = _mm_add_ps (_mm_mul_ps (s, _mm_set1_ps (6.372619e-4f)), _mm_set1_ps (4.893525e-3f));
    const __m128 p23 = _mm_add_ps (_mm_mul_ps (s, _mm_set1_ps (5.122297e-8f)), _mm_set1_ps (1.485722e-5f));
    const __m128 p45 = _mm_add_ps (_mm_mul_ps (s, _mm_set1_ps (2.000188e-13f)), _mm_set1_ps (-8.604672e-11f));
    __m128 p = _mm_add_ps (_mm_mul_ps (s2, _mm_set1_ps (-2.760768e-16f)), p45);
    p = _mm_add_ps (_mm_mul_ps (p, s2), p23);
    p = _mm_add_ps (_mm_mul_ps (p, s2), p01);
    p = _mm_mul_ps (xc, p);

    const __m128 q01 = _mm_add_ps (_mm_mul_ps (s, _mm_set1_ps (2.268435e-3f)), _mm_set1_ps (4.893525e-3f));
    const __m128 q23 = _mm_add_ps (_mm_mul_ps (s, _mm_set1_ps (1.198258e-6f)), _mm_set1_ps (1.185347e-4f));
    const __m128 q = _mm_add_ps (_mm_mul_ps (q23, s2), q01);

    return select (tiny, x, _mm_div_ps (p, q));
}

inline __m128 logisticFour (__m128 x) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 z = _mm_xor_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (INT32_MIN)));

    // z capped at 88.723 is -xm; the steps below are written with xm, so every intermediate is
    // the same float as with the capped z, one negation fewer.
    const __m128 xm = _mm_max_ps (x, _mm_set1_ps (-88.723f));
    const __m128 fx = _mm_sub_ps (_mm_set1_ps (0.5f), _mm_mul_ps (xm, _mm_set1_ps (1.442695f)));

    // floor(fx), kept at -278 or above (the cap on z already keeps it below 129). The clamp
    // acts only for x above 192, where the result is 1 whatever r holds. Truncation rounds
    // negative values up; the compare mask (-1) corrects that.
    const __m128 fxc = _mm_max_ps (fx, _mm_set1_ps (-278.0f));
    const __m128i truncated = _mm_cvttps_epi32 (fxc);
    const __m128i roundedUp = _mm_castps_si128 (_mm_cmpgt_ps (_mm_cvtepi32_ps (truncated), fxc));
    const __m128i mi = _mm_add_epi32 (truncated, roundedUp);
    const __m128 m = _mm_cvtepi32_ps (mi);

    // r = z - 0.693359375 m + 2.1219444e-4 m
    const __m128 r = _mm_sub_ps (_mm_mul_ps (m, _mm_set1_ps (2.1219444e-4f)),
                                 _mm_add_ps (xm, _mm_mul_ps (m, _mm_set1_ps (0.693359375f))));

    // The polynomial in powers of r^2 (pairs of terms first): as many operations as the nested
    // form, half its chain of dependent steps.
    const __m128 r2 = _mm_mul_ps (r, r);
    const __m128 p01 = _mm_add_ps (r, one);
    const __m128 p23 = _mm_add_ps (_mm_mul_ps (r, _mm_set1_ps (0.16666518f)), _mm_set1_ps (0.49999988f));
    const __m128 p45 = _mm_add_ps (_mm_mul_ps (r, _mm_set1_ps (0.0083689447f)), _mm_set1_ps (0.041669652f));
    __m128 p = _mm_add_ps (_mm_mul_ps (r2, _mm_set1_ps (0.0013744964f)), p45);
    p = _mm_add_ps (_mm_mul_ps (p, r2), p23);
    p = _mm_add_ps (_mm_mul_ps (p, r2), p01);

    // 2^m in four steps, none leaving the normal range: three of 2^q with q = floor(m / 4) and
    // one of 2^(m - 3q). With the exponent bias folded in before the shift (4 x 127 = 508),
    // q + 127 = (m + 508) >> 2 and m - 3q + 127 = (q + 127) + ((m + 508) & 3).
    const __m128i biased = _mm_add_epi32 (mi, _mm_set1_epi32 (508));
    const __m128i quarter = _mm_srai_epi32 (biased, 2);
    const __m128 c = _mm_castsi128_ps (_mm_slli_epi32 (quarter, 23));
    const __m128i rest = _mm_add_epi32 (quarter, _mm_and_si128 (biased, _mm_set1_epi32 (3)));
    const __m128 scaled = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_mul_ps (p, c), c), c),
                                      _mm_castsi128_ps (_mm_slli_epi32 (rest, 23)));

    // Above 104 the result is exactly 1: e is cleared there, which also drops whatever the
    // polynomial made of arguments far outside its range.
    const __m128 e = _mm_andnot_ps (_mm_cmpgt_ps (x, _mm_set1_ps (104.0f)), _mm_max_ps (scaled, z));
    return _mm_div_ps (one, _mm_add_ps (one, e));
}

// gateValues := W x input, two passes of 40 rows so that ten accumulators stay in registers.
// With `steady` the gain and bias columns come pre-summed (the gain is not gliding).
template <bool steady = false>
inline void multiplyFourLane (const float (*weights)[LstmChannelModel::gateRows], const float* input, float* result,
                              const float* steadyColumn = nullptr) noexcept
{
    #pragma GCC unroll 32
    for (int half = 0; half < 2; ++half)
    {
        const int row0 = half * 40;
        __m128 acc[10];
        {
            const __m128 in = _mm_set1_ps (input[0]);
            #pragma GCC unroll 32
            for (int k = 0; k < 10; ++k)
            {
                const __m128 product = _mm_mul_ps (in, _mm_load_ps (weights[0] + row0 + 4 * k));
                acc[k] = steady ? _mm_add_ps (product, _mm_load_ps (steadyColumn + row0 + 4 * k))
                                : _mm_add_ps (_mm_setzero_ps(), product);
            }
        }
        #pragma GCC unroll 1
        for (int j = steady ? 2 : 1; j < (steady ? LstmChannelModel::biasColumn : LstmChannelModel::inputColumns); ++j)
        {
            const __m128 in = _mm_set1_ps (input[j]);
            #pragma GCC unroll 32
            for (int k = 0; k < 10; ++k)
                acc[k] = _mm_add_ps (acc[k], _mm_mul_ps (in, _mm_load_ps (weights[j] + row0 + 4 * k)));
        }
        #pragma GCC unroll 32
        for (int k = 0; k < 10; ++k)
            _mm_store_ps (result + row0 + 4 * k, acc[k]);
    }
}

//==============================================================================
// The document stores gates as input, forget, cell, output; the matrix wants forget, input,
// output, candidate. Entry g of this table is the document's first row for matrix gate g.
constexpr int documentGateRow[4] = { 20, 0, 60, 40 };

using json = nlohmann::json;

const json& fetch (const json& document, const char* pointer)
{
    const json::json_pointer where (pointer);
    if (! document.contains (where))
        throw std::runtime_error (std::string ("amplifier model: missing ") + pointer);
    return document.at (where);
}

float number (const json& value, const char* pointer)
{
    if (! value.is_number())
        throw std::runtime_error (std::string ("amplifier model: ") + pointer + " holds a value that is not a number");
    return value.get<float>();
}

// Reads an array of `rows` arrays of `columns` numbers (columns 0: a flat array of `rows` numbers).
std::vector<float> readMatrix (const json& document, const char* pointer, int rows, int columns)
{
    const json& value = fetch (document, pointer);
    const auto shapeError = [&]
    {
        return std::runtime_error (std::string ("amplifier model: ") + pointer + " must be "
                                   + (columns == 0 ? std::to_string (rows) + " numbers"
                                                   : std::to_string (rows) + " x " + std::to_string (columns)));
    };

    if (! value.is_array() || (int) value.size() != rows)
        throw shapeError();

    std::vector<float> out;
    out.reserve ((size_t) rows * (size_t) std::max (1, columns));
    for (const auto& row : value)
    {
        if (columns == 0)
        {
            out.push_back (number (row, pointer));
            continue;
        }
        if (! row.is_array() || (int) row.size() != columns)
            throw shapeError();
        for (const auto& element : row)
            out.push_back (number (element, pointer));
    }
    return out;
}
} // namespace

//==============================================================================
LstmChannelModel::LstmChannelModel()
{
    modelInput[biasColumn] = 1.0f;
    cellStateRing.resize (2);
    hiddenStateRing.resize (2);
    std::memset (cellStateRing.data(), 0, cellStateRing.size() * sizeof (StateVector));
    std::memset (hiddenStateRing.data(), 0, hiddenStateRing.size() * sizeof (StateVector));
    outputHighPass.setSampleRate (sampleRate);
    outputHighPass.designHighPass (30.0f);
    packWideWeights();
    setKernel (wideKernelAvailable() ? Kernel::wide : Kernel::fourLane);
}

void LstmChannelModel::loadChannelModel (const char* jsonText, size_t length)
{
    const json document = json::parse (jsonText, jsonText + length);

    // Everything is read and checked before the model changes, so a bad document leaves it whole.
    const auto inputWeights = readMatrix (document, "/state_dict/rec.weight_ih_l0", gateRows, 2);
    const auto recurrentWeights = readMatrix (document, "/state_dict/rec.weight_hh_l0", gateRows, hiddenSize);
    const auto inputBias = readMatrix (document, "/state_dict/rec.bias_ih_l0", gateRows, 0);
    const auto recurrentBias = readMatrix (document, "/state_dict/rec.bias_hh_l0", gateRows, 0);
    const auto denseWeights = readMatrix (document, "/state_dict/lin.weight", 1, hiddenSize);
    const auto denseBias = readMatrix (document, "/state_dict/lin.bias", 1, 0);

    for (int gate = 0; gate < 4; ++gate)
    {
        for (int unit = 0; unit < hiddenSize; ++unit)
        {
            const int row = gate * hiddenSize + unit;
            const size_t from = (size_t) (documentGateRow[gate] + unit);
            gateWeights[0][row] = inputWeights[from * 2];
            gateWeights[1][row] = inputWeights[from * 2 + 1];
            for (int j = 0; j < hiddenSize; ++j)
                gateWeights[2 + j][row] = recurrentWeights[from * hiddenSize + (size_t) j];
            gateWeights[biasColumn][row] = inputBias[from] + recurrentBias[from];
        }
    }
    for (int k = 0; k < hiddenSize; ++k)
        outputWeights[k] = denseWeights[(size_t) k];
    outputBias = denseBias[0];
    packWideWeights();

    clearRecurrentState();
    startupMuteTime = 0.0f;
    startupFadeActive = true;
    loaded = true;
}

void LstmChannelModel::clearRecurrentState() noexcept
{
    std::memset (cellStateRing.data(), 0, cellStateRing.size() * sizeof (StateVector));
    std::memset (hiddenStateRing.data(), 0, hiddenStateRing.size() * sizeof (StateVector));
    std::fill (std::begin (modelInput), std::end (modelInput), 0.0f);
    modelInput[biasColumn] = 1.0f;
    std::fill (std::begin (hiddenState), std::end (hiddenState), 0.0f);
    std::fill (std::begin (cellState), std::end (cellState), 0.0f);
    std::fill (std::begin (gateValues), std::end (gateValues), 0.0f);
    std::fill (std::begin (sigmoidValues), std::end (sigmoidValues), 0.0f);
    std::fill (std::begin (cellOutput), std::end (cellOutput), 0.0f);
    std::fill (std::begin (cellCandidate), std::end (cellCandidate), 0.0f);
}

void LstmChannelModel::prepareChannelModel (double newSampleRate)
{
    sampleRate = newSampleRate;
    const float ratio = newSampleRate <= 48000.0 ? 1.0f : (float) (newSampleRate / 48000.0);
    const float frac = ratio - std::floor (ratio);
    interpolationWeights[0] = 1.0f - frac;
    interpolationWeights[1] = frac;
    stateDelay = (int) std::ceil (ratio) - (int) std::ceil (frac);
    plainStep = stateDelay == 1 && frac == 0.0f;

    packWideWeights();
    cellStateRing.resize ((size_t) stateDelay + 1);
    hiddenStateRing.resize ((size_t) stateDelay + 1);
    clearRecurrentState();

    outputHighPass.setSampleRate (newSampleRate);
    outputHighPass.designHighPass (30.0f);
    outputHighPass.reset();

    samplesPerMs = 0.001f * (float) newSampleRate;
    conditioningStepsLeft = (int) (250.0f * samplesPerMs);

    startupFadeStep = 1.0f / (0.3f * (float) newSampleRate);

    inputLimiter.samplesPerMs = 0.001f * (float) newSampleRate;
    inputLimiter.attackCoefficient = 0.0f;
    inputLimiter.releaseCoefficient = std::pow (0.01f, 1.0f / (100.0f * inputLimiter.samplesPerMs));
    inputLimiter.threshold = 1.0f;
}

void LstmChannelModel::setConditioningTarget (float target) noexcept
{
    conditioningTarget = target;
    conditioningStepsLeft = (int) (250.0f * samplesPerMs);
}

void LstmChannelModel::resetForPlayback() noexcept
{
    conditioningValue = conditioningTarget;
    conditioningStepsLeft = 0;
    inputLimiter.envelope = 0.0f;
}

void LstmChannelModel::clearState() noexcept
{
    clearRecurrentState();
    inputLimiter.envelope = 0.0f;
    outputHighPass.reset();
    conditioningValue = conditioningTarget;
    conditioningStepsLeft = 0;
}

void LstmChannelModel::setKernel (Kernel newKernel) noexcept
{
    kernel = (newKernel == Kernel::wide && wideKernelAvailable()) ? Kernel::wide : Kernel::fourLane;
}

void LstmChannelModel::computeSteadyColumn() noexcept
{
    steadyValue = conditioningValue;
    for (int r = 0; r < gateRows; ++r)
        steadyColumn[r] = gateWeights[1][r] * steadyValue + gateWeights[biasColumn][r];
    for (int r = 0; r < gateRows; ++r)
        wideSteadyColumn[r] = steadyColumn[wideRow[r]];
}

void LstmChannelModel::packWideWeights() noexcept
{
    for (int r = 0; r < 64; ++r)
        wideRow[r] = (r % 32) / 8 * hiddenSize + (r / 32) * 8 + r % 8;
    for (int r = 64; r < gateRows; ++r)
    {
        const int q = r - 64;                 // 0-7: f, i; 8-15: o, g (four units each)
        wideRow[r] = (q / 4) * hiddenSize + 16 + q % 4;
    }
    for (int j = 0; j < inputColumns; ++j)
        for (int r = 0; r < gateRows; ++r)
            wideWeights[j][r] = gateWeights[j][wideRow[r]];
    steadyValue = std::numeric_limits<float>::quiet_NaN();
}

void LstmChannelModel::multiplyGateWeights() noexcept
{
    multiplyFourLane (gateWeights, modelInput, gateValues);
}

void LstmChannelModel::tanhFourLanes (const float* in, float* out, int count) noexcept
{
    for (int i = 0; i + 4 <= count; i += 4)
        _mm_storeu_ps (out + i, tanhFour (_mm_loadu_ps (in + i)));
}

void LstmChannelModel::logisticFourLanes (const float* in, float* out, int count) noexcept
{
    for (int i = 0; i + 4 <= count; i += 4)
        _mm_storeu_ps (out + i, logisticFour (_mm_loadu_ps (in + i)));
}

//==============================================================================
void LstmChannelModel::processChannelModel (float* samples, int count) noexcept
{
    if (count < 1)
        return;

    // 1. input limiter, 2. the recurrence, 3. the 30 Hz high-pass, all in one pass over the block:
    // the limiter and the high-pass are recursions of their own, and inside the recurrence's loop
    // their chains run alongside it instead of after it.
    if (kernel == Kernel::wide)
        runRecurrenceWide (samples, count);
    else
        runRecurrenceFourLane (samples, count);

    // 4. Start-up mute (whole blocks) and linear fade.
    if (startupFadeActive)
    {
        if (startupMuteTime < 0.3f)
        {
            startupMuteTime += (float) ((double) count / sampleRate);
            std::fill (samples, samples + count, 0.0f);
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            samples[i] *= startupFadeGain;
            startupFadeGain += startupFadeStep;
            if (startupFadeGain >= 1.0f)
            {
                startupFadeActive = false;
                break;
            }
        }
    }
}

void LstmChannelModel::runRecurrenceFourLane (float* samples, int count) noexcept
{
    constexpr int groups = hiddenSize / 4;

    float envelope = inputLimiter.envelope;
    const float release = inputLimiter.releaseCoefficient;
    const float attack = inputLimiter.attackCoefficient;
    const float threshold = inputLimiter.threshold;
    VxBiquad highPass = outputHighPass;

    // The product reads h as broadcast vectors; each step writes the next step's table while the
    // groups of units still read the previous one, so the two tables take turns.
    alignas (16) float broadcastTables[2][hiddenSize][4];
    float (*previousHidden)[4] = broadcastTables[0];
    float (*nextHidden)[4] = broadcastTables[1];
    for (int k = 0; k < hiddenSize; ++k)
        _mm_store_ps (previousHidden[k], _mm_set1_ps (hiddenState[k]));

    float x = modelInput[0];
    for (int i = 0; i < count; ++i)
    {
        // With an attack of 0 the model never sees a magnitude above the threshold.
        x = samples[i];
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

        const __m128 sample = _mm_set1_ps (x);
        const __m128 gain = _mm_set1_ps (conditioningValue);
        // At ratio 1 the new state is the next state; otherwise it goes through the rings.
        float* newCell = plainStep ? cellState : cellStateRing[(size_t) stateDelay].values;
        float* newHidden = plainStep ? hiddenState : hiddenStateRing[(size_t) stateDelay].values;
        __m128 dot = _mm_setzero_ps();

        // The product in two passes of 40 rows, so that ten accumulators stay in registers.
        alignas (16) float gates[gateRows];
        #pragma GCC unroll 2
        for (int half = 0; half < 2; ++half)
        {
            const int row0 = 40 * half;
            __m128 acc[10];
            if (gliding)
            {
                #pragma GCC unroll 10
                for (int k = 0; k < 10; ++k)
                {
                    const int row = row0 + 4 * k;
                    acc[k] = _mm_add_ps (_mm_add_ps (_mm_load_ps (gateWeights[biasColumn] + row),
                                                     _mm_mul_ps (gain, _mm_load_ps (gateWeights[1] + row))),
                                         _mm_mul_ps (sample, _mm_load_ps (gateWeights[0] + row)));
                }
            }
            else
            {
                #pragma GCC unroll 10
                for (int k = 0; k < 10; ++k)
                {
                    const int row = row0 + 4 * k;
                    acc[k] = _mm_add_ps (_mm_load_ps (steadyColumn + row), _mm_mul_ps (sample, _mm_load_ps (gateWeights[0] + row)));
                }
            }
            #pragma GCC unroll 1
            for (int j = 0; j < hiddenSize; ++j)
            {
                const __m128 h = _mm_load_ps (previousHidden[j]);
                #pragma GCC unroll 10
                for (int k = 0; k < 10; ++k)
                    acc[k] = _mm_add_ps (acc[k], _mm_mul_ps (h, _mm_load_ps (gateWeights[2 + j] + row0 + 4 * k)));
            }
            #pragma GCC unroll 10
            for (int k = 0; k < 10; ++k)
                _mm_store_ps (gates + row0 + 4 * k, acc[k]);
        }

        // Every gate first: twenty independent activations keep the machine busy; the cell update
        // then waits only for its own tanh.
        #pragma GCC unroll 15
        for (int k = 0; k < 3 * hiddenSize; k += 4)
            _mm_store_ps (gates + k, logisticFour (_mm_load_ps (gates + k)));
        #pragma GCC unroll 5
        for (int k = 3 * hiddenSize; k < gateRows; k += 4)
            _mm_store_ps (gates + k, tanhFour (_mm_load_ps (gates + k)));

        #pragma GCC unroll 5
        for (int unit = 0; unit < hiddenSize; unit += 4)
        {
            const __m128 f = _mm_load_ps (gates + unit);
            const __m128 in = _mm_load_ps (gates + hiddenSize + unit);
            const __m128 o = _mm_load_ps (gates + 2 * hiddenSize + unit);
            const __m128 g = _mm_load_ps (gates + 3 * hiddenSize + unit);
            const __m128 c = _mm_add_ps (_mm_mul_ps (f, _mm_load_ps (cellState + unit)), _mm_mul_ps (in, g));
            _mm_store_ps (newCell + unit, c);
            const __m128 h = _mm_mul_ps (o, tanhFour (c));
            _mm_store_ps (newHidden + unit, h);
            if (plainStep)
            {
                _mm_store_ps (nextHidden[unit], _mm_shuffle_ps (h, h, 0x00));
                _mm_store_ps (nextHidden[unit + 1], _mm_shuffle_ps (h, h, 0x55));
                _mm_store_ps (nextHidden[unit + 2], _mm_shuffle_ps (h, h, 0xaa));
                _mm_store_ps (nextHidden[unit + 3], _mm_shuffle_ps (h, h, 0xff));
                dot = _mm_add_ps (dot, _mm_mul_ps (_mm_load_ps (outputWeights + unit), h));
            }
        }

        if (! plainStep)
        {
            const __m128 weightNew = _mm_set1_ps (interpolationWeights[0]);
            const __m128 weightOld = _mm_set1_ps (interpolationWeights[1]);
            const float* c0 = cellStateRing[0].values;
            const float* c1 = cellStateRing[1].values;
            const float* h0 = hiddenStateRing[0].values;
            const float* h1 = hiddenStateRing[1].values;
            #pragma GCC unroll 5
            for (int unit = 0; unit < hiddenSize; unit += 4)
            {
                _mm_store_ps (cellState + unit, _mm_add_ps (_mm_mul_ps (weightNew, _mm_load_ps (c1 + unit)),
                                                            _mm_mul_ps (weightOld, _mm_load_ps (c0 + unit))));
                const __m128 h = _mm_add_ps (_mm_mul_ps (weightNew, _mm_load_ps (h1 + unit)),
                                             _mm_mul_ps (weightOld, _mm_load_ps (h0 + unit)));
                _mm_store_ps (hiddenState + unit, h);
                _mm_store_ps (nextHidden[unit], _mm_shuffle_ps (h, h, 0x00));
                _mm_store_ps (nextHidden[unit + 1], _mm_shuffle_ps (h, h, 0x55));
                _mm_store_ps (nextHidden[unit + 2], _mm_shuffle_ps (h, h, 0xaa));
                _mm_store_ps (nextHidden[unit + 3], _mm_shuffle_ps (h, h, 0xff));
                dot = _mm_add_ps (dot, _mm_mul_ps (_mm_load_ps (outputWeights + unit), h));
            }
            for (int slot = 0; slot < stateDelay; ++slot)
            {
                cellStateRing[(size_t) slot] = cellStateRing[(size_t) slot + 1];
                hiddenStateRing[(size_t) slot] = hiddenStateRing[(size_t) slot + 1];
            }
        }
        std::swap (previousHidden, nextHidden);

        dot = _mm_add_ps (dot, _mm_movehl_ps (dot, dot));
        dot = _mm_add_ss (dot, _mm_shuffle_ps (dot, dot, 1));
        output = _mm_cvtss_f32 (dot) + outputBias;
        samples[i] = highPass.processSample (output + x);
    }

    modelInput[0] = x;
    modelInput[1] = conditioningValue;
    std::copy (hiddenState, hiddenState + hiddenSize, modelInput + 2);
    inputLimiter.envelope = envelope;
    outputHighPass = highPass;
}
