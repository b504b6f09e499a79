#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plain style of the cabinet panel's pop-up menus: text rows without ticks or arrows, a thin
// frame in the menu's background colour.
class PopupLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PopupLookAndFeel() = default;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool separator, bool active,
                            bool highlighted, bool ticked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcut, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
};
