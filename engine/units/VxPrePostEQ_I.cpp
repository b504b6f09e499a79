/*
 * Keeps the low cut and high cut filters in step with their two corner-frequency parameters.
 * parameterChanged() stores the new corner in an atomic and raises a flag. Whichever process call
 * runs next redesigns both filters from the stored corners, then filters the block. prepare() sets
 * the rate, designs both filters directly and still raises the flag, so the first block redesigns
 * them once more from the same corners.
 */
#include "VxPrePostEQ_I.h"

VxPrePostEQ_I::VxPrePostEQ_I (juce::AudioProcessorValueTreeState* tree) noexcept : parameters (tree) {}

VxPrePostEQ_I::~VxPrePostEQ_I()
{
    // Null when the unit was made without a tree; then there are no listeners to remove.
    if (parameters != nullptr)
    {
        parameters->removeParameterListener ("lowCutFreq", this);
        parameters->removeParameterListener ("highCutFreq", this);
    }
}

void VxPrePostEQ_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "lowCutFreq")
        lowCutHz.store (newValue, std::memory_order_relaxed);
    else if (parameterID == "highCutFreq")
        highCutHz.store (newValue, std::memory_order_relaxed);
    else
        return;

    designChanged.markChanged();
}

void VxPrePostEQ_I::prepare (double sampleRate, float lowCutFrequency, float highCutFrequency) noexcept
{
    lowCut.setSampleRate (sampleRate);
    highCut.setSampleRate (sampleRate);
    lowCutHz.store (lowCutFrequency, std::memory_order_relaxed);
    highCutHz.store (highCutFrequency, std::memory_order_relaxed);
    lowCut.designHighPass (lowCutFrequency);
    highCut.designLowPass (highCutFrequency);
    designChanged.markChanged();
}

void VxPrePostEQ_I::reset() noexcept
{
    lowCut.reset();
    highCut.reset();
}

void VxPrePostEQ_I::takePendingDesign() noexcept
{
    if (! designChanged.takeChange())
        return;

    // Both designs are redone even if only one corner moved, because a single flag covers both.
    lowCut.designHighPass (lowCutHz.load (std::memory_order_relaxed));
    highCut.designLowPass (highCutHz.load (std::memory_order_relaxed));
}

// Either cut may be the only one switched on, so both look for a pending design.
void VxPrePostEQ_I::processLowCut (float* samples, int numSamples) noexcept
{
    takePendingDesign();
    lowCut.process (samples, numSamples);
}

void VxPrePostEQ_I::processHighCut (float* samples, int numSamples) noexcept
{
    takePendingDesign();
    highCut.process (samples, numSamples);
}
