#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plain style of the cabinet panel's pop-up menus.
class PopupLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PopupLookAndFeel() = default;
};
