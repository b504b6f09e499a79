#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The compressor panel of the Home page.
class CompComponent : public juce::Component
{
public:
    explicit CompComponent (VxPluginAudioProcessor& p);
    ~CompComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompComponent)
};
