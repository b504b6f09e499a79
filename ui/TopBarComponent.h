#pragma once

#include "ConfirmComponent.h"
#include "PresetFileList.h"
#include "SaveAsComponent.h"
#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The strip across the top: product caption, preset selector with its buttons, and the buttons that
// open the user guide and the dynamic-control, stage-mode and audio-settings overlays.
//
// Selector item ids: 1 is "Default", then the Factory files, then the User files (PresetFileList).
// While the sound differs from its preset the selector shows "*" + name and has no item selected.
class TopBarComponent : public juce::Component,
                        public juce::ComboBox::Listener,
                        public VxPluginAudioProcessor::StageModeListener
{
public:
    explicit TopBarComponent (VxPluginAudioProcessor& p);
    ~TopBarComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void stageModeStateChanged() override;

    // Filled by the editor; the bar's buttons run them.
    std::function<void()> onShowDynControl;
    std::function<void()> onShowStageMode;
    std::function<void()> onShowAudioSettings;

    // Starts a program with these arguments (no shell); true when it started. The user guide is
    // opened through it; tests put their own here so that no real opener runs.
    std::function<bool (const juce::StringArray& command)> launchProcess;

    // Re-reads both preset folders and refills the selector without loading anything.
    void refreshPresetList();
    // Puts the modified mark in front of the shown name.
    void syncPresetName();
    // The item of the processor's active preset; 0 when no item shows it.
    int findCurrentPresetItemId() const;
    // Opens the file dialog that imports presets.
    void searchPresetsBtnCb();

    // The button actions, callable on their own.
    void selectNext();
    void selectPrevious();
    void saveActivePreset();
    void openSaveAs();
    void askDelete();
    void openUserGuide();

    // Saves the sound as a new user preset; empty on success, otherwise why not.
    juce::String saveAsUserPreset (const juce::String& name);
    // Deletes the preset whose deletion was confirmed.
    void deleteConfirmedPreset();
    // Copies presets from elsewhere into the User folder (loads presets that already are in the
    // library); returns the names of the files that were refused.
    juce::StringArray importPresetFiles (const juce::Array<juce::File>& chosen);

    // Why a typed name cannot name a preset file in the User folder; empty when it can.
    static juce::String checkPresetName (const juce::String& name);
    // Where the user guide is put for the browser.
    juce::File userGuideFile() const;

    VxPluginAudioProcessor& processor;
    juce::Label productCaption;
    juce::Font captionFont;
    VxLookAndFeel lookAndFeel;
    const juce::String modifiedMarker { "*" };
    int lastPresetItemId = 1;
    juce::ComboBox presetSelector;
    juce::PopupMenu factoryMenu, userMenu;
    PresetFileList presetList;
    const juce::File& factoryFolder = presetList.factoryFolder;
    const juce::File& userFolder = presetList.userFolder;
    const juce::Array<juce::File>& factoryFiles = presetList.factoryFiles;
    const juce::Array<juce::File>& userFiles = presetList.userFiles;
    std::unique_ptr<juce::FileChooser> presetChooser;
    juce::TextButton saveAsButton, saveButton, previousButton, nextButton, deleteButton, searchButton, exportButton,
        userGuideButton, dynControlButton;
    juce::TextButton stageModeButton { "STAGE MODE" };
    std::array<juce::TextButton*, 10> iconButtons { &saveAsButton, &saveButton, &previousButton, &nextButton,
                                                    &deleteButton, &searchButton, &exportButton, &userGuideButton,
                                                    &dynControlButton, &stageModeButton };
    const std::array<juce::String, 9> tooltips { "Save as", "Save", "Previous", "Next", "Delete", "Search", "Export",
                                                 "User Manual", "Dynamic Control" };
    juce::TextButton audioSettingsButton;
    ConfirmComponent confirmOverlay;
    SaveAsComponent saveAsOverlay;
    juce::URL userGuideLink;

private:
    juce::File activePreset() const;
    juce::File selectedPresetFile() const;
    void showCurrentPreset();
    void styleButton (juce::TextButton& button, const char* componentId);

    // The file a confirmed delete removes: the one the question named.
    juce::File fileToDelete;
    std::unique_ptr<juce::ChildProcess> openerProcess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarComponent)
};
