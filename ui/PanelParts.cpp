#include "PanelParts.h"

#include <cstdint>

namespace panelparts
{
juce::String percentText (double value, bool rounded)
{
    const double p = value * 100.0;
    const auto percent = rounded ? juce::roundToInt (p) : (std::int32_t) p;
    return juce::String (percent) + " %";
}

void setUpPowerButton (juce::ToggleButton& button, juce::LookAndFeel& lookAndFeel, juce::Colour accent)
{
    button.setLookAndFeel (&lookAndFeel);
    button.setWantsKeyboardFocus (false);
    button.setColour (juce::ToggleButton::tickColourId, accent);
    button.setColour (juce::ToggleButton::tickDisabledColourId, accent.withAlpha ((juce::uint8) 0x80));
    // The look and feel draws the power glyph for this identifier.
    button.setComponentID ("pwr");
}

void setUpKnob (juce::Slider& knob, juce::LookAndFeel& lookAndFeel, const juce::String& glyph,
                juce::Component* bubbleParent)
{
    knob.setLookAndFeel (&lookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The look and feel draws the name in the knob's centre.
    knob.setName (glyph);
    if (bubbleParent != nullptr)
        knob.setPopupDisplayEnabled (true, true, bubbleParent, 2000);
}

void setFontHeight (juce::Label& label, float height)
{
    const juce::Font font (height);
    if (label.getFont() != font)
        label.setFont (font);
}
} // namespace panelparts
