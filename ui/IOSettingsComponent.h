#pragma once

#include "VxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The full-size overlay that hosts the audio and MIDI device settings of the application.
class IOSettingsComponent : public juce::Component
{
public:
    IOSettingsComponent();
    ~IOSettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Builds the device settings on the running application's device manager and shows the
    // overlay; does nothing where there is no such device manager (inside a plug-in host).
    void showDeviceSettings();

private:
    VxLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOSettingsComponent)
};
