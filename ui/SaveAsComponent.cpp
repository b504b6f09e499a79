/*
 * Runs the save-as cover. open clears the field and shows it. SAVE and Return both call accept,
 * which hands the name to onSave and then hides the cover or keeps the returned problem. That
 * problem is painted beside the buttons until the name is edited. The buttons and field draw with
 * this component's own look and feel, and the destructor detaches them from it again.
 */
#include "SaveAsComponent.h"

#include "PanelParts.h"
#include "VxConstants.h"

SaveAsComponent::SaveAsComponent()
    : nameFont (makeFont (vdsTypeface(), 14.0f))
{
    for (auto* b : buttons)
        panelparts::setUpCoverButton (*b, lookAndFeel, *this);
    acceptButton.onClick = [this] { accept(); };
    // BACK only hides the cover; nothing is saved and the typed text stays until the next open.
    backButton.onClick = [this] { setVisible (false); };

    nameField.setLookAndFeel (&lookAndFeel);
    nameField.setJustification (juce::Justification::centred);
    nameField.setPopupMenuEnabled (false);
    nameField.setColour (juce::TextEditor::textColourId, Palette::light);
    nameField.setColour (juce::CaretComponent::caretColourId, Palette::light);
    nameField.setTextToShowWhenEmpty ("Type preset name ...", Palette::light.withAlpha ((juce::uint8) 0xcc));
    nameField.setWantsKeyboardFocus (true);
    nameField.onReturnKey = [this] { accept(); };
    // Repaints only when a shown problem is being cleared, so ordinary typing does not repaint the
    // whole cover.
    nameField.onTextChange = [this] {
        if (problem.isNotEmpty())
        {
            problem.clear();
            repaint();
        }
    };
    addAndMakeVisible (nameField);
}

SaveAsComponent::~SaveAsComponent()
{
    // Detaches every control from lookAndFeel so none of them keeps a pointer to it while the
    // members are destroyed.
    for (auto* b : buttons)
        b->setLookAndFeel (nullptr);
    nameField.setLookAndFeel (nullptr);
}

void SaveAsComponent::open()
{
    nameField.clear(); // also forgets the undo history
    problem.clear();
    nameField.repaint();
    setVisible (true);
    toFront (false);
    repaint();
    // When the cover or a parent is not on screen, focus is not requested, since a hidden
    // component cannot take it.
    if (isShowing())
        nameField.grabKeyboardFocus();
}

void SaveAsComponent::accept()
{
    const auto name = nameField.getText();
    if (name.isEmpty())
        return;

    // With no onSave set, the name counts as saved and the cover closes.
    problem = onSave ? onSave (name) : juce::String();
    if (problem.isEmpty())
        setVisible (false);
    repaint();
}

void SaveAsComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::dark.withAlpha ((juce::uint8) 0xf7));
    const auto field = nameField.getBounds().toFloat();
    g.setColour (Palette::darkest);
    g.fillRoundedRectangle (field, 0.2f * field.getHeight());

    if (problem.isNotEmpty())
    {
        // Left of the buttons, where it does not hide the name that caused it.
        const int margin = acceptButton.getHeight() / 4;
        const auto area = juce::Rectangle<int> (margin, acceptButton.getY(), acceptButton.getX() - 2 * margin,
                                                acceptButton.getHeight());
        g.setColour (Palette::red);
        g.setFont (0.4f * (float) acceptButton.getHeight());
        g.drawFittedText (problem, area, juce::Justification::centredRight, 2);
    }
}

void SaveAsComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // Example w = 800, h = 100: bh 38, y 50, bw 120, g 8; SAVE at x 272, BACK at 408, and the
    // field spans 272 to 528 at y 6 with a 22.8 font.
    const int bh = (int) (0.38f * (float) h);
    const int y = (int) (0.5f * (float) h);
    const int bw = (int) (0.15f * (float) w);
    const int g = (int) (w * 0.01);
    const int half = (int) (0.5f * (float) w);
    acceptButton.setBounds (half - bw - g, y, bw, bh);
    backButton.setBounds (half + g, y, bw, bh);
    nameField.setBounds (acceptButton.getX(), (int) ((float) (y - bh) * 0.5f),
                         backButton.getRight() - acceptButton.getX(), bh);

    nameFont = nameFont.withHeight ((float) bh * 0.6f);
    // Passing true also makes the new font the one used for text typed afterwards.
    nameField.applyFontToAllText (nameFont, true);
}
