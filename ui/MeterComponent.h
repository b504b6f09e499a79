#pragma once

#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One level bar of the bottom bar: -60 dB empty, 0 dB full, with a red clip marker that stays
// after the level reached 0 dB until the player clicks the meter.
class MeterComponent : public juce::Component
{
public:
    MeterComponent (VxPluginAudioProcessor& p, int channel, bool isInputMeter);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The level in dB as the bar shows it: -100 for silence and for anything not a finite
    // positive level.
    static float levelToDecibels (float level) noexcept;

    VxPluginAudioProcessor& processor;
    const int channel;
    bool clipped = false;
    const bool isInputMeter;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
