#pragma once

#include "PopupLookAndFeel.h"
#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The cabinet panel of the Home page: chooses the impulse response the cabinet convolves from the IR
// folder and its sub-folders, steps through them, imports files and folders into the IR folder and
// deletes the current response or its folder.
class CabComponent : public juce::Component,
                     public juce::ComboBox::Listener
{
public:
    explicit CabComponent (VxPluginAudioProcessor& p);
    ~CabComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;

    void refreshIrMenu();
    int findCurrentIrIndex() const;
    void selectCurrentIr();
    void showPopupMenuCb();
    void importIRs();
    void deleteCurrentIr (bool folder);

    // Copies a chosen file or folder into the IR folder under a name no item there has yet. Only
    // regular files that pass the impulse-response probe are copied. Returns the note shown to the
    // player, empty when there is nothing to say.
    juce::String importItem (const juce::File& chosen);

    // The name an import of `chosen` takes inside `folder`: its own name, or numbered ("Cab_1",
    // "Cab_1_2") while an item of the same kind carries it or the destination exists.
    static juce::String importName (const juce::File& chosen, const juce::File& folder, bool isFolder);

    // Tests put the item a player would pick here; the import then opens no dialog.
    std::function<juce::File()> chooseImportItem;

    // Reachable so that tests can work the panel as a player does.
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;
    const juce::Colour accentColour;
    juce::Label titleLabel { "CAB IR", "CAB IR" };
    juce::ToggleButton powerButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    juce::File irFolder;
    juce::Array<juce::File> irFiles;
    juce::ComboBox irSelector;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::TextButton menuButton, previousButton, nextButton;
    std::array<juce::TextButton*, 3> buttons { &menuButton, &previousButton, &nextButton };
    juce::Font iconFont;
    juce::Rectangle<int> glyphArea;
    juce::String cabGlyph;
    PopupLookAndFeel popupLookAndFeel;
    juce::PopupMenu manageIrsMenu;
    // The last import's note and the window that shows it.
    juce::String importNotice;
    std::unique_ptr<juce::AlertWindow> importNoticeWindow;

private:
    void step (bool forward);
    void showImportNotice (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabComponent)
};
