/*
 * Lays out a title strip with a close button over a slot for one content component.
 * showDeviceSettings builds the content through the static factory and passes it to setContent,
 * which swaps it in and shows the overlay, while closeOverlay hides the overlay and deletes the
 * content. resized keeps contentArea so that content installed later gets the current slot.
 */
#include "IOSettingsComponent.h"

#include "VxConstants.h"

IOSettingsComponent::IOSettingsComponent()
{
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, Palette::light);
    addAndMakeVisible (titleLabel);

    closeButton.setButtonText (iconGlyphs[Icon::remove]);
    closeButton.setComponentID ("icn");
    closeButton.setLookAndFeel (&lookAndFeel);
    closeButton.setColour (juce::TextButton::textColourOffId, Palette::light);
    closeButton.setColour (juce::TextButton::textColourOnId, Palette::light.darker (0.05f));
    closeButton.setWantsKeyboardFocus (false);
    closeButton.setTooltip ("Close");
    closeButton.onClick = [this] { closeOverlay(); };
    addAndMakeVisible (closeButton);
}

IOSettingsComponent::~IOSettingsComponent()
{
    setLookAndFeel (nullptr);
    closeButton.setLookAndFeel (nullptr);
}

void IOSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void IOSettingsComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The strip is 14 % of the height: at h = 500 it is 70, the title font 49 and the close button
    // 35 square at an inset of 17.
    const int strip = (int) (0.14 * h);

    titleLabel.setBounds (0, 0, w, strip);
    const juce::Font font ((float) (0.7 * strip), juce::Font::plain);
    if (titleLabel.getFont() != font)
        titleLabel.setFont (font);

    // Kept so setContent can place new content before the next resized.
    contentArea = juce::Rectangle<int> (0, strip, w, h - strip).toFloat();
    if (content != nullptr)
        content->setBounds (0, strip, w, h - strip);

    const int side = (int) (0.5 * strip), inset = (int) (0.25 * strip);
    closeButton.setBounds (inset, inset, side, side);
}

void IOSettingsComponent::showDeviceSettings()
{
    // Returns without any change outside the standalone app or when no factory is installed; a
    // factory returning null likewise leaves the overlay as it is.
    if (! juce::JUCEApplicationBase::isStandaloneApp() || ! deviceSettingsFactory)
        return;

    if (auto selector = deviceSettingsFactory())
        setContent (std::move (selector));
}

void IOSettingsComponent::setContent (std::unique_ptr<juce::Component> newContent)
{
    if (content != nullptr)
        removeChildComponent (content.get());
    content = std::move (newContent);
    addAndMakeVisible (content.get());
    content->setBounds (contentArea.toNearestInt());
    setVisible (true);
    // The parent is repainted so the overlay shows over what lies beneath it.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void IOSettingsComponent::closeOverlay()
{
    if (content != nullptr)
        removeChildComponent (content.get());
    // The parent is repainted before hiding so the uncovered area is redrawn.
    if (auto* parent = getParentComponent())
        parent->repaint();
    setVisible (false);
    // Deleting the selector detaches it from the device manager; the device settings stay.
    content = nullptr;
}
