#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The stage-mode command table: the twenty actions with their OSC addresses and MIDI bindings, a
// LEARN cell per row that arms MIDI learn, and a caption with the address and port an OSC
// controller must send to. Lies over the stage-mode overlay while shown.
class StageModeSettingsComponent : public juce::Component,
                                   public juce::TableListBoxModel
{
public:
    enum Column
    {
        nameColumn = 1,
        oscColumn = 2,
        midiColumn = 3,
        learnColumn = 4
    };

    explicit StageModeSettingsComponent (VxPluginAudioProcessor& p);
    ~StageModeSettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    void cellClicked (int row, int column, const juce::MouseEvent& event) override;

    // The text of a cell as paintCell draws it.
    juce::String cellText (int row, int column) const;

    VxPluginAudioProcessor& processor;
    VxLookAndFeel lookAndFeel;
    float cornerRadius = 10.0f;
    juce::Label oscAddressLabel;
    juce::TextButton closeButton;
    juce::TableListBox commandTable;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageModeSettingsComponent)
};
