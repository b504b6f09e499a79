#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The stage-mode overlay: the current scene and its six slots.
class StageModeComponent : public juce::Component
{
public:
    explicit StageModeComponent (VxPluginAudioProcessor& p);
    ~StageModeComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Refreshes the slot selectors from the preset folders and shows the overlay.
    void showStageMode();

private:
    VxPluginAudioProcessor& processor;
    VxLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageModeComponent)
};
