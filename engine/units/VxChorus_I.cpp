#include "VxChorus_I.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const chorusParameterIds[] = { "isChorusOn", "chorusLevel", "chorusRate", "chorusDepth" };

// The three voices side by side in lanes 0 to 2 (lane 3 idle); every lane goes through the same
// single-precision steps as the scalar code.
typedef float Lanes __attribute__ ((vector_size (16)));
typedef int IntLanes __attribute__ ((vector_size (16)));
} // namespace

VxChorus_I::VxChorus_I (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    delayLine.assign ((size_t) bufferLength + 1, 0.0f);

    auto load = [this] (const char* id, std::atomic<float>& target)
    {
        if (auto* raw = apvts.getRawParameterValue (id))
            target.store (raw->load());
    };
    load ("chorusLevel", levelRaw);
    load ("chorusRate", rateRaw);
    load ("chorusDepth", depthRaw);

    for (int i = 0; i < 3; ++i)
        baseDelay[i] = (float) (48000.0 * (double) baseDelayMs[i] * 0.001);
    designLowPass();
    applyLevel (levelRaw.load());
    applyRate (rateRaw.load());
    applyDepth (depthRaw.load());
}

VxChorus_I::~VxChorus_I()
{
    for (const char* id : chorusParameterIds)
        apvts.removeParameterListener (id, this);
}

void VxChorus_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "isChorusOn")
    {
        if ((int) newValue == 1)
            clearRequest.markChanged();
    }
    else if (parameterID == "chorusLevel")
    {
        levelRaw.store (newValue);
        settingsChanged.markChanged();
    }
    else if (parameterID == "chorusRate")
    {
        rateRaw.store (newValue);
        settingsChanged.markChanged();
    }
    else if (parameterID == "chorusDepth")
    {
        depthRaw.store (newValue);
        settingsChanged.markChanged();
    }
}

//==============================================================================
void VxChorus_I::prepare (double newSampleRate, float level, float rate, float depth)
{
    sampleRate = (float) newSampleRate;
    for (auto& lfo : lfos)
    {
        lfo.sampleRate = (float) newSampleRate;
        lfo.increment = lfo.frequency * juce::MathConstants<float>::twoPi / lfo.sampleRate;
    }
    angularStep = (float) (2.0 * juce::MathConstants<double>::pi / newSampleRate);
    for (int i = 0; i < 3; ++i)
        baseDelay[i] = (float) (newSampleRate * (double) baseDelayMs[i] * 0.001);
    delayLine.resize ((size_t) bufferLength + 1);
    designLowPass();

    levelRaw.store (level);
    rateRaw.store (rate);
    depthRaw.store (depth);
    applyLevel (level);
    applyRate (rate);
    applyDepth (depth);
}

void VxChorus_I::designLowPass() noexcept
{
    // Held below 0.45 of the rate: at low device rates 4.5 kHz reaches Nyquist and the section
    // turns unstable.
    const float w = juce::jmin (4500.0f * angularStep, 0.45f * juce::MathConstants<float>::twoPi);
    const float alpha = std::sin (w) / 1.4142135f;
    const float norm = 1.0f / (1.0f + alpha);
    const float cosW = std::cos (w);
    inputLowPass.norm = norm;
    inputLowPass.feedback1 = 2.0f * cosW * norm;
    inputLowPass.feedback2 = -(1.0f - alpha) * norm;
    inputLowPass.b0 = (1.0f - cosW) * 0.5f * norm;
    inputLowPass.b1 = 2.0f * inputLowPass.b0;
    inputLowPass.b2 = inputLowPass.b0;
}

void VxChorus_I::applyLevel (float v) noexcept
{
    dryGain = v >= 0.2f ? std::pow (10.0f, (-5.0f * v) * 0.05f) : 1.0f;
    finalGain = v >= 0.3f ? std::pow (10.0f, (-4.0f * v + 0.5f) * 0.05f) : 1.0f;
    wetGain = 0.9f * v + 0.1f;
}

void VxChorus_I::applyRate (float v) noexcept
{
    const float e = 2.0f * v;
    const float rates[3] = { 0.5f * e, e, 1.5f * e };
    for (int i = 0; i < 3; ++i)
    {
        voiceRate[i] = rates[i];
        lfos[i].frequency = rates[i];
        lfos[i].increment = lfos[i].frequency * juce::MathConstants<float>::twoPi / lfos[i].sampleRate;
    }
}

void VxChorus_I::applyDepth (float v) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        voiceDepth[i] = 0.15f * v * baseDelay[i];
        lfos[i].amplitude = voiceDepth[i];
    }
}

void VxChorus_I::clearNow() noexcept
{
    for (auto& lfo : lfos)
        lfo.phase = 0.0f;
    position = 0;
    std::memset (delayLine.data(), 0, delayLine.size() * sizeof (float));
    inputLowPass.reset();
}

void VxChorus_I::beginBlock() noexcept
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
inline void VxChorus_I::readTaps() noexcept
{
    const float twoPi = juce::MathConstants<float>::twoPi;
    const float* buf = delayLine.data();
    for (int i = 0; i < 3; ++i)
    {
        auto& lfo = lfos[i];
        lfo.output = sinf (lfo.phase) * lfo.amplitude;
        lfo.phase += lfo.increment;
        if (lfo.phase >= twoPi)
            lfo.phase -= twoPi;

        float d = baseDelay[i] + lfo.output;
        d = juce::jmin ((float) maxDelay, d);
        if (d < 0.0f)
            d = 0.0f;
        const int k = (int) d;
        const float f = d - (float) k;
        // position and k are both below bufferLength, so one wrap is enough; the slot after the
        // last one repeats slot 0.
        int j0 = position + k;
        if (j0 >= bufferLength)
            j0 -= bufferLength;
        voiceOut[i] = buf[j0] + f * (buf[j0 + 1] - buf[j0]);
    }
}

inline void VxChorus_I::writeInput (float x) noexcept
{
    const float s = inputLowPass.processSample (x);
    delayLine[(size_t) position] = s;
    if (position == 0)
        delayLine[(size_t) bufferLength] = s;
    position = (position == 0 ? bufferLength : position) - 1;
}

// True when the block can take the fast path: every tap reaches at least a run back and stays a
// run short of the line's length, so that a run's reads never meet the same run's writes and no
// tap needs its limits. An LFO swings at most its amplitude; 2 samples cover the rounding.
bool VxChorus_I::tapsRunAhead() const noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        const float swing = std::abs (lfos[i].amplitude);
        if (baseDelay[i] - swing < (float) (runLength + 2) || baseDelay[i] + swing + 2.0f >= (float) (bufferLength - runLength))
            return false;
    }
    return true;
}

void VxChorus_I::processChorusBlock (float* samples, int numSamples) noexcept
{
    beginBlock();
    if (numSamples <= 0)
        return;
    if (tapsRunAhead())
        processRuns<false> (samples, nullptr, numSamples);
    else
        processSamples<false> (samples, nullptr, numSamples);
}

void VxChorus_I::processStereo (float* left, float* right, int numSamples) noexcept
{
    beginBlock();
    if (numSamples <= 0)
        return;
    if (tapsRunAhead())
        processRuns<true> (left, right, numSamples);
    else
        processSamples<true> (left, right, numSamples);
}

// Any settings: one sample after the other. Mono in place on left (right unused), or stereo.
template <bool stereo>
void VxChorus_I::processSamples (float* left, float* right, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        const float x = left[n];
        lastInput = x;
        readTaps();
        writeInput (x);
        if (stereo)
        {
            const float dry = dryGain * x;
            left[n] = (dry + ((voiceOut[0] + voiceOut[1]) + crossGain * voiceOut[2]) * wetGain) * finalGain;
            right[n] = (dry + ((voiceOut[1] + voiceOut[2]) + crossGain * voiceOut[0]) * wetGain) * finalGain;
        }
        else
        {
            left[n] = (dryGain * x + (voiceOut[0] + voiceOut[1] + voiceOut[2]) * wetGain) * finalGain;
        }
    }
}

// The fast path, in runs that end where the position wraps: the LFOs of the run first (keeping the
// sine's library call out of the other loops), then the run's input through the low-pass into the
// line, then the taps and the outputs. As every tap reaches further back than the run, the order
// does not change the result.
template <bool stereo>
void VxChorus_I::processRuns (float* left, float* right, int numSamples) noexcept
{
    constexpr int run = runLength;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    float swings[3][run];

    float* const line = delayLine.data();
    VxBiquad lowPass = inputLowPass;
    const float dry = dryGain, wet = wetGain, gain = finalGain, cross = crossGain;
    const float base0 = baseDelay[0], base1 = baseDelay[1], base2 = baseDelay[2];
    float tap0 = 0.0f, tap1 = 0.0f, tap2 = 0.0f;
    Lanes phase { lfos[0].phase, lfos[1].phase, lfos[2].phase, 0.0f };
    const Lanes increments { lfos[0].increment, lfos[1].increment, lfos[2].increment, 0.0f };
    const Lanes twoPis { twoPi, twoPi, twoPi, twoPi };

    auto tap = [line] (int slot, float delay)
    {
        const int k = (int) delay;
        const float f = delay - (float) k;
        int j0 = slot + k;
        if (j0 >= bufferLength)
            j0 -= bufferLength;
        return line[j0] + f * (line[j0 + 1] - line[j0]);
    };

    int n = 0;
    for (int start = 0; start < numSamples; start += n)
    {
        n = juce::jmin (run, numSamples - start, position + 1);

        // The three phases side by side first; the sines then depend on nothing but their own
        // phase. Subtracting a zero leaves a phase as it is, so the wrap is the same as per voice.
        Lanes phases[run];
        for (int i = 0; i < n; ++i)
        {
            phases[i] = phase;
            phase += increments;
            const IntLanes wrapped = phase >= twoPis;
            phase -= (Lanes) (wrapped & (IntLanes) twoPis);
        }
        for (int v = 0; v < 3; ++v)
        {
            const float amplitude = lfos[v].amplitude;
            for (int i = 0; i < n; ++i)
                swings[v][i] = sinf (phases[i][v]) * amplitude;
            lfos[v].output = swings[v][n - 1];
        }

        float* const l = left + start;
        float* const slots = line + position;
        for (int i = 0; i < n; ++i)
            slots[-i] = lowPass.processSample (l[i]);
        if (position + 1 == n)
            line[bufferLength] = line[0];
        lastInput = l[n - 1];

        for (int i = 0; i < n; ++i)
        {
            const int p = position - i;
            tap0 = tap (p, base0 + swings[0][i]);
            tap1 = tap (p, base1 + swings[1][i]);
            tap2 = tap (p, base2 + swings[2][i]);
            const float x = l[i];
            if (stereo)
            {
                const float d = dry * x;
                l[i] = (d + ((tap0 + tap1) + cross * tap2) * wet) * gain;
                right[start + i] = (d + ((tap1 + tap2) + cross * tap0) * wet) * gain;
            }
            else
            {
                l[i] = (dry * x + (tap0 + tap1 + tap2) * wet) * gain;
            }
        }

        position -= n;
        if (position < 0)
            position += bufferLength;
    }

    for (int v = 0; v < 3; ++v)
        lfos[v].phase = phase[v];
    inputLowPass = lowPass;
    voiceOut[0] = tap0;
    voiceOut[1] = tap1;
    voiceOut[2] = tap2;
}
