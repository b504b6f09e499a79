#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The drawing style of the whole program. Controls choose their shape through their component
// identifier; every component that needs the style owns its own instance.
class VxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VxLookAndFeel();

    juce::Font iconFont;
    juce::String powerGlyph;
};
