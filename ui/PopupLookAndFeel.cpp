/*
 * Draws pop-up menu rows as plain left-aligned text and the frame as a one-pixel outline, both in
 * the PopupMenu colours set on this look and feel.
 */
#include "PopupLookAndFeel.h"

void PopupLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool active,
                                          bool highlighted, bool, bool, const juce::String& text,
                                          const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const int h = area.getHeight();
    // Only an active, highlighted row gets a filled background; separators, ticks, sub-menu
    // arrows, shortcuts and icons are never drawn.
    if (active && highlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (area);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (findColour (juce::PopupMenu::textColourId));
    }

    // Example: a row 25 high gets a 10-pixel inset and a 17.5 font, with the text fitted into one
    // line of width minus 10.
    const int inset = juce::jmin ((int) (0.4f * (float) h), area.getWidth());
    g.setFont (0.7f * (float) h);
    g.drawFittedText (text, area.getX() + inset, area.getY(), area.getWidth() - inset, h,
                      juce::Justification::centredLeft, 1);
}

void PopupLookAndFeel::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 1.0f);
}
