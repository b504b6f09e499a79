#include "VxChorus_I.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const chorusParameterIds[] = { "isChorusOn", "chorusLevel", "chorusRate", "chorusDepth" };
} // namespace

VxChorus_I::VxChorus_I (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    delayLine.assign ((size_t) bufferLength, 0.0f);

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
    delayLine.resize ((size_t) bufferLength);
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
        // position and k are both below bufferLength, so one wrap is enough.
        int j0 = position + k;
        if (j0 >= bufferLength)
            j0 -= bufferLength;
        int j1 = j0 + 1;
        if (j1 >= bufferLength)
            j1 -= bufferLength;
        voiceOut[i] = buf[j0] + f * (buf[j1] - buf[j0]);
    }
}

inline void VxChorus_I::writeInput (float x) noexcept
{
    delayLine[(size_t) position] = inputLowPass.processSample (x);
    position = (position == 0 ? bufferLength : position) - 1;
}

void VxChorus_I::processChorusBlock (float* samples, int numSamples) noexcept
{
    beginBlock();
    for (int n = 0; n < numSamples; ++n)
    {
        const float x = samples[n];
        lastInput = x;
        readTaps();
        writeInput (x);
        samples[n] = (dryGain * x + (voiceOut[0] + voiceOut[1] + voiceOut[2]) * wetGain) * finalGain;
    }
}

void VxChorus_I::processStereo (float* left, float* right, int numSamples) noexcept
{
    beginBlock();
    for (int n = 0; n < numSamples; ++n)
    {
        const float x = left[n];
        lastInput = x;
        readTaps();
        writeInput (x);
        const float dry = dryGain * x;
        left[n] = (dry + ((voiceOut[0] + voiceOut[1]) + crossGain * voiceOut[2]) * wetGain) * finalGain;
        right[n] = (dry + ((voiceOut[1] + voiceOut[2]) + crossGain * voiceOut[0]) * wetGain) * finalGain;
    }
}
