#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/*  The notification bar's own small look: buttons with the component ID "txt" or "stxt" draw as a
    rounded outline with their text in the text colour of their state; buttons with any other ID
    draw no background and keep the current font. */
class StandaloneLookAndFeel : public LookAndFeel_V4
{
public:
    void drawButtonBackground (Graphics&, Button&, const Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (Graphics&, TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    /** Text height as a fraction of the button height for an ID, 0 when the font stays as it is. */
    static float textHeightFraction (const String& componentID);
};
} // namespace juce
