#pragma once

#include "PopupLookAndFeel.h"
#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The cabinet panel of the Home page: chooses the impulse response the cabinet convolves.
class CabComponent : public juce::Component
{
public:
    explicit CabComponent (VxPluginAudioProcessor& p);
    ~CabComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;
    PopupLookAndFeel popupLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabComponent)
};
