#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The strip across the top: product caption, preset selector with its buttons, and the buttons that
// open the dynamic-control, stage-mode and audio-settings overlays through the editor's hooks.
class TopBarComponent : public juce::Component
{
public:
    explicit TopBarComponent (VxPluginAudioProcessor& p);
    ~TopBarComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Filled by the editor; the bar's buttons run them.
    std::function<void()> onShowDynControl;
    std::function<void()> onShowStageMode;
    std::function<void()> onShowAudioSettings;

private:
    VxPluginAudioProcessor& processor;
    VxLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarComponent)
};
