#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The strip along the bottom: meters, gate, cuts, input and output gain.
class BottomBarComponent : public juce::Component
{
public:
    explicit BottomBarComponent (VxPluginAudioProcessor& p);
    ~BottomBarComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VxPluginAudioProcessor& processor;
    VxLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBarComponent)
};
