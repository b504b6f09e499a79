/*
 * Draws the two outlined text-button styles, chosen by component ID ("txt" and "stxt"): a rounded
 * outline and text in the button's on or off text colour, with the text height a fixed fraction of
 * the button's height. Other buttons get no background and keep the current font.
 */
#include "StandaloneLookAndFeel.h"

namespace juce
{
namespace
{
bool isOutlinedButton (const Component& c)
{
    return c.getComponentID() == "txt" || c.getComponentID() == "stxt";
}

Colour textColourFor (Button& button, bool down)
{
    return button.findColour (down ? TextButton::textColourOnId : TextButton::textColourOffId);
}
} // namespace

float StandaloneLookAndFeel::textHeightFraction (const String& componentID)
{
    if (componentID == "txt")
        return 0.7f;
    if (componentID == "stxt")
        return 0.64f;
    // Zero means no scaling, so drawButtonText keeps the context's current font.
    return 0.0f;
}

void StandaloneLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool,
                                                  bool shouldDrawButtonAsDown)
{
    if (! isOutlinedButton (button))
        return;

    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // The stroke is 7.5% of the height and the outline is inset by it. A 26-pixel button gets a
    // 1.95 stroke and a 5.2 corner radius.
    const auto t = 0.075f * h;
    g.setColour (textColourFor (button, shouldDrawButtonAsDown));
    g.drawRoundedRectangle (t, t, jmax (0.0f, w - 2.0f * t), jmax (0.0f, h - 2.0f * t), 0.2f * h, t);
}

void StandaloneLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    auto font = g.getCurrentFont();
    if (const auto fraction = textHeightFraction (button.getComponentID()); fraction > 0.0f)
        font = font.withHeight (fraction * (float) button.getHeight());
    g.setFont (font);
    g.setColour (textColourFor (button, shouldDrawButtonAsDown));
    // One line with a minimum horizontal scale of 1, so text that does not fit is shortened rather
    // than squeezed.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), Justification::centred, 1, 1.0f);
}
} // namespace juce
