#include "VxDelay_I.h"

#include <cmath>

namespace
{
const char* const delayParameterIds[] = { "isDelayOn", "delayLevel", "delayFeedback", "delayTimeDivision",
                                          "delayBpm", "isDelayMonoStereo", "isDelayDigitalAnalog",
                                          "isDelaySpillOverOn" };
} // namespace

VxDelay_I::VxDelay_I (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    for (auto& line : lines)
        line.buffer.assign ((size_t) lineSize, 0.0f);

    spillOverOnRaw = apvts.getRawParameterValue ("isDelaySpillOverOn");
    loadRawValues();
    designFilters();
}

VxDelay_I::~VxDelay_I()
{
    stopTimer();
    for (const char* id : delayParameterIds)
        apvts.removeParameterListener (id, this);
}

void VxDelay_I::loadRawValues()
{
    auto load = [this] (const char* id, std::atomic<float>& target)
    {
        if (auto* raw = apvts.getRawParameterValue (id))
            target.store (raw->load());
    };
    load ("delayLevel", levelRaw);
    load ("delayFeedback", feedbackRaw);
    load ("delayTimeDivision", divisionRaw);
    load ("delayBpm", bpmRaw);
    load ("isDelayMonoStereo", pingPongRaw);
    load ("isDelayDigitalAnalog", analogRaw);
}

//==============================================================================
void VxDelay_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "isDelayOn")
    {
        if ((int) newValue == 1)
        {
            clearRequest.markChanged();
            spillOverActive.store (false);
            stopTimer();
        }
        else if (spillOverOnRaw != nullptr && spillOverOnRaw->load() != 0.0f)
        {
            spillOverActive.store (true);
            startTimer (spillOverMs);
        }
    }
    else if (parameterID == "delayLevel")
    {
        levelRaw.store (newValue);
        settingsChanged.markChanged();
    }
    else if (parameterID == "delayFeedback")
    {
        feedbackRaw.store (newValue);
        settingsChanged.markChanged();
    }
    else if (parameterID == "delayTimeDivision")
    {
        divisionRaw.store (newValue);
        timeChanged.markChanged();
    }
    else if (parameterID == "delayBpm")
    {
        bpmRaw.store (newValue);
        timeChanged.markChanged();
    }
    else if (parameterID == "isDelayMonoStereo")
    {
        pingPongRaw.store (newValue);
        settingsChanged.markChanged();
    }
    else if (parameterID == "isDelayDigitalAnalog")
    {
        analogRaw.store (newValue);
        settingsChanged.markChanged();
    }
    // "isDelaySpillOverOn" is read when the unit is switched off.
}

void VxDelay_I::timerCallback()
{
    spillOverActive.store (false);
    stopTimer();
}

//==============================================================================
void VxDelay_I::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    radiansPerSample = (float) (2.0 * juce::MathConstants<double>::pi / newSampleRate);
    samplesPerMs = 0.001f * sampleRate;
    designFilters();

    modulation.rate = 0.5f;
    modulation.increment = (float) (0.5 * 2.0 * juce::MathConstants<double>::pi / newSampleRate);
    modulation.depth = (float) (0.0015 * newSampleRate);

    loadRawValues();
    applySettings();
    applyDelayTime();
}

void VxDelay_I::designFilters() noexcept
{
    auto design = [] (VxBiquad& section, float omega, bool highPass)
    {
        const float cosOmega = std::cos (omega);
        const float alpha = std::sin (omega) / 1.4142135f;
        const float a0 = 1.0f + alpha;
        section.b0 = (highPass ? (1.0f + cosOmega) : (1.0f - cosOmega)) / 2.0f / a0;
        section.b1 = highPass ? -2.0f * section.b0 : 2.0f * section.b0;
        section.b2 = section.b0;
        section.feedback1 = 2.0f * cosOmega / a0;
        section.feedback2 = -(1.0f - alpha) / a0;
        section.norm = 1.0f / a0;
    };

    for (int ch = 0; ch < 2; ++ch)
    {
        design (feedbackLowPass[ch], 3000.0f * radiansPerSample, false);
        design (feedbackHighPass[ch], 80.0f * radiansPerSample, true);
    }
}

void VxDelay_I::applySettings() noexcept
{
    const float v = levelRaw.load();
    level = (std::pow (2.0f, 4.0f * v) - 1.0f) / 15.0f;
    feedback = 0.7f * feedbackRaw.load();
    isPingPong = pingPongRaw.load() != 0.0f;
    isAnalog = analogRaw.load() != 0.0f;
}

void VxDelay_I::applyDelayTime() noexcept
{
    const int index = juce::jlimit (0, 14, (int) divisionRaw.load());
    divisionFactor = divisionFactors[index];
    bpm = bpmRaw.load();
    targetDelay = sampleRate * 60.0f / bpm * divisionFactor;
    rampStepsLeft = (int) (50.0f * samplesPerMs);
}

void VxDelay_I::clearNow() noexcept
{
    for (auto& line : lines)
    {
        line.writePosition = 0;
        line.readPosition = 0;
        line.clearStart = 0;
        line.writtenSinceClear = 0;
    }
    currentDelay = targetDelay;
    for (int ch = 0; ch < 2; ++ch)
    {
        feedbackHighPass[ch].reset();
        feedbackLowPass[ch].reset();
    }
    modulation.phase = 0.0f;
}

//==============================================================================
inline float VxDelay_I::readLine (const Line& line, float delay) const noexcept
{
    delay = juce::jlimit (0.0f, (float) maxLineDelay, delay);
    const int k = (int) delay;
    const float frac = delay - (float) k;
    int slot0 = line.readPosition + k;
    if (slot0 >= lineSize)
        slot0 -= lineSize;
    int slot1 = slot0 + 1;
    if (slot1 >= lineSize)
        slot1 -= lineSize;
    const float a = line.sampleAt (slot0);
    const float b = line.sampleAt (slot1);
    return a + frac * (b - a);
}

inline void VxDelay_I::writeLine (Line& line, float value) noexcept
{
    line.buffer[(size_t) line.writePosition] = value;
    if (line.writtenSinceClear < lineSize)
        ++line.writtenSinceClear;
    line.writePosition = (line.writePosition == 0 ? lineSize : line.writePosition) - 1;
}

void VxDelay_I::process (float* left, float* right, int numSamples, bool withInput) noexcept
{
    if (settingsChanged.takeChange())
        applySettings();
    if (timeChanged.takeChange())
        applyDelayTime();
    if (clearRequest.takeChange())
        clearNow();

    const float g = withInput ? level : 0.0f;
    const float twoPi = juce::MathConstants<float>::twoPi;

    for (int i = 0; i < numSamples; ++i)
    {
        float d;
        if (rampStepsLeft > 0)
        {
            currentDelay += (targetDelay - currentDelay) / (float) rampStepsLeft;
            --rampStepsLeft;
            d = currentDelay;
        }
        else
        {
            d = targetDelay;
        }

        if (isAnalog)
        {
            const float m = std::sin (modulation.phase) * modulation.depth;
            modulation.phase += modulation.increment;
            if (modulation.phase >= twoPi)
                modulation.phase -= twoPi;
            outLeft = readLine (lines[0], d) + 0.2f * readLine (lines[0], d + m);
            outRight = readLine (lines[1], d) + 0.2f * readLine (lines[1], d + m);
        }
        else
        {
            outLeft = readLine (lines[0], d);
            outRight = readLine (lines[1], d);
        }
        for (auto& line : lines)
            line.readPosition = (line.readPosition == 0 ? lineSize : line.readPosition) - 1;

        inLeft = left[i];
        inRight = right[i];

        float toLeft, toRight;
        if (isPingPong)
        {
            // The input enters the left line only; each echo crosses over, and the feedback factor
            // applies once per round trip.
            toLeft = outRight * feedback + inLeft * g;
            toRight = outLeft;
        }
        else
        {
            toLeft = outLeft * feedback + inLeft * g;
            toRight = outRight * feedback + inRight * g;
        }

        if (isAnalog)
        {
            toLeft = feedbackLowPass[0].processSample (feedbackHighPass[0].processSample (toLeft));
            toRight = feedbackLowPass[1].processSample (feedbackHighPass[1].processSample (toRight));
        }

        writeLine (lines[0], toLeft);
        writeLine (lines[1], toRight);

        left[i] += outLeft;
        right[i] += outRight;
    }
}
