#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The dynamic-control overlay, shown over the top bar and the amplifier panel.
class DynControlComponent : public juce::Component
{
public:
    explicit DynControlComponent (VxPluginAudioProcessor& p);
    ~DynControlComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VxPluginAudioProcessor& processor;
    VxLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynControlComponent)
};
