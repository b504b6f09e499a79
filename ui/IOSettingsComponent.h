#pragma once

#include "VxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The full-size overlay that hosts the audio and MIDI device settings of the application: a title
// strip with a close button over a slot for one content component. The content is built afresh each
// time the overlay opens and deleted when it closes, so nothing of a previous opening survives.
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

    // Puts a component into the slot below the title strip (a previous one is deleted) and shows
    // the overlay.
    void setContent (std::unique_ptr<juce::Component> newContent);

    // The close button's action: hides the overlay and deletes the content.
    void closeOverlay();

    // How the device settings are built. The device selector belongs to the application, which the
    // plug-ins do not contain: the application's window installs this for as long as it holds the
    // device manager; inside a plug-in host it stays empty.
    using DeviceSettingsFactory = std::function<std::unique_ptr<juce::Component>()>;
    static inline DeviceSettingsFactory deviceSettingsFactory;

    VxLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Component> content;
    juce::Rectangle<float> contentArea;
    juce::Label titleLabel { "AUDIO SETTINGS", "AUDIO SETTINGS" };
    juce::TextButton closeButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOSettingsComponent)
};
