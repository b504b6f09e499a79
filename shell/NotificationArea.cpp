/*
 * Lays out and paints the notification strip: a label centred across the whole strip and the
 * button at its right. setMessage swaps the text and the button caption together, so the caption
 * always matches the action the listener takes for that message.
 */
#include "NotificationArea.h"

#include "VxConstants.h"

NotificationArea::NotificationArea (juce::Button::Listener& buttonListener)
{
    setOpaque (true);

    notification.setName ("notification");
    notification.setColour (juce::Label::textColourId, Palette::light);
    notification.setJustificationType (juce::Justification::centred);

    // The "stxt" ID gets the outlined style and a text height of 0.64 of the button in the
    // standalone look-and-feel.
    unmuteButton.setComponentID ("stxt");
    unmuteButton.setLookAndFeel (&standaloneLookAndFeel);
    unmuteButton.setColour (juce::TextButton::textColourOffId, Palette::light);
    unmuteButton.setColour (juce::TextButton::textColourOnId, Palette::light.darker (0.05f));
    unmuteButton.setWantsKeyboardFocus (false);
    unmuteButton.addListener (&buttonListener);

    setMessage (Message::inputMuted);

    addAndMakeVisible (notification);
    addAndMakeVisible (unmuteButton);
}

NotificationArea::~NotificationArea()
{
    // The look-and-feel member is declared after the button and so destroyed before it, which is
    // why the button is detached here.
    unmuteButton.setLookAndFeel (nullptr);
}

void NotificationArea::setMessage (Message m)
{
    message = m;
    if (m == Message::inputMuted)
    {
        notification.setText ("AUDIO INPUT IS MUTED TO AVOID FEEDBACK LOOP !!", juce::dontSendNotification);
        unmuteButton.setButtonText ("UNMUTE INPUT");
    }
    else
    {
        notification.setText ("NO AUDIO DEVICE COULD BE OPENED", juce::dontSendNotification);
        unmuteButton.setButtonText ("SETTINGS");
    }
}

juce::Colour NotificationArea::backgroundColour()
{
    return Palette::red.darker (0.3f);
}

void NotificationArea::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour());
}

void NotificationArea::resized()
{
    const auto w = getWidth(), h = getHeight();
    notification.setBounds (0, 0, w, h);
    notification.setFont (juce::Font (0.8f * (float) h, juce::Font::plain));

    // Example: a strip 500 by 32 gives an inner area of 494 by 26, so the button is 120 by 26 at x
    // 377, y 3. A strip narrower than 126 pixels shrinks the button to the inner width.
    constexpr int margin = 3, buttonWidth = 120;
    const auto innerWidth = juce::jmax (0, w - 2 * margin), innerHeight = juce::jmax (0, h - 2 * margin);
    const auto b = juce::jmin (buttonWidth, innerWidth);
    unmuteButton.setBounds (margin + innerWidth - b, margin, b, innerHeight);
}
