#include "VxReverb_I.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
const char* const reverbParameterIds[] = { "isReverbOn", "reverbLevel", "isReverbSpillOverOn" };

// A table time in samples: both factors in double, so 0.067 s at 48 kHz gives 3216, not 3215.
int toSamples (double seconds, double fs) noexcept { return (int) (seconds * fs); }

// Reads of slots not written since the last clear come from here, for as long as any stretch.
alignas (16) const float silence[VxReverb_I::maxRun] {};
} // namespace

// Where one loop over a stretch reads and writes.
struct VxReverb_I::Run
{
    using Line = TappedDelayLine::Stretch;
    Line early[2], diffusers[4], delays[4], allpasses[2];
    // Whether the early lines may take four steps at once, reads before writes.
    bool earlyInGroups;

    // The modulated all-passes' positions at the start (they move down) and their writes since the
    // clear; their delays for every sample of the loop.
    int reading[2], writing[2], written[2];
    const int* delayInteger[2];
    const float* delayFraction[2];
};

namespace
{
using Lanes = float __attribute__ ((vector_size (16)));

template <typename V>
inline V load (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}
template <typename V>
inline void store (float* p, V v) noexcept { std::memcpy (p, &v, sizeof v); }
template <typename V>
inline void store (int* p, V v) noexcept { std::memcpy (p, &v, sizeof v); }
template <typename V>
inline auto last (V v) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        return v;
    else
        return v[3];
}
using IntLanes = int __attribute__ ((vector_size (16)));
inline int truncate (float x) noexcept { return (int) x; }
inline IntLanes truncate (Lanes x) noexcept { return __builtin_convertvector (x, IntLanes); }
inline float toFloat (int x) noexcept { return (float) x; }
inline Lanes toFloat (IntLanes x) noexcept { return __builtin_convertvector (x, Lanes); }
} // namespace

//==============================================================================
void VxReverb_I::StateVariableFilter::setCorner (double frequency, double sampleRate) noexcept
{
    oversampledRate = (float) (4.0 * sampleRate);
    const long double pi = 3.141592653589793238462643383279502884L;
    const long double exact = 2.0L * std::sin (2.0L * pi * (long double) frequency / (4.0L * (long double) sampleRate));
    f = juce::jmin ((float) exact, maxF);
}

void VxReverb_I::ModulatedAllpass::oscillate (int count, int* delayIntegers, float* delayFractions) noexcept
{
    const float twoPi = juce::MathConstants<float>::twoPi;
    alignas (16) float sines[maxRun];
    for (int i = 0; i < count; ++i)
    {
        sines[i] = std::sin (phase);
        phase += increment;
        if (phase >= twoPi)
            phase -= twoPi;
    }

    // The steps after the sine, four at a time; each lane takes the scalar steps.
    auto split = [this, &sines, delayIntegers, delayFractions] (int i, auto lanes)
    {
        using V = decltype (lanes);
        const V sized = load<V> (sines + i) * depth;
        const V sum = baseDelay + sized;
        const V lower = V {} + 0.0f, upper = V {} + (float) maxDelay;
        const V delay = sum < lower ? lower : (upper < sum ? upper : sum);
        const auto whole = truncate (delay);
        const V fraction = delay - toFloat (whole);
        store (delayIntegers + i, whole);
        store (delayFractions + i, fraction);
        value = last (sized);
        currentDelay = last (delay);
        delayInteger = last (whole);
        delayFraction = last (fraction);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4)
        split (i, Lanes {});
    for (; i < count; ++i)
        split (i, 0.0f);
}

void VxReverb_I::TappedDelayLine::beginStretch (Stretch& stretch) noexcept
{
    const int w = writePosition;
    stretch.input = buffer.data() + w;
    stretch.output = source (w, written, silence);
    stretch.left = room (w);
    stretch.cap = std::numeric_limits<int>::max();
    stretch.readsFirst = true;
    stretch.aheadOne = 0;
    stretch.following = nullptr;
    for (int t = 0; t < numTaps; ++t)
    {
        const int slot = nextTapSlot (t);
        stretch.left = juce::jmin (stretch.left, room (slot));
        stretch.taps[t] = source (slot, written + 1, silence);

        // Four steps at once, reads first (early lines): wrong only for a tap that reads the slot
        // written in its own step or up to three steps before. Taps read after the loop (tank
        // lines): wrong for one that reaches a slot written later in the loop.
        const int ahead = slot - w;
        stretch.readsFirst = stretch.readsFirst && (ahead > 0 || ahead < -3);
        if (ahead == 1)
        {
            stretch.aheadOne |= 1u << t;
            stretch.following = stretch.taps[t];
        }
        else if (ahead > 1)
            stretch.cap = juce::jmin (stretch.cap, ahead);
    }
}

void VxReverb_I::TappedDelayLine::moveOn (Stretch& stretch, int count) const noexcept
{
    stretch.output += count;
    stretch.input += count;
    for (int t = 0; t < numTaps; ++t)
        stretch.taps[t] += count;
    if (stretch.following != nullptr)
        stretch.following += count;
    stretch.left -= count;
    stretch.moved += count;
}

float VxReverb_I::ModulatedAllpass::process (float x) noexcept
{
    oscillate (1, &delayInteger, &delayFraction);
    const float y = readAndWrite<true> (x, g, delayInteger, delayFraction, readPosition, writePosition, written);
    readPosition = (readPosition == 0 ? size : readPosition) - 1;
    writePosition = (writePosition == 0 ? size : writePosition) - 1;
    if (written < size)
        ++written;
    return y;
}

//==============================================================================
VxReverb_I::VxReverb_I (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    for (auto& line : earlyLines)
        line.buffer.assign (20000, 0.0f);
    for (auto& line : inputDiffusers)
        line.buffer.assign (6000, 0.0f);
    for (auto& line : tankDelays)
        line.buffer.assign (36000, 0.0f);
    for (auto& line : tankAllpasses)
        line.buffer.assign (20000, 0.0f);
    for (auto& allpass : tankModulatedAllpasses)
        allpass.buffer.assign ((size_t) ModulatedAllpass::size, 0.0f);

    spillOverOnRaw = apvts.getRawParameterValue ("isReverbSpillOverOn");
    if (auto* raw = apvts.getRawParameterValue ("reverbLevel"))
        levelRaw.store (raw->load());
}

VxReverb_I::~VxReverb_I()
{
    stopTimer();
    for (const char* id : reverbParameterIds)
        apvts.removeParameterListener (id, this);
}

void VxReverb_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "isReverbOn")
    {
        if ((int) newValue == 1)
        {
            resetReverbState();
            spillOverActive.store (false);
            spillOverTimer.stop (*this);
        }
        else if (spillOverOnRaw != nullptr && spillOverOnRaw->load() != 0.0f)
        {
            spillOverActive.store (true);
            spillOverTimer.start (*this, spillOverMs);
        }
    }
    else if (parameterID == "reverbLevel")
    {
        levelRaw.store (newValue);
        levelChanged.markChanged();
    }
    // "isReverbSpillOverOn" is read when the unit is switched off.
}

void VxReverb_I::timerCallback()
{
    spillOverActive.store (false);
    stopTimer();
}

//==============================================================================
void VxReverb_I::prepare (double newSampleRate)
{
    if ((long long) newSampleRate != (long long) sampleRate)
        build (newSampleRate);

    if (auto* raw = apvts.getRawParameterValue ("reverbLevel"))
        levelRaw.store (raw->load());
    applyLevel();
}

void VxReverb_I::build (double fs)
{
    sampleRate = (float) fs;

    // Tap positions are held inside their lines: above 192 kHz the lengths hit the capacities
    // while the tap times keep growing.
    auto setUp = [fs] (TappedDelayLine& line, const LineTable& table, int maxLength)
    {
        line.rate = (float) fs;
        line.length = juce::jlimit (1, maxLength, toSamples (table.length, fs));
        line.writePosition = 0;
        line.numTaps = table.numTaps;
        for (int t = 0; t < table.numTaps; ++t)
            line.taps[t] = juce::jmin (line.length - 1, toSamples (table.taps[t], fs));
    };

    for (int side = 0; side < 2; ++side)
    {
        inputFilters[side].setCorner (1430.0, fs);
        dampingFilters[side].setCorner (4650.0, fs);

        setUp (earlyLines[side], earlyTables[side], 19999);

        setUp (tankAllpasses[side], tankAllpassTables[side], 19999);
        tankAllpasses[side].g = (float) tankAllpassCoefficient;

        auto& m = tankModulatedAllpasses[side];
        m.sampleRate = (float) fs;
        m.baseDelay = (float) juce::jlimit (0, ModulatedAllpass::maxDelay, toSamples (modulatedBase[side], fs));
        m.g = (float) modulatedCoefficient;
        m.rate = (float) modulatedRate[side];
        m.increment = m.rate * juce::MathConstants<float>::twoPi / m.sampleRate;
        m.depth = (float) (modulatedDepth * fs);
    }

    for (int k = 0; k < 4; ++k)
    {
        auto& diffuser = inputDiffusers[k];
        diffuser.rate = (float) fs;
        diffuser.length = juce::jlimit (1, 5999, toSamples (diffuserLengths[k], fs));
        diffuser.writePosition = 0;
        diffuser.numTaps = 0;
        diffuser.g = (float) diffuserCoefficients[k];

        setUp (tankDelays[k], tankDelayTables[k], 35999);
    }

    // Lengths and positions moved: what the buffers hold means nothing any more.
    resetReverbState();
}

void VxReverb_I::applyLevel() noexcept
{
    wetLevel = 0.7f * levelRaw.load();
    outputTrim = std::pow (10.0f, -2.65f * wetLevel / 20.0f);
}

void VxReverb_I::clearNow() noexcept
{
    for (auto& line : earlyLines)
        line.clear();
    for (auto& line : inputDiffusers)
        line.clear();
    for (auto& line : tankDelays)
        line.clear();
    for (auto& line : tankAllpasses)
        line.clear();
    for (auto& allpass : tankModulatedAllpasses)
        allpass.clear();
    for (int side = 0; side < 2; ++side)
    {
        inputFilters[side].clear();
        dampingFilters[side].clear();
        // The cross-feed carries one sample of the old tail into the next one: part of the network.
        tankFeedback[side] = 0.0f;
    }
}

//==============================================================================
void VxReverb_I::process (float* left, float* right, int numSamples, bool withInput) noexcept
{
    if (levelChanged.takeChange())
        applyLevel();
    if (clearRequest.takeChange())
        clearNow();

    const float gIn = withInput ? 1.0f : 0.0f;
    alignas (16) int delayIntegers[2][maxRun];
    alignas (16) float delayFractions[2][maxRun];

    Run run;
    TappedDelayLine* const lines[12] = { &earlyLines[0],    &earlyLines[1],    &inputDiffusers[0], &inputDiffusers[1],
                                         &inputDiffusers[2], &inputDiffusers[3], &tankDelays[0],     &tankDelays[1],
                                         &tankDelays[2],     &tankDelays[3],     &tankAllpasses[0],  &tankAllpasses[1] };
    Run::Line* const stretches[12] = { &run.early[0],     &run.early[1],     &run.diffusers[0], &run.diffusers[1],
                                       &run.diffusers[2], &run.diffusers[3], &run.delays[0],    &run.delays[1],
                                       &run.delays[2],    &run.delays[3],    &run.allpasses[0], &run.allpasses[1] };

    for (int start = 0; start < numSamples;)
    {
        const int chunk = juce::jmin (maxRun, numSamples - start);
        for (int side = 0; side < 2; ++side)
            tankModulatedAllpasses[side].oscillate (chunk, delayIntegers[side], delayFractions[side]);
        for (int k = 0; k < 12; ++k)
            lines[k]->beginStretch (*stretches[k]);

        for (int done = 0; done < chunk;)
        {
            int count = chunk - done;
            bool settled = true;
            for (int k = 0; k < 12; ++k)
            {
                count = juce::jmin (count, stretches[k]->left);
                settled = settled && lines[k]->isFilled();
            }
            // The tank lines' taps are read after the loop.
            for (const auto* stretch : { &run.delays[0], &run.delays[1], &run.delays[2], &run.delays[3], &run.allpasses[0], &run.allpasses[1] })
                count = juce::jmin (count, stretch->cap);
            run.earlyInGroups = run.early[0].readsFirst && run.early[1].readsFirst;

            for (int k = 0; k < 2; ++k)
            {
                const auto& m = tankModulatedAllpasses[k];
                count = juce::jmin (count, m.readPosition + 1, m.writePosition + 1);
                // Near the buffer's end the reads may go round it: loops there take the checked
                // steps, up to where the farthest read stays inside.
                const int over = m.readPosition + m.reach() - ModulatedAllpass::size;
                if (over >= 0)
                {
                    count = juce::jmin (count, over + 1);
                    settled = false;
                }
                settled = settled && m.isFilled();
                run.reading[k] = m.readPosition;
                run.writing[k] = m.writePosition;
                run.written[k] = m.written;
                run.delayInteger[k] = delayIntegers[k] + done;
                run.delayFraction[k] = delayFractions[k] + done;
            }

            float* const l = left + start + done;
            float* const r = right + start + done;
            // Once everything is filled, a line's output is read where it is written, and the
            // modulated all-passes read without checks.
            if (settled)
                processRun<false> (run, l, r, count, gIn);
            else
                processRun<true> (run, l, r, count, gIn);
            done += count;

            for (int k = 0; k < 12; ++k)
            {
                lines[k]->moveOn (*stretches[k], count);
                if (stretches[k]->left == 0 && done < chunk)
                {
                    lines[k]->catchUp (*stretches[k]);
                    lines[k]->beginStretch (*stretches[k]);
                }
            }
            for (auto& m : tankModulatedAllpasses)
            {
                m.readPosition -= count;
                if (m.readPosition < 0)
                    m.readPosition += ModulatedAllpass::size;
                m.writePosition -= count;
                if (m.writePosition < 0)
                    m.writePosition += ModulatedAllpass::size;
                m.written = juce::jmin (m.written + count, ModulatedAllpass::size);
            }
        }
        for (int k = 0; k < 12; ++k)
            lines[k]->catchUp (*stretches[k]);
        start += chunk;
    }
}

template <bool checked>
void VxReverb_I::processRun (const Run& run, float* left, float* right, int count, float gIn) noexcept
{
    const auto& d1 = run.delays[0];
    const auto& d2 = run.delays[1];
    const auto& d3 = run.delays[2];
    const auto& d4 = run.delays[3];
    const auto& apL = run.allpasses[0];
    const auto& apR = run.allpasses[1];
    auto& modL = tankModulatedAllpasses[0];
    auto& modR = tankModulatedAllpasses[1];

    // Written to the delay buffers every sample, these would be read back from memory after each
    // store if they stayed members; as locals they live in registers.
    const float diffuserG[4] = { inputDiffusers[0].g, inputDiffusers[1].g, inputDiffusers[2].g, inputDiffusers[3].g };
    const float allpassGL = tankAllpasses[0].g, allpassGR = tankAllpasses[1].g;
    const float modGL = modL.g, modGR = modR.g;
    float feedbackL = tankFeedback[0], feedbackR = tankFeedback[1];

    // The four filters side by side, lanes: input left, input right, damping left, damping right.
    // Each lane takes the scalar steps in the scalar order, so the results are the same floats.
    // Both damping inputs are the tank delays' outputs, known before anything of the sample runs.
    StateVariableFilter* const filters[4] = { &inputFilters[0], &inputFilters[1], &dampingFilters[0], &dampingFilters[1] };
    const __m128 f = _mm_setr_ps (filters[0]->f, filters[1]->f, filters[2]->f, filters[3]->f);
    const __m128 q = _mm_setr_ps (filters[0]->q, filters[1]->q, filters[2]->q, filters[3]->q);
    const __m128 tiny = _mm_set1_ps (1e-25f);
    __m128 lp = _mm_setr_ps (filters[0]->lp, filters[1]->lp, filters[2]->lp, filters[3]->lp);
    __m128 hp = _mm_setr_ps (filters[0]->hp, filters[1]->hp, filters[2]->hp, filters[3]->hp);
    __m128 bp = _mm_setr_ps (filters[0]->bp, filters[1]->bp, filters[2]->bp, filters[3]->bp);
    alignas (16) float filtered[4] {};
    // The input filters' outputs, for the early reflections after the loop, and the tank lines'
    // outputs (the delays, then the all-passes) with one more after the loop.
    alignas (16) float pre[2][maxRun];
    alignas (16) float kept[6][maxRun + 1];
    // Filled lines are read where they are written.
    auto outputOf = [] (const Run::Line& line, int i) { return checked ? line.output[i] : line.input[i]; };

    float diffusedLast = 0.0f;
    float tankL = tankOutput[0], tankR = tankOutput[1];

    // The filters, the diffusers and the tank, one sample after the other.
    for (int i = 0; i < count; ++i)
    {
        const float o1 = outputOf (d1, i);
        const float o3 = outputOf (d3, i);
        const __m128 x = _mm_setr_ps (left[i] * gIn, right[i] * gIn, o1, o3);
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
        {
            lp = _mm_add_ps (_mm_add_ps (_mm_mul_ps (f, bp), tiny), lp);
            hp = _mm_sub_ps (_mm_sub_ps (x, lp), _mm_mul_ps (q, bp));
            bp = _mm_add_ps (_mm_mul_ps (f, hp), bp);
        }
        _mm_store_ps (filtered, lp);
        const float preL = filtered[0];
        const float preR = filtered[1];
        pre[0][i] = preL;
        pre[1][i] = preR;

        float diffusedNow = (preL + preR) * 0.5f;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
        {
            const float d = outputOf (run.diffusers[k], i);
            const float v = diffusedNow - diffuserG[k] * d;
            run.diffusers[k].input[i] = v;
            diffusedNow = d + diffuserG[k] * v;
        }
        diffusedLast = diffusedNow;

        {
            const float a = modL.template readAndWrite<checked> (diffusedNow + feedbackR, modGL, run.delayInteger[0][i], run.delayFraction[0][i],
                                                                          run.reading[0] - i, run.writing[0] - i, run.written[0] + i);
            d1.input[i] = a;
            const float d = outputOf (apL, i);
            const float v = filtered[2] - allpassGL * d;
            apL.input[i] = v;
            const float diffusedTail = d + allpassGL * v;
            tankL = outputOf (d2, i);
            d2.input[i] = diffusedTail;
            kept[0][i] = o1;
            kept[4][i] = d;
            kept[1][i] = tankL;
        }
        {
            const float b = modR.template readAndWrite<checked> (diffusedNow + feedbackL, modGR, run.delayInteger[1][i], run.delayFraction[1][i],
                                                                          run.reading[1] - i, run.writing[1] - i, run.written[1] + i);
            d3.input[i] = b;
            const float d = outputOf (apR, i);
            const float v = filtered[3] - allpassGR * d;
            apR.input[i] = v;
            const float diffusedTail = d + allpassGR * v;
            tankR = outputOf (d4, i);
            d4.input[i] = diffusedTail;
            kept[2][i] = o3;
            kept[5][i] = d;
            kept[3][i] = tankR;
        }

        feedbackL = 0.2435f * tankL;
        feedbackR = 0.2435f * tankR;
    }

    // Where the tank's taps read: the line, or the outputs kept by the loop.
    const Run::Line* const tank[6] = { &d1, &d2, &d3, &d4, &apL, &apR };
    const float* tapSources[6][3];
    for (int k = 0; k < 6; ++k)
    {
        if (tank[k]->following != nullptr)
            kept[k][count] = tank[k]->following[count - 1];
        for (int t = 0; t < 3; ++t)
            tapSources[k][t] = (tank[k]->aheadOne >> t) & 1u ? kept[k] + 1 : tank[k]->taps[t];
    }

    // The early reflections, the output taps and the mix, four samples at a time where they may.
    const float wet = wetLevel, trim = outputTrim;
    const float lastLeft = left[count - 1], lastRight = right[count - 1];
    float earlyL = 0.0f, earlyR = 0.0f, outL = 0.0f, outR = 0.0f;
    auto step = [&] (int i, auto lanes, auto readFirst)
    {
        using V = decltype (lanes);
        const V preL = load<V> (pre[0] + i);
        const V preR = load<V> (pre[1] + i);
        auto early = [i, preL, preR] (const Run::Line& e, float toLeft, float toRight, float fromLeft, float fromRight)
        {
            const V o = load<V> (e.output + i);
            V t[6];
            if constexpr (decltype (readFirst)::value)
#pragma GCC unroll 6
                for (int k = 0; k < 6; ++k)
                    t[k] = load<V> (e.taps[k] + i);
            store<V> (e.input + i, toLeft * preL + toRight * preR);
            if constexpr (! decltype (readFirst)::value)
#pragma GCC unroll 6
                for (int k = 0; k < 6; ++k)
                    t[k] = load<V> (e.taps[k] + i);
            return fromLeft * preL + fromRight * preR + o + 0.6f * t[0] + 0.4f * t[1] + 0.3f * t[2] + 0.3f * t[3]
                   + 0.1f * t[4] + 0.1f * t[5];
        };
        const V eL = early (run.early[0], 0.5f, 0.3f, 0.2f, 0.1f);
        const V eR = early (run.early[1], 0.3f, 0.5f, 0.1f, 0.2f);

        // Lines: 0 to 3 the delays, 4 and 5 the all-passes.
        auto tap = [i, &tapSources] (int line, int index) { return load<V> (tapSources[line][index] + i); };
        const V oL = 0.6f * tap (2, 0) + 0.6f * tap (2, 1) - 0.6f * tap (5, 0) + 0.6f * tap (3, 0)
                     - 0.6f * tap (0, 0) - 0.6f * tap (4, 0) - 0.6f * tap (1, 0);
        const V oR = 0.6f * tap (0, 1) + 0.6f * tap (0, 2) - 0.6f * tap (4, 1) + 0.6f * tap (1, 1)
                     - 0.6f * tap (2, 2) - 0.6f * tap (5, 1) - 0.6f * tap (3, 1);

        const V wetL = 0.48f * oL + 0.52f * eL;
        const V wetR = 0.48f * oR + 0.52f * eR;
        store<V> (left + i, (wetL * wet + load<V> (left + i)) * trim);
        store<V> (right + i, (wetR * wet + load<V> (right + i)) * trim);

        earlyL = last (eL);
        earlyR = last (eR);
        outL = last (oL);
        outR = last (oR);
    };
    int i = 0;
    if (run.earlyInGroups)
        for (; i + 4 <= count; i += 4)
            step (i, Lanes {}, std::true_type {});
    for (; i < count; ++i)
    {
        if (run.earlyInGroups)
            step (i, 0.0f, std::true_type {});
        else
            step (i, 0.0f, std::false_type {});
    }

    alignas (16) float lanes[3][4];
    _mm_store_ps (lanes[0], lp);
    _mm_store_ps (lanes[1], hp);
    _mm_store_ps (lanes[2], bp);
    for (int k = 0; k < 4; ++k)
    {
        filters[k]->lp = lanes[0][k];
        filters[k]->hp = lanes[1][k];
        filters[k]->bp = lanes[2][k];
    }

    // The per-sample values of the last sample, as the network's state shows them.
    inputLeft = lastLeft;
    inputRight = lastRight;
    preFiltered[0] = filtered[0];
    preFiltered[1] = filtered[1];
    earlyOut[0] = earlyL;
    earlyOut[1] = earlyR;
    diffused = diffusedLast;
    tankOutput[0] = tankL;
    tankOutput[1] = tankR;
    tankFeedback[0] = feedbackL;
    tankFeedback[1] = feedbackR;
    tapOut[0] = outL;
    tapOut[1] = outR;
}
