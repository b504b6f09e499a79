#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The chorus panel of the Mod page.
class ChorusComponent : public juce::Component
{
public:
    explicit ChorusComponent (VxPluginAudioProcessor& p);
    ~ChorusComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusComponent)
};
