#pragma once

#include "PresetFileList.h"
#include "StageModeSettingsComponent.h"
#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The stage-mode overlay: the current scene with its name, buttons to the previous and next scene,
// and six slot cards, each with its name, an activation switch and a preset selector. A settings
// button opens the command table over it.
class StageModeComponent : public juce::Component,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public VxPluginAudioProcessor::StageModeListener
{
public:
    static constexpr int numSlots = 6;
    static constexpr int oscPort = 9093;

    explicit StageModeComponent (VxPluginAudioProcessor& p);
    ~StageModeComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void stageModeStateChanged() override;

    // Refreshes the slot selectors from the preset folders and shows the overlay.
    void showStageMode();

    // The address an OSC controller should send to, picked from this machine's IPv4 interface
    // addresses in interface order: a private LAN address (192.168.x first, then 10.x or
    // 172.16-31.x), else the first that is not loopback; empty when no network is up.
    static juce::String chooseOscAddress (const juce::Array<juce::IPAddress>& addresses);
    // The caption under the command table for those addresses.
    static juce::String oscCaption (const juce::Array<juce::IPAddress>& addresses);

    // Where the caption's addresses come from; tests put their own list here.
    std::function<juce::Array<juce::IPAddress>()> interfaceAddresses;

    VxPluginAudioProcessor& processor;
    VxLookAndFeel lookAndFeel;
    StageModeSettingsComponent settingsTable;
    float cornerRadius = 10.0f;
    juce::TextButton closeButton, settingsButton, previousButton, nextButton;
    juce::Label sceneNameLabel;
    float slotCornerRadius = 50.0f;
    std::array<juce::Rectangle<float>, numSlots> slotCardBounds, slotStripBounds;
    std::array<juce::Colour, numSlots> slotCardColours, slotStripColours;
    std::array<juce::Label, numSlots> slotNameLabels;
    std::array<juce::ToggleButton, numSlots> slotButtons;
    std::array<juce::ComboBox, numSlots> slotSelectors;
    std::array<juce::PopupMenu, numSlots> factoryMenus, userMenus;
    juce::File factoryFolder, userFolder;
    juce::Array<juce::File> factoryPresets, userPresets;
    PresetFileList presetLists;

private:
    void setUpButton (juce::TextButton& button, int glyph, const char* componentId, const juce::String& tooltip);
    void setUpNameLabel (juce::Label& label, std::function<juce::Identifier()> key);
    void storeName (juce::Label& label, const juce::Identifier& key);
    void refillSelectors();
    juce::var currentSceneObject() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageModeComponent)
};
