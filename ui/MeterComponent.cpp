/*
 * Draws one level bar from the processor's meterLevels entry for its channel, mapping -60..0 dB
 * across the width. Input meters blend green over blue as the level rises, output meters are plain
 * green, and a red clip marker stays until mouseDown clears it.
 */
#include "MeterComponent.h"

#include "VxConstants.h"

#include <cmath>

MeterComponent::MeterComponent (VxPluginAudioProcessor& p, int ch, bool input)
    : processor (p), channel (ch), isInputMeter (input)
{
    // paint fills the whole area, so nothing behind the meter needs drawing.
    setOpaque (true);
}

void MeterComponent::mouseDown (const juce::MouseEvent&)
{
    clipped = false;
    repaint();
}

float MeterComponent::levelToDecibels (float level) noexcept
{
    if (! (level > 0.0f) || ! std::isfinite (level))
        return -100.0f;
    return std::max (-100.0f, 20.0f * std::log10 (level));
}

void MeterComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (Palette::dark);

    const float db = levelToDecibels (processor.meterLevels[channel].load (std::memory_order_relaxed));
    const float f = juce::jlimit (-60.0f, 0.0f, db);
    // For example -30 dB fills half the width, and -60 dB or below leaves the bar empty.
    const int barWidth = (int) ((1.0f - std::abs (f / -60.0f)) * (float) w);

    if (isInputMeter)
    {
        g.setColour (Palette::blue);
        g.fillRect (0, 0, barWidth, h);
        // Green takes over as the level nears the top, fully above -10 dB.
        const float a = f > -10.0f ? 1.0f : (60.0f + f) * 0.9f / 50.0f;
        // For example f = -35 gives a = 25 x 0.9 / 50 = 0.45 and alpha 115; f = -60 gives 0.
        const auto alpha = a <= 0.0f ? 0 : a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f);
        g.setColour (Palette::green.withAlpha ((juce::uint8) alpha));
        g.fillRect (0, 0, barWidth, h);
    }
    else
    {
        g.setColour (Palette::green);
        g.fillRect (0, 0, barWidth, h);
    }

    // f reaches 0 only when the level is at or above 0 dB, which latches the marker.
    if (f == 0.0f)
        clipped = true;
    if (clipped)
    {
        const int c = (int) (0.034f * (float) w);
        g.setColour (Palette::red);
        g.fillRect (w - c, 0, c, h);
    }
}

void MeterComponent::resized() {}
