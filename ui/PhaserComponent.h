#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The phaser panel of the Mod page.
class PhaserComponent : public juce::Component
{
public:
    explicit PhaserComponent (VxPluginAudioProcessor& p);
    ~PhaserComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserComponent)
};
