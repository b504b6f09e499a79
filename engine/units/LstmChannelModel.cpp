#include "LstmChannelModel.h"

#include <nlohmann/json.hpp>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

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
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 tiny = _mm_cmplt_ps (_mm_and_ps (x, absMask), _mm_set1_ps (0.0004f));
    const __m128 xc = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-7.905311f)), _mm_set1_ps (7.905311f));
    const __m128 s = _mm_mul_ps (xc, xc);

    __m128 p = _mm_set1_ps (-2.760768e-16f);
    p = _mm_add_ps (_mm_mul_ps (p, s), _mm_set1_ps (2.000188e-13f));
    p = _mm_add_ps (_mm_mul_ps (p, s), _mm_set1_ps (-8.604672e-11f));
    p = _mm_add_ps (_mm_mul_ps (p, s), _mm_set1_ps (5.122297e-8f));
    p = _mm_add_ps (_mm_mul_ps (p, s), _mm_set1_ps (1.485722e-5f));
    p = _mm_add_ps (_mm_mul_ps (p, s), _mm_set1_ps (6.372619e-4f));
    p = _mm_add_ps (_mm_mul_ps (p, s), _mm_set1_ps (4.893525e-3f));
    p = _mm_mul_ps (xc, p);

    __m128 q = _mm_set1_ps (1.198258e-6f);
    q = _mm_add_ps (_mm_mul_ps (q, s), _mm_set1_ps (1.185347e-4f));
    q = _mm_add_ps (_mm_mul_ps (q, s), _mm_set1_ps (2.268435e-3f));
    q = _mm_add_ps (_mm_mul_ps (q, s), _mm_set1_ps (4.893525e-3f));

    return select (tiny, x, _mm_div_ps (p, q));
}

// 2^m for integral m in [-278, 278], applied to p in four steps so that no partial power leaves
// the normal range (a power built straight from exponent bits is garbage below 2^-126).
inline __m128 scaleByPowerOfTwo (__m128 p, __m128 m) noexcept
{
    const __m128 limited = _mm_min_ps (_mm_max_ps (m, _mm_set1_ps (-278.0f)), _mm_set1_ps (278.0f));
    const __m128i e = _mm_cvttps_epi32 (limited);
    const __m128i bias = _mm_set1_epi32 (127);
    const __m128i quarter = _mm_srai_epi32 (e, 2);
    const __m128 c = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (quarter, bias), 23));
    __m128 out = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (p, c), c), c);
    const __m128i rest = _mm_sub_epi32 (_mm_sub_epi32 (_mm_sub_epi32 (e, quarter), quarter), quarter);
    return _mm_mul_ps (out, _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (rest, bias), 23)));
}

inline __m128 logisticFour (__m128 x) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 z = _mm_sub_ps (_mm_setzero_ps(), x);
    const __m128 zc = _mm_min_ps (z, _mm_set1_ps (88.723f));

    // floor by truncation, corrected where truncation rounded up (negative values)
    const __m128 fx = _mm_add_ps (_mm_mul_ps (zc, _mm_set1_ps (1.442695f)), _mm_set1_ps (0.5f));
    __m128 m = _mm_cvtepi32_ps (_mm_cvttps_epi32 (fx));
    m = _mm_sub_ps (m, _mm_and_ps (_mm_cmpgt_ps (m, fx), one));

    __m128 r = _mm_sub_ps (zc, _mm_mul_ps (m, _mm_set1_ps (0.693359375f)));
    r = _mm_add_ps (r, _mm_mul_ps (m, _mm_set1_ps (2.1219444e-4f)));

    __m128 p = _mm_set1_ps (0.0013744964f);
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.0083689447f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.041669652f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.16666518f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.49999988f));
    p = _mm_add_ps (_mm_mul_ps (p, r), one);
    p = _mm_add_ps (_mm_mul_ps (p, r), one);

    // Above 104 the result is exactly 1: e is cleared there, which also drops whatever the
    // polynomial made of arguments far outside its range.
    const __m128 e = _mm_andnot_ps (_mm_cmpgt_ps (x, _mm_set1_ps (104.0f)), _mm_max_ps (scaleByPowerOfTwo (p, m), z));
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
    steadyValue = std::numeric_limits<float>::quiet_NaN();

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
    constexpr int vectors = hiddenSize / 4;
    const float w0 = interpolationWeights[0];
    const float w1 = interpolationWeights[1];

    float envelope = inputLimiter.envelope;
    const float release = inputLimiter.releaseCoefficient;
    const float attack = inputLimiter.attackCoefficient;
    const float threshold = inputLimiter.threshold;
    VxBiquad highPass = outputHighPass;

    for (int i = 0; i < count; ++i)
    {
        // With an attack of 0 the model never sees a magnitude above the threshold.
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
        if (gliding)
            multiplyFourLane (gateWeights, modelInput, gateValues);
        else
            multiplyFourLane<true> (gateWeights, modelInput, gateValues, steadyColumn);

        #pragma GCC unroll 1
        for (int k = 0; k < 3 * vectors; ++k)
            _mm_store_ps (sigmoidValues + 4 * k, logisticFour (_mm_load_ps (gateValues + 4 * k)));
        #pragma GCC unroll 1
        for (int k = 0; k < vectors; ++k)
            _mm_store_ps (cellCandidate + 4 * k, tanhFour (_mm_load_ps (gateValues + 3 * hiddenSize + 4 * k)));

        // At ratio 1 the new state is the next state; otherwise it goes through the rings.
        float* newCell = plainStep ? cellState : cellStateRing[(size_t) stateDelay].values;
        float* newHidden = plainStep ? hiddenState : hiddenStateRing[(size_t) stateDelay].values;
        #pragma GCC unroll 32
        for (int k = 0; k < vectors; ++k)
        {
            const __m128 f = _mm_load_ps (sigmoidValues + 4 * k);
            const __m128 in = _mm_load_ps (sigmoidValues + hiddenSize + 4 * k);
            const __m128 o = _mm_load_ps (sigmoidValues + 2 * hiddenSize + 4 * k);
            const __m128 g = _mm_load_ps (cellCandidate + 4 * k);
            const __m128 c = _mm_add_ps (_mm_mul_ps (f, _mm_load_ps (cellState + 4 * k)), _mm_mul_ps (in, g));
            _mm_store_ps (newCell + 4 * k, c);
            const __m128 t = tanhFour (c);
            _mm_store_ps (cellOutput + 4 * k, t);
            _mm_store_ps (newHidden + 4 * k, _mm_mul_ps (o, t));
        }

        if (! plainStep)
        {
            const __m128 weightNew = _mm_set1_ps (w0);
            const __m128 weightOld = _mm_set1_ps (w1);
            float* c0 = cellStateRing[0].values;
            float* c1 = cellStateRing[1].values;
            float* h0 = hiddenStateRing[0].values;
            float* h1 = hiddenStateRing[1].values;
            #pragma GCC unroll 32
            for (int k = 0; k < vectors; ++k)
            {
                _mm_store_ps (cellState + 4 * k, _mm_add_ps (_mm_mul_ps (weightNew, _mm_load_ps (c1 + 4 * k)),
                                                             _mm_mul_ps (weightOld, _mm_load_ps (c0 + 4 * k))));
                _mm_store_ps (hiddenState + 4 * k, _mm_add_ps (_mm_mul_ps (weightNew, _mm_load_ps (h1 + 4 * k)),
                                                               _mm_mul_ps (weightOld, _mm_load_ps (h0 + 4 * k))));
            }
            for (int slot = 0; slot < stateDelay; ++slot)
            {
                cellStateRing[(size_t) slot] = cellStateRing[(size_t) slot + 1];
                hiddenStateRing[(size_t) slot] = hiddenStateRing[(size_t) slot + 1];
            }
        }

        __m128 dot = _mm_setzero_ps();
        #pragma GCC unroll 32
        for (int k = 0; k < vectors; ++k)
        {
            const __m128 h = _mm_load_ps (hiddenState + 4 * k);
            _mm_storeu_ps (modelInput + 2 + 4 * k, h);
            dot = _mm_add_ps (dot, _mm_mul_ps (_mm_load_ps (outputWeights + 4 * k), h));
        }
        dot = _mm_add_ps (dot, _mm_movehl_ps (dot, dot));
        dot = _mm_add_ss (dot, _mm_shuffle_ps (dot, dot, 1));
        output = _mm_cvtss_f32 (dot) + outputBias;
        samples[i] = highPass.processSample (output + x);
    }

    inputLimiter.envelope = envelope;
    outputHighPass = highPass;
}
