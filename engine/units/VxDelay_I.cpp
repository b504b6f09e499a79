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
        line.buffer.assign ((size_t) lineSize + 1, 0.0f);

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
            spillOverTimer.stop (*this);
        }
        else if (spillOverOnRaw != nullptr && spillOverOnRaw->load() != 0.0f)
        {
            spillOverActive.store (true);
            spillOverTimer.start (*this, spillOverMs);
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
namespace
{
// Where a read at a delay falls: the two slots around it, the fraction between them and how far
// above the read position the first one lies.
struct Tap
{
    int slot0, slot1, offset;
    float fraction;
};

inline Tap tapAt (int readPosition, float delay) noexcept
{
    delay = juce::jlimit (0.0f, (float) VxDelay_I::maxLineDelay, delay);
    const int k = (int) delay;
    Tap tap;
    tap.offset = k;
    tap.fraction = delay - (float) k;
    tap.slot0 = readPosition + k;
    if (tap.slot0 >= VxDelay_I::lineSize)
        tap.slot0 -= VxDelay_I::lineSize;
    tap.slot1 = tap.slot0 + 1; // the copy of slot 0 follows the last slot
    return tap;
}

// The two lines' filters side by side, the left line in lane 0 and the right in lane 1: each lane
// goes through the same single-precision steps, in the same order, as VxBiquad::processSample.
typedef float Lanes __attribute__ ((vector_size (16)));

struct FilterPair
{
    Lanes b0, b1, b2, feedback1, feedback2, x1, x2, y1, y2;

    FilterPair (const VxBiquad& l, const VxBiquad& r) noexcept
        : b0 { l.b0, r.b0, 0.0f, 0.0f }, b1 { l.b1, r.b1, 0.0f, 0.0f }, b2 { l.b2, r.b2, 0.0f, 0.0f },
          feedback1 { l.feedback1, r.feedback1, 0.0f, 0.0f }, feedback2 { l.feedback2, r.feedback2, 0.0f, 0.0f },
          x1 { l.x1, r.x1, 0.0f, 0.0f }, x2 { l.x2, r.x2, 0.0f, 0.0f }, y1 { l.y1, r.y1, 0.0f, 0.0f }, y2 { l.y2, r.y2, 0.0f, 0.0f }
    {
    }

    inline Lanes processSample (Lanes x) noexcept
    {
        Lanes y = ((b0 * x + b1 * x1) + b2 * x2) + feedback1 * y1;
        y = y + feedback2 * y2;
        y2 = y1;
        y1 = y;
        x2 = x1;
        x1 = x;
        return y;
    }

    void storeStates (VxBiquad& l, VxBiquad& r) const noexcept
    {
        auto store = [this] (VxBiquad& section, int lane)
        {
            section.x0 = section.x1 = x1[lane];
            section.x2 = x2[lane];
            section.y0 = section.y1 = y1[lane];
            section.y2 = y2[lane];
        };
        store (l, 0);
        store (r, 1);
    }
};

template <bool checked>
inline float readTap (const float* buffer, const Tap& tap, int written) noexcept
{
    float a = buffer[tap.slot0];
    float b = buffer[tap.slot1];
    if (checked && written < VxDelay_I::lineSize)
    {
        // Written since the clear: 1 <= offset <= written (see Line).
        if ((unsigned) (tap.offset - 1) >= (unsigned) written)
            a = 0.0f;
        if ((unsigned) tap.offset >= (unsigned) written)
            b = 0.0f;
    }
    return a + tap.fraction * (b - a);
}
} // namespace

// True when the block can take the fast path: every read lands on a slot written since the clear
// and at least a run of samples back, so that a run's reads never meet the same run's writes.
// The delay moves only between currentDelay and targetDelay, the modulation adds at most its depth,
// and the count of written slots only grows; 2 samples cover the rounding at the ends.
bool VxDelay_I::readsRunAhead() const noexcept
{
    const float swing = isAnalog ? modulation.depth : 0.0f;
    const float shortest = juce::jmin (currentDelay, targetDelay) - swing;
    const float longest = juce::jmax (currentDelay, targetDelay) + swing;
    const int written = juce::jmin (lines[0].writtenSinceClear, lines[1].writtenSinceClear);
    const float reach = juce::jmin ((float) written, (float) (lineSize - runLength));
    return shortest >= (float) (runLength + 2) && longest + 2.0f < reach;
}

void VxDelay_I::process (float* left, float* right, int numSamples, bool withInput) noexcept
{
    if (settingsChanged.takeChange())
        applySettings();
    if (timeChanged.takeChange())
        applyDelayTime();
    if (clearRequest.takeChange())
        clearNow();
    if (numSamples <= 0)
        return;

    const float g = withInput ? level : 0.0f;
    if (isAnalog)
    {
        if (isPingPong)
            processIn<true, true> (left, right, numSamples, g);
        else
            processIn<true, false> (left, right, numSamples, g);
    }
    else
    {
        if (isPingPong)
            processIn<false, true> (left, right, numSamples, g);
        else
            processIn<false, false> (left, right, numSamples, g);
    }
}

template <bool analog, bool pingPong>
void VxDelay_I::processIn (float* left, float* right, int numSamples, float g) noexcept
{
    if (readsRunAhead())
        processRuns<analog, pingPong> (left, right, numSamples, g);
    else
        processSamples<analog, pingPong> (left, right, numSamples, g);
}

// The delay of each of the next n samples (the glide; delays may be null once it is over, as the
// delay then holds still), and in analog mode the modulation's swing: worked out ahead so that the
// sine's library call stays out of the loops that hold the filters.
template <bool analog>
void VxDelay_I::fillDelays (float* delays, float* swings, int n) noexcept
{
    if (delays != nullptr)
    {
        const float target = targetDelay;
        float current = currentDelay;
        int steps = rampStepsLeft;
        for (int i = 0; i < n; ++i)
        {
            if (steps > 0)
            {
                current += (target - current) / (float) steps;
                --steps;
                delays[i] = current;
            }
            else
            {
                delays[i] = target;
            }
        }
        currentDelay = current;
        rampStepsLeft = steps;
    }

    if (analog)
    {
        constexpr float twoPi = juce::MathConstants<float>::twoPi;
        float phase = modulation.phase;
        const float increment = modulation.increment;
        const float depth = modulation.depth;
        // The phases first: the sines then depend on nothing but their own phase.
        for (int i = 0; i < n; ++i)
        {
            swings[i] = phase;
            phase += increment;
            if (phase >= twoPi)
                phase -= twoPi;
        }
        for (int i = 0; i < n; ++i)
            swings[i] = std::sin (swings[i]) * depth;
        modulation.phase = phase;
    }
}

// Any block: one sample after the other, each read checked against the clear.
template <bool analog, bool pingPong>
void VxDelay_I::processSamples (float* left, float* right, int numSamples, float g) noexcept
{
    constexpr int run = runLength;
    float delays[run];
    float swings[run];

    float* const bufferL = lines[0].buffer.data();
    float* const bufferR = lines[1].buffer.data();
    int position = lines[0].readPosition;
    int writtenL = lines[0].writtenSinceClear;
    int writtenR = lines[1].writtenSinceClear;
    float oL = 0.0f, oR = 0.0f, iL = 0.0f, iR = 0.0f;

    for (int start = 0; start < numSamples; start += run)
    {
        const int n = juce::jmin (run, numSamples - start);
        fillDelays<analog> (delays, swings, n);

        float* const l = left + start;
        float* const r = right + start;
        for (int i = 0; i < n; ++i)
        {
            const Tap tap = tapAt (position, delays[i]);
            if (analog)
            {
                const Tap wobble = tapAt (position, delays[i] + swings[i]);
                oL = readTap<true> (bufferL, tap, writtenL) + 0.2f * readTap<true> (bufferL, wobble, writtenL);
                oR = readTap<true> (bufferR, tap, writtenR) + 0.2f * readTap<true> (bufferR, wobble, writtenR);
            }
            else
            {
                oL = readTap<true> (bufferL, tap, writtenL);
                oR = readTap<true> (bufferR, tap, writtenR);
            }

            iL = l[i];
            iR = r[i];

            float toLeft, toRight;
            if (pingPong)
            {
                // The input enters the left line only; each echo crosses over, and the feedback
                // factor applies once per round trip.
                toLeft = oR * feedback + iL * g;
                toRight = oL;
            }
            else
            {
                toLeft = oL * feedback + iL * g;
                toRight = oR * feedback + iR * g;
            }

            if (analog)
            {
                toLeft = feedbackLowPass[0].processSample (feedbackHighPass[0].processSample (toLeft));
                toRight = feedbackLowPass[1].processSample (feedbackHighPass[1].processSample (toRight));
            }

            bufferL[position] = toLeft;
            bufferR[position] = toRight;
            if (position == 0)
            {
                bufferL[lineSize] = toLeft;
                bufferR[lineSize] = toRight;
            }
            if (writtenL < lineSize)
                ++writtenL;
            if (writtenR < lineSize)
                ++writtenR;
            position = (position == 0 ? lineSize : position) - 1;

            l[i] += oL;
            r[i] += oR;
        }
    }

    for (auto& line : lines)
        line.readPosition = line.writePosition = position;
    lines[0].writtenSinceClear = writtenL;
    lines[1].writtenSinceClear = writtenR;
    outLeft = oL;
    outRight = oR;
    inLeft = iL;
    inRight = iR;
}

// The fast path, in runs: as every read reaches at least a run back, a run's reads come first,
// then both lines' inputs, filters and writes, then the outputs; the result is the same as one
// sample after the other. A run ends where the positions wrap, so that within it the slot of
// sample i is simply position - i; the reads need no limits, as readsRunAhead() holds every delay
// inside the lines.
template <bool analog, bool pingPong>
void VxDelay_I::processRuns (float* left, float* right, int numSamples, float g) noexcept
{
    constexpr int run = runLength;
    float delays[run];
    float swings[run];
    float echoL[run];
    float echoR[run];

    float* const bufferL = lines[0].buffer.data();
    float* const bufferR = lines[1].buffer.data();
    int position = lines[0].readPosition;
    const float fb = feedback;
    float iL = 0.0f, iR = 0.0f;
    FilterPair highPass (feedbackHighPass[0], feedbackHighPass[1]);
    FilterPair lowPass (feedbackLowPass[0], feedbackLowPass[1]);

    auto read = [] (const float* buffer, int slot0, float fraction)
    {
        const float a = buffer[slot0];
        return a + fraction * (buffer[slot0 + 1] - a);
    };
    auto slotAbove = [] (int slot, int offset) { return slot + offset >= lineSize ? slot + offset - lineSize : slot + offset; };

    int n = 0;
    for (int start = 0; start < numSamples; start += n)
    {
        n = juce::jmin (run, numSamples - start, position + 1);
        const bool gliding = rampStepsLeft > 0;
        fillDelays<analog> (gliding ? delays : nullptr, swings, n);

        // The delay holds still outside a glide: its whole part and fraction serve the run.
        const float steady = targetDelay;
        const int steadyOffset = (int) steady;
        const float steadyFraction = steady - (float) steadyOffset;
        for (int i = 0; i < n; ++i)
        {
            const int p = position - i;
            int slot;
            float fraction;
            if (gliding)
            {
                const int k = (int) delays[i];
                fraction = delays[i] - (float) k;
                slot = slotAbove (p, k);
            }
            else
            {
                fraction = steadyFraction;
                slot = slotAbove (p, steadyOffset);
            }
            if (analog)
            {
                const float wobbled = (gliding ? delays[i] : steady) + swings[i];
                const int k = (int) wobbled;
                const float wobbleFraction = wobbled - (float) k;
                const int wobbleSlot = slotAbove (p, k);
                echoL[i] = read (bufferL, slot, fraction) + 0.2f * read (bufferL, wobbleSlot, wobbleFraction);
                echoR[i] = read (bufferR, slot, fraction) + 0.2f * read (bufferR, wobbleSlot, wobbleFraction);
            }
            else
            {
                echoL[i] = read (bufferL, slot, fraction);
                echoR[i] = read (bufferR, slot, fraction);
            }
        }

        float* const l = left + start;
        float* const r = right + start;
        float* const slotsL = bufferL + position;
        float* const slotsR = bufferR + position;
        for (int i = 0; i < n; ++i)
        {
            const float toLeft = (pingPong ? echoR[i] : echoL[i]) * fb + l[i] * g;
            const float toRight = pingPong ? echoL[i] : (echoR[i] * fb + r[i] * g);
            if (analog)
            {
                const Lanes x = lowPass.processSample (highPass.processSample (Lanes { toLeft, toRight, 0.0f, 0.0f }));
                slotsL[-i] = x[0];
                slotsR[-i] = x[1];
            }
            else
            {
                slotsL[-i] = toLeft;
                slotsR[-i] = toRight;
            }
        }
        position -= n;
        if (position < 0)
        {
            bufferL[lineSize] = bufferL[0];
            bufferR[lineSize] = bufferR[0];
            position += lineSize;
        }

        iL = l[n - 1];
        iR = r[n - 1];
        juce::FloatVectorOperations::add (l, echoL, n);
        juce::FloatVectorOperations::add (r, echoR, n);
    }

    if (analog)
    {
        highPass.storeStates (feedbackHighPass[0], feedbackHighPass[1]);
        lowPass.storeStates (feedbackLowPass[0], feedbackLowPass[1]);
    }
    for (auto& line : lines)
    {
        line.readPosition = line.writePosition = position;
        line.writtenSinceClear = (int) juce::jmin ((long long) lineSize, (long long) line.writtenSinceClear + numSamples);
    }
    outLeft = echoL[n - 1];
    outRight = echoR[n - 1];
    inLeft = iL;
    inRight = iR;
}
