#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The amplifier panel: both channels' knobs and tone sliders, the channel switch and the power switch.
class AmpComponent : public juce::Component
{
public:
    explicit AmpComponent (VxPluginAudioProcessor& p);
    ~AmpComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpComponent)
};
