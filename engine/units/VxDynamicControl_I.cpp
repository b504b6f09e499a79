/*
 * Tracks whether incoming audio leans toward its low or its high band and moves a set of target
 * parameters between a rhythm value and a lead value to match. analyse() runs per block: it splits
 * each sample at a crossover, keeps moving RMS levels of both bands, turns their comparison into a
 * per-sample lead decision and publishes the moving RMS of those decisions as leadAmount.
 * parameterChanged() and reset() only store atomics and raise change flags, which analyse()
 * consumes at the start of its next block, so after construction the filters and rings are changed
 * only by prepare() and analyse(). The 33 ms timer that prepare() starts reads leadAmount and
 * writes the blended values into the parameter tree.
 */
#include "VxDynamicControl_I.h"

#include <cmath>

namespace
{
// The channel volumes (slots 1 and 3) are in dB; every other target is already on 0..1.
constexpr float slotMinimum[VxDynamicControl_I::numSlots] = { 0, -12, 0, -12, 0, 0, 0, 0, 0, 0 };
// Used only by timerCallback() for slots 1 and 3: a blended value v maps to (v + 12) / 24, so 6 dB
// becomes 0.75.
constexpr float slotMaximum[VxDynamicControl_I::numSlots] = { 1, 12, 1, 12, 1, 1, 1, 1, 1, 1 };

// Band RMS window length in samples: at 48000 a smoothing of 0 gives 16800 and a smoothing of 1
// gives 26400.
int bandWindowFor (float smoothing, float rate) noexcept
{
    return (int) ((0.20000002f * smoothing + 0.35f) * rate);
}

// Decision window length in samples: at 48000 a smoothing of 1 gives 1.8 * 48000 = 86400.
int decisionWindowFor (float smoothing, float rate) noexcept
{
    return (int) ((1.5f * smoothing + 0.3f) * rate);
}

// The slot number after the prefix, or -1 when there is none in 0..9. Identifiers come from the
// parameter tree, but the callback is public and the number indexes fixed arrays.
int slotOf (const juce::String& parameterID) noexcept
{
    // "isDynOn_3" yields 3; any out-of-range result such as 12 is turned into -1 so that callers
    // skip it.
    const int slot = parameterID.getTrailingIntValue();
    return slot >= 0 && slot < VxDynamicControl_I::numSlots ? slot : -1;
}

// Combined with each slot number ("dynLeadVal_9") to name the per-slot listeners the destructor
// removes.
const char* const ownIdPrefixes[] = { "isDynOn_", "dynRhytmVal_", "dynLeadVal_" };
} // namespace

VxDynamicControl_I::VxDynamicControl_I()
    : lowRing (124800, 0.0f), highRing (124800, 0.0f), decisionRing (364799, 0.0f)
{
    for (auto* stage : { &lowStages[0], &lowStages[1], &highStages[0], &highStages[1] })
        stage->setSampleRate (sampleRate);
    designCrossover (balanceValue.load());
    highBandGain = 3.0f;
    bandWindowLength = bandWindowFor (smoothingValue.load(), sampleRate);
    inverseBandWindow = 1.0f / (float) bandWindowLength;
    decisionWindowLength = decisionWindowFor (smoothingValue.load(), sampleRate);
    inverseDecisionWindow = 1.0f / (float) decisionWindowLength;
}

VxDynamicControl_I::~VxDynamicControl_I()
{
    stopTimer();
    // With no tree set there are no listeners to remove.
    if (parameters == nullptr)
        return;

    parameters->removeParameterListener ("dynBal", this);
    parameters->removeParameterListener ("dynSmooth", this);
    for (int i = 0; i < numSlots; ++i)
        for (const char* prefix : ownIdPrefixes)
            parameters->removeParameterListener (prefix + juce::String (i), this);
}

void VxDynamicControl_I::setParameterTree (juce::AudioProcessorValueTreeState* tree)
{
    parameters = tree;
    // A null tree also clears this pointer, and timerCallback() then returns before touching any
    // parameter.
    isDynControlOnValue = tree != nullptr ? tree->getRawParameterValue ("isDynControlOn") : nullptr;
}

// Both sizes are taken at smoothing 1; setWindows() clamps every window to the ring it uses, so a
// larger smoothing cannot index past a ring.
int VxDynamicControl_I::bandRingSize (float rate) noexcept { return juce::jmax (1, bandWindowFor (1.0f, rate)); }
int VxDynamicControl_I::decisionRingSize (float rate) noexcept { return juce::jmax (1, decisionWindowFor (1.0f, rate)); }

//==============================================================================
void VxDynamicControl_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "dynBal")
    {
        balanceValue.store (newValue, std::memory_order_relaxed);
        crossoverChange.markChanged();
    }
    else if (parameterID == "dynSmooth")
    {
        smoothingValue.store (newValue, std::memory_order_relaxed);
        windowChange.markChanged();
    }
    else if (parameterID.contains ("isDynOn_"))
    {
        // A malformed slot is ignored rather than used to index targetEnabled.
        const int slot = slotOf (parameterID);
        if (slot >= 0)
        {
            targetEnabled[slot].store ((int) newValue != 0, std::memory_order_relaxed);
            // Enabling or disabling one slot re-evaluates all of them, since isReady depends on
            // any slot being on.
            refreshDynTargets();
        }
    }
    else if (parameterID.contains ("dynRhytmVal_"))
    {
        if (const int slot = slotOf (parameterID); slot >= 0)
            rhythmValues[slot].store (newValue, std::memory_order_relaxed);
    }
    else if (parameterID.contains ("dynLeadVal_"))
    {
        if (const int slot = slotOf (parameterID); slot >= 0)
            leadValues[slot].store (newValue, std::memory_order_relaxed);
    }
}

void VxDynamicControl_I::refreshDynTargets() noexcept
{
    bool anyEnabled = false;
    for (const auto& enabled : targetEnabled)
        anyEnabled = anyEnabled || enabled.load (std::memory_order_relaxed);

    if (anyEnabled)
    {
        // Clearing about a second of history is left to the audio thread, before its next
        // detector step; the amount the morph reads restarts from rhythm at once.
        clearRequest.markChanged();
        leadAmount.store (0.0f, std::memory_order_relaxed);
        // The release store pairs with the acquire load in timerCallback(), so a timer that sees
        // isReady also sees the reset leadAmount.
        isReady.store (true, std::memory_order_release);
    }
    else
    {
        isReady.store (false, std::memory_order_release);
    }
}

void VxDynamicControl_I::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    angularStep = (float) (2.0 * 3.14159265358979323846 / newSampleRate);
    for (auto* stage : { &lowStages[0], &lowStages[1], &highStages[0], &highStages[1] })
        stage->setSampleRate (newSampleRate);

    // Sized for the longest windows at this rate (at 384 kHz the decisions alone span 691200).
    lowRing.assign ((size_t) bandRingSize (sampleRate), 0.0f);
    highRing.assign ((size_t) bandRingSize (sampleRate), 0.0f);
    decisionRing.assign ((size_t) decisionRingSize (sampleRate), 0.0f);

    if (parameters != nullptr)
    {
        // Reads current tree values so the analysis starts from the host state rather than from
        // values set before preparation.
        balanceValue.store (parameters->getRawParameterValue ("dynBal")->load());
        smoothingValue.store (parameters->getRawParameterValue ("dynSmooth")->load());
        for (int i = 0; i < numSlots; ++i)
        {
            const auto n = juce::String (i);
            targetEnabled[i].store ((int) parameters->getRawParameterValue ("isDynOn_" + n)->load() != 0);
            rhythmValues[i].store (parameters->getRawParameterValue ("dynRhytmVal_" + n)->load());
            leadValues[i].store (parameters->getRawParameterValue ("dynLeadVal_" + n)->load());
        }
    }

    designCrossover (balanceValue.load());
    // setWindows() only clears a window whose length changes; zero never matches a clamped length
    // of at least 1, so both windows are reset.
    bandWindowLength = decisionWindowLength = 0; // forces both windows to be set and cleared
    setWindows (smoothingValue.load());
    clearAnalysis();
    refreshDynTargets();

    // Everything is derived already; the first block starts from it.
    crossoverChange.takeChange();
    // Flags raised before or during prepare() would only redo work already done here, so they are
    // dropped.
    windowChange.takeChange();
    clearRequest.takeChange();

    if (! isTimerRunning())
        startTimer (33);
}

void VxDynamicControl_I::reset() noexcept
{
    // Also reached from the message thread (state and preset loads that fail) while blocks run:
    // the audio thread does the clearing before its next detector step.
    clearRequest.markChanged();
    leadAmount.store (0.0f, std::memory_order_relaxed);
}

//==============================================================================
void VxDynamicControl_I::designCrossover (float balance) noexcept
{
    // Balance 0 gives a crossover of 700 and a high-band gain of 2; balance 1 gives 500 and 3.5,
    // moving the split down while favouring the high band.
    const float crossover = -200.0f * balance + 700.0f;
    for (auto& stage : lowStages)
        stage.designLowPass (crossover);
    for (auto& stage : highStages)
        stage.designHighPass (crossover);
    highBandGain = 1.5f * balance + 2.0f;
}

void VxDynamicControl_I::setWindows (float smoothing) noexcept
{
    // A window that changes length starts empty: its running sum would otherwise keep energy that
    // left the window (shrink) or subtract entries that were never added (growth).
    const int bandLength = juce::jlimit (1, (int) lowRing.size(), bandWindowFor (smoothing, sampleRate));
    if (bandLength != bandWindowLength)
    {
        bandWindowLength = bandLength;
        inverseBandWindow = 1.0f / (float) bandLength;
        clearBands();
    }

    const int decisionLength = juce::jlimit (1, (int) decisionRing.size(), decisionWindowFor (smoothing, sampleRate));
    if (decisionLength != decisionWindowLength)
    {
        decisionWindowLength = decisionLength;
        inverseDecisionWindow = 1.0f / (float) decisionLength;
        clearDecisions();
    }
}

void VxDynamicControl_I::clearBands() noexcept
{
    // The band sums are doubles so that adding and removing millions of small squares does not let
    // rounding drift pile up.
    lowSum = highSum = 0.0;
    bandIndex = 0;
    // Until the ring wraps once its slots hold stale data, so nothing is subtracted from the sums
    // yet.
    bandRingPrimed = false;
}

void VxDynamicControl_I::clearDecisions() noexcept
{
    decisionSum = 0.0f;
    decisionIndex = 0;
    decisionRingPrimed = false;
}

void VxDynamicControl_I::clearAnalysis() noexcept
{
    for (auto& stage : lowStages)
        stage.reset();
    for (auto& stage : highStages)
        stage.reset();
    clearBands();
    clearDecisions();
    decision = 0.0f;
    leadAmount.store (0.0f, std::memory_order_relaxed);
}

//==============================================================================
void VxDynamicControl_I::analyse (const float* samples, int numSamples, float inputGain) noexcept
{
    if (crossoverChange.takeChange())
        designCrossover (balanceValue.load (std::memory_order_relaxed));
    if (windowChange.takeChange())
        setWindows (smoothingValue.load (std::memory_order_relaxed));
    if (clearRequest.takeChange())
        clearAnalysis();

    float* const lows = lowRing.data();
    float* const highs = highRing.data();
    float* const decisions = decisionRing.data();
    float lead = leadAmount.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        const float u = samples[i] * inputGain;
        // Two cascaded sections per band give a steeper split than one section.
        const float l = lowStages[1].processSample (lowStages[0].processSample (u));
        const float h = highStages[1].processSample (highStages[0].processSample (u));

        const float lowSquare = l * l;
        const float highSquare = h * h;
        lowSum = lowSum - (bandRingPrimed ? lows[bandIndex] : 0.0f) + (double) lowSquare;
        highSum = highSum - (bandRingPrimed ? highs[bandIndex] : 0.0f) + (double) highSquare;
        lows[bandIndex] = lowSquare;
        highs[bandIndex] = highSquare;
        // Moving RMS: sum of squares over the window divided by its full length, so levels read
        // low until the window first fills; abs stops a sum rounded slightly below zero from
        // reaching sqrt as a negative.
        const float lowLevel = std::sqrt ((float) std::abs (lowSum) * inverseBandWindow) * lowBandGain;
        const float highLevel = std::sqrt ((float) std::abs (highSum) * inverseBandWindow) * highBandGain;
        if (++bandIndex >= bandWindowLength)
        {
            bandIndex = 0;
            bandRingPrimed = true;
        }

        // Ties count as lead; in near silence the last decision holds.
        if (lowLevel >= 0.01f || highLevel >= 0.01f)
            decision = lowLevel <= highLevel ? 1.0f : 0.0f;

        // The decision is 0 or 1, so its square equals itself and decisionSum counts the lead
        // samples in the window.
        const float decisionSquare = decision * decision;
        decisionSum = decisionSum - (decisionRingPrimed ? decisions[decisionIndex] : 0.0f) + decisionSquare;
        decisions[decisionIndex] = decisionSquare;
        if (++decisionIndex >= decisionWindowLength)
        {
            decisionIndex = 0;
            decisionRingPrimed = true;
        }
        // lead is the square root of the lead fraction: a window half lead gives about 0.707, so
        // the amount rises faster than the plain proportion.
        lead = std::sqrt (std::abs (decisionSum) * inverseDecisionWindow);
    }

    // A clear asked for during this block makes the amount restart from rhythm; do not overwrite
    // that with the amount of the history about to be cleared.
    if (! clearRequest.isPending())
        leadAmount.store (lead, std::memory_order_relaxed);
}

//==============================================================================
void VxDynamicControl_I::timerCallback()
{
    // Parameters are left alone while no slot is enabled, the master switch is off or the control
    // gate is closed.
    if (! isReady.load (std::memory_order_acquire) || parameters == nullptr || isDynControlOnValue == nullptr
        || isDynControlOnValue->load (std::memory_order_relaxed) == 0.0f
        || (controlGate != nullptr && ! controlGate->isOpen()))
        return;

    // Clamped so rounding in the running sums cannot push the blend past either end value.
    const float t = juce::jlimit (0.0f, 1.0f, leadAmount.load (std::memory_order_relaxed));

    for (int i = 0; i < numSlots; ++i)
    {
        if (! targetEnabled[i].load (std::memory_order_relaxed))
            continue;

        auto* parameter = parameters->getParameter (targetIds[(size_t) i]);
        if (parameter == nullptr)
            continue;

        const float rhythm = rhythmValues[i].load (std::memory_order_relaxed);
        const float lead = leadValues[i].load (std::memory_order_relaxed);
        // Linear blend from the rhythm value at t = 0 to the lead value at t = 1; with rhythm -6,
        // lead 6 and t 0.5 it gives 0 dB, stored as 0.5.
        float value = rhythm + (lead - rhythm) * t;
        if (i == 1 || i == 3)
            value = (value - slotMinimum[i]) / (slotMaximum[i] - slotMinimum[i]);

        // The gesture brackets the change so a host records it as one edit per tick; the value is
        // set both directly and with host notification.
        parameter->beginChangeGesture();
        parameter->setValue (value);
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
}
