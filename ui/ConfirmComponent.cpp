/*
 * Shows a cover with a message and buttons; ask and tell both go through open, which sets the
 * text, shows or hides the accept button, lays the buttons out again and raises the cover.
 */
#include "ConfirmComponent.h"

#include "PanelParts.h"
#include "VxConstants.h"

ConfirmComponent::ConfirmComponent()
{
    for (auto* b : buttons)
        panelparts::setUpCoverButton (*b, lookAndFeel, *this);

    acceptButton.onClick = [this] {
        // Hidden first: the confirmed action may open this cover again with a notice.
        setVisible (false);
        if (onConfirm)
            onConfirm();
    };
    backButton.onClick = [this] { setVisible (false); };
}

ConfirmComponent::~ConfirmComponent()
{
    // Buttons are detached from the look-and-feel before it, a member of this component, is
    // destroyed.
    for (auto* b : buttons)
        b->setLookAndFeel (nullptr);
}

void ConfirmComponent::ask (const juce::String& question) { open (question, true); }

void ConfirmComponent::tell (const juce::String& notice) { open (notice, false); }

void ConfirmComponent::open (const juce::String& text, bool offerAccept)
{
    message = text;
    acceptButton.setVisible (offerAccept);
    // The layout depends on the accept button's visibility, so it runs after that changes; calling
    // it directly also covers an unchanged size.
    resized();
    setVisible (true);
    toFront (false);
    repaint();
}

void ConfirmComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::dark.withAlpha ((juce::uint8) 0xf7));
    const int w = getWidth(), h = getHeight();
    g.setColour (Palette::light);
    g.setFont (0.28f * (float) h);
    g.drawFittedText (message, 0, 0, w, h / 2, juce::Justification::centred, 1);
}

void ConfirmComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int half = (int) (0.5f * (float) w);
    const int bw = (int) (0.15f * (float) w);
    const int g = (int) (w * 0.01);
    const int y = (int) (0.5f * (float) h);
    const int bh = (int) (0.38f * (float) h);
    // At width 400: half 200, bw 60, g 4, so accept spans 136 to 196 and back starts at 204;
    // alone, back starts at 170.
    acceptButton.setBounds (half - bw - g, y, bw, bh);
    // A notice has one button: it sits in the middle.
    if (acceptButton.isVisible())
        backButton.setBounds (half + g, y, bw, bh);
    else
        backButton.setBounds (half - bw / 2, y, bw, bh);
}
