#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The overdrive panel of the Home page.
class OverdriveComponent : public juce::Component
{
public:
    explicit OverdriveComponent (VxPluginAudioProcessor& p);
    ~OverdriveComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverdriveComponent)
};
