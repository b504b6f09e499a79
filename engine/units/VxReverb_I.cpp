#include "VxReverb_I.h"

#include <cmath>

namespace
{
const char* const reverbParameterIds[] = { "isReverbOn", "reverbLevel", "isReverbSpillOverOn" };

// A table time in samples: both factors in double, so 0.067 s at 48 kHz gives 3216, not 3215.
int toSamples (double seconds, double fs) noexcept { return (int) (seconds * fs); }
} // namespace

//==============================================================================
void VxReverb_I::StateVariableFilter::setCorner (double frequency, double sampleRate) noexcept
{
    oversampledRate = (float) (4.0 * sampleRate);
    const long double pi = 3.141592653589793238462643383279502884L;
    const long double exact = 2.0L * std::sin (2.0L * pi * (long double) frequency / (4.0L * (long double) sampleRate));
    f = juce::jmin ((float) exact, maxF);
}

float VxReverb_I::ModulatedAllpass::process (float x) noexcept
{
    const float twoPi = juce::MathConstants<float>::twoPi;
    value = std::sin (phase) * depth;
    phase += increment;
    if (phase >= twoPi)
        phase -= twoPi;

    currentDelay = juce::jlimit (0.0f, (float) maxDelay, baseDelay + value);
    delayInteger = (int) currentDelay;
    delayFraction = currentDelay - (float) delayInteger;

    int slot0 = readPosition + delayInteger;
    if (slot0 >= size)
        slot0 -= size;
    int slot1 = slot0 + 1;
    if (slot1 >= size)
        slot1 -= size;
    const float s0 = at (slot0);
    const float a = s0 + delayFraction * (at (slot1) - s0);
    readPosition = (readPosition == 0 ? size : readPosition) - 1;

    const float v = x + g * a;
    buffer[(size_t) writePosition] = v;
    if (written < size)
        ++written;
    writePosition = (writePosition == 0 ? size : writePosition) - 1;
    return a - g * v;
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
            stopTimer();
        }
        else if (spillOverOnRaw != nullptr && spillOverOnRaw->load() != 0.0f)
        {
            spillOverActive.store (true);
            startTimer (spillOverMs);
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

    auto& d1 = tankDelays[0];
    auto& d2 = tankDelays[1];
    auto& d3 = tankDelays[2];
    auto& d4 = tankDelays[3];
    auto& apL = tankAllpasses[0];
    auto& apR = tankAllpasses[1];

    for (int i = 0; i < numSamples; ++i)
    {
        inputLeft = left[i];
        inputRight = right[i];

        preFiltered[0] = inputFilters[0].process (inputLeft * gIn);
        preFiltered[1] = inputFilters[1].process (inputRight * gIn);
        const float preL = preFiltered[0];
        const float preR = preFiltered[1];

        {
            auto& e = earlyLines[0];
            const float o = e.output();
            e.writeAndAdvance (0.5f * preL + 0.3f * preR);
            earlyOut[0] = 0.2f * preL + 0.1f * preR + o + 0.6f * e.tap (0) + 0.4f * e.tap (1) + 0.3f * e.tap (2)
                          + 0.3f * e.tap (3) + 0.1f * e.tap (4) + 0.1f * e.tap (5);
        }
        {
            auto& e = earlyLines[1];
            const float o = e.output();
            e.writeAndAdvance (0.3f * preL + 0.5f * preR);
            earlyOut[1] = 0.1f * preL + 0.2f * preR + o + 0.6f * e.tap (0) + 0.4f * e.tap (1) + 0.3f * e.tap (2)
                          + 0.3f * e.tap (3) + 0.1f * e.tap (4) + 0.1f * e.tap (5);
        }

        diffused = (preL + preR) * 0.5f;
        for (auto& diffuser : inputDiffusers)
            diffused = diffuser.allpass (diffused);

        {
            const float a = tankModulatedAllpasses[0].process (diffused + tankFeedback[1]);
            const float o1 = d1.output();
            d1.writeAndAdvance (a);
            const float damped = dampingFilters[0].process (o1);
            const float diffusedTail = apL.allpass (damped);
            const float o2 = d2.output();
            d2.writeAndAdvance (diffusedTail);
            tankOutput[0] = o2;
        }
        {
            const float b = tankModulatedAllpasses[1].process (diffused + tankFeedback[0]);
            const float o3 = d3.output();
            d3.writeAndAdvance (b);
            const float damped = dampingFilters[1].process (o3);
            const float diffusedTail = apR.allpass (damped);
            const float o4 = d4.output();
            d4.writeAndAdvance (diffusedTail);
            tankOutput[1] = o4;
        }

        tankFeedback[0] = 0.2435f * tankOutput[0];
        tankFeedback[1] = 0.2435f * tankOutput[1];

        tapOut[0] = 0.6f * d3.tap (0) + 0.6f * d3.tap (1) - 0.6f * apR.tap (0) + 0.6f * d4.tap (0)
                    - 0.6f * d1.tap (0) - 0.6f * apL.tap (0) - 0.6f * d2.tap (0);
        tapOut[1] = 0.6f * d1.tap (1) + 0.6f * d1.tap (2) - 0.6f * apL.tap (1) + 0.6f * d2.tap (1)
                    - 0.6f * d3.tap (2) - 0.6f * apR.tap (1) - 0.6f * d4.tap (1);

        const float wetL = 0.48f * tapOut[0] + 0.52f * earlyOut[0];
        const float wetR = 0.48f * tapOut[1] + 0.52f * earlyOut[1];

        left[i] = (wetL * wetLevel + inputLeft) * outputTrim;
        right[i] = (wetR * wetLevel + inputRight) * outputTrim;
    }
}
