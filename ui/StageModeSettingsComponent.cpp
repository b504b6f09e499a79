/*
 * Builds the panel that lies over the stage-mode overlay: a four-column table with one row per
 * mapped action, a close button and a caption label under the table. Each cell's text is read from
 * the processor every time it is painted, so names, OSC addresses, MIDI bindings and the learn
 * state follow the processor without being copied here. Clicking a LEARN cell writes its row into
 * the processor's learn index. resized derives every bound, column width, row height and font from
 * the panel's own size.
 */
#include "StageModeSettingsComponent.h"

#include "VxConstants.h"

// The table gets this component as its model, so getNumRows, paintCell and cellClicked below feed
// it.
StageModeSettingsComponent::StageModeSettingsComponent (VxPluginAudioProcessor& p)
    : processor (p), commandTable ({}, this)
{
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, Palette::light);
    lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, Palette::transparent);
    lookAndFeel.setColour (juce::ScrollBar::trackColourId, Palette::transparent);
    // Transparent backgrounds let the dark rounded plate drawn in paint show through the table.
    lookAndFeel.setColour (juce::ListBox::backgroundColourId, Palette::transparent);

    oscAddressLabel.setJustificationType (juce::Justification::centred);
    oscAddressLabel.setColour (juce::Label::textColourId, Palette::light);
    oscAddressLabel.setEditable (false, false, false);
    addAndMakeVisible (oscAddressLabel);

    closeButton.setButtonText (iconGlyphs[Icon::remove]);
    closeButton.setTooltip ("Close");
    closeButton.setComponentID ("icn");
    closeButton.setWantsKeyboardFocus (false);
    closeButton.setLookAndFeel (&lookAndFeel);
    closeButton.setColour (juce::TextButton::textColourOffId, Palette::light);
    closeButton.setColour (juce::TextButton::textColourOnId, Palette::light.darker (0.05f));
    closeButton.onClick = [this]
    {
        if (auto* parent = getParentComponent())
            parent->repaint();
        setVisible (false);
    };
    addAndMakeVisible (closeButton);

    commandTable.setLookAndFeel (&lookAndFeel);
    auto& header = commandTable.getHeader();
    const int columnFlags = juce::TableHeaderComponent::visible;
    header.addColumn ("Command Name", nameColumn, 100, 0, -1, columnFlags);
    header.addColumn ("OSC", oscColumn, 100, 0, -1, columnFlags);
    header.addColumn ("MIDI MSG", midiColumn, 100, 0, -1, columnFlags);
    header.addColumn ({}, learnColumn, 100, 0, -1, columnFlags);
    header.setColour (juce::TableHeaderComponent::textColourId, Palette::light);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, Palette::transparent);
    header.setColour (juce::TableHeaderComponent::outlineColourId, Palette::light);
    header.setColour (juce::TableHeaderComponent::highlightColourId, Palette::transparent);
    commandTable.setColour (juce::ListBox::backgroundColourId, Palette::transparent);
    addAndMakeVisible (commandTable);
}

// A learn stays armed when the table closes or the editor goes: the player arms it and walks to
// the pedal, and only the next MIDI message ends it.
StageModeSettingsComponent::~StageModeSettingsComponent()
{
    // Clears each child's pointer to the member look-and-feel before this component's members are
    // destroyed.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

int StageModeSettingsComponent::getNumRows() { return MidiMappingTable::numActions; }

void StageModeSettingsComponent::paintRowBackground (juce::Graphics& g, int, int, int, bool)
{
    g.fillAll (Palette::transparent);
}

juce::String StageModeSettingsComponent::cellText (int row, int column) const
{
    // A row outside the action range gets empty text in every column.
    if (row < 0 || row >= MidiMappingTable::numActions)
        return {};

    switch (column)
    {
        case nameColumn: return processor.actionNames[row];
        case oscColumn: return processor.oscAddressTexts[row];
        case midiColumn: return processor.formatMappingText (processor.midiMappings, row, false);
        // Only the row whose index the processor holds as armed reads LEARNING; every other row
        // reads LEARN.
        case learnColumn: return processor.midiLearnIndex == row ? "LEARNING" : "LEARN";
        default: return {};
    }
}

void StageModeSettingsComponent::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    g.setFont ((float) height * 0.7f);
    g.setColour (Palette::light);

    float offset = 0.0f;
    auto justification = juce::Justification::centred;
    if (column == oscColumn || column == midiColumn)
    {
        // The OSC and MIDI texts are drawn left-aligned and shifted right; in a 200 px wide cell
        // the OSC text starts 30 px in and the MIDI text 76 px in.
        offset = (column == oscColumn ? 0.15f : 0.38f) * (float) width;
        justification = juce::Justification::centredLeft;
    }
    g.drawFittedText (cellText (row, column), (int) offset, 0, width, height, justification, 1);
}

void StageModeSettingsComponent::cellClicked (int row, int column, const juce::MouseEvent&)
{
    // Clicks outside the learn column do nothing; since the processor holds one learn index,
    // arming a row replaces any row armed before.
    if (column != learnColumn || row < 0 || row >= MidiMappingTable::numActions)
        return;
    processor.midiLearnIndex = row;
    // Repaints so the armed cell shows LEARNING at once.
    commandTable.repaint();
}

void StageModeSettingsComponent::paint (juce::Graphics& g)
{
    g.setColour (Palette::background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);
    g.setColour (Palette::dark);
    // The darker plate sits exactly under the table's bounds.
    g.fillRoundedRectangle (commandTable.getBounds().toFloat(), cornerRadius);
}

void StageModeSettingsComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    // For W = 1000: corner radius 11.81, f = 30, m = 15, so the close button is 30 by 30 at (15,
    // 15).
    cornerRadius = 0.01181f * (float) W;
    const int f = (int) (0.03f * (float) W);
    const int m = (int) (0.5f * (float) f);
    closeButton.setBounds (m, m, f, f);

    const int g = (int) (0.8f * (float) W);
    const int th = (int) (0.8f * (float) H);
    // For W = 1000 and H = 600: table 800 wide and 480 high, at x = 100 and y = 49 (1.1 times the
    // button's bottom of 45).
    commandTable.setBounds ((int) (0.5f * (float) (W - g)), (int) (1.1f * (float) closeButton.getBottom()), g, th);

    auto& header = commandTable.getHeader();
    header.setColumnWidth (nameColumn, (int) (0.38f * (float) g));
    header.setColumnWidth (oscColumn, (int) (0.28f * (float) g));
    header.setColumnWidth (midiColumn, (int) (0.2f * (float) g));
    // The learn column takes what the other three leave, less 10 px: for g = 800 that is 800 − 304
    // − 224 − 160 − 10 = 102; jmax keeps it from going negative.
    header.setColumnWidth (learnColumn, juce::jmax (0, g - (int) (0.38f * (float) g) - (int) (0.28f * (float) g)
                                                        - (int) (0.2f * (float) g) - 10));
    commandTable.setHeaderHeight ((int) (0.12f * (float) th));
    // With th = 480 the rows are 38 px high under a 57 px header; jmax keeps rows at least 1 px on
    // a tiny panel.
    commandTable.setRowHeight (juce::jmax (1, (int) (0.08f * (float) th)));

    const int bottom = commandTable.getBottom();
    // The caption fills the strip below the table; with the table's bottom at 529 and H = 600 it
    // is 71 px high with a 35.5 px font.
    oscAddressLabel.setBounds (0, bottom, W, H - bottom);
    oscAddressLabel.setFont (juce::Font ((float) (H - bottom) * 0.5f));
}
