/*
 * Shared set-up and layout helpers for the pedal panels. Each setUp function points a control at
 * the given look and feel and usually turns off its keyboard focus. It then tags the control with
 * a component id, or with a name, that the look and feel reads to choose how to draw it. Grid
 * turns one panel height into the row and knob sizes that placeTitleAndPower and the panels'
 * layouts read.
 */
#include "PanelParts.h"

#include "VxConstants.h"

#include <cstdint>

namespace panelparts
{
juce::String percentText (double value, bool rounded)
{
    // Example: 0.456 gives p = 45.6, which is "46 %" when rounded and "45 %" when truncated;
    // -0.456 truncates toward zero to "-45 %".
    const double p = value * 100.0;
    const auto percent = rounded ? juce::roundToInt (p) : (std::int32_t) p;
    return juce::String (percent) + " %";
}

void setUpPowerButton (juce::ToggleButton& button, juce::LookAndFeel& lookAndFeel, juce::Colour accent)
{
    button.setLookAndFeel (&lookAndFeel);
    button.setWantsKeyboardFocus (false);
    button.setColour (juce::ToggleButton::tickColourId, accent);
    // Alpha 0x80 of 0xff puts the disabled tick at about half the accent's opacity.
    button.setColour (juce::ToggleButton::tickDisabledColourId, accent.withAlpha ((juce::uint8) 0x80));
    // The look and feel draws the power glyph for this identifier.
    button.setComponentID ("pwr");
}

void setUpCoverButton (juce::TextButton& button, juce::LookAndFeel& lookAndFeel, juce::Component& owner)
{
    button.setLookAndFeel (&lookAndFeel);
    button.setComponentID ("txt");
    button.setWantsKeyboardFocus (false);
    button.setColour (juce::TextButton::textColourOnId, Palette::light.darker (0.05f));
    button.setColour (juce::TextButton::textColourOffId, Palette::light);
    owner.addAndMakeVisible (button);
}

void setUpKnob (juce::Slider& knob, juce::LookAndFeel& lookAndFeel, const juce::String& glyph,
                juce::Component* bubbleParent)
{
    knob.setLookAndFeel (&lookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The look and feel draws the name in the knob's centre.
    knob.setName (glyph);
    // The bubble shows while dragging and on hover, and a hover bubble goes away after 2000 ms;
    // with a null parent the popup display is left untouched.
    if (bubbleParent != nullptr)
        knob.setPopupDisplayEnabled (true, true, bubbleParent, 2000);
}

void setUpGlyphToggle (juce::ToggleButton& button, juce::LookAndFeel& lookAndFeel, juce::Button::Listener& panel,
                       const char* componentId, const juce::String& tooltip)
{
    button.setLookAndFeel (&lookAndFeel);
    button.setWantsKeyboardFocus (false);
    button.addListener (&panel);
    button.setComponentID (componentId);
    button.setTooltip (tooltip);
}

void setUpSpillOverToggle (juce::ToggleButton& button, juce::LookAndFeel& lookAndFeel, juce::Button::Listener& panel)
{
    // The glyph text is set before the shared set-up, and the tick colours after it, so these
    // colours are the ones the toggle keeps.
    button.setButtonText (iconGlyphs[Icon::spillOver]);
    setUpGlyphToggle (button, lookAndFeel, panel, "s_icn", "Spillover");
    button.setColour (juce::ToggleButton::tickColourId, Palette::light);
    button.setColour (juce::ToggleButton::tickDisabledColourId, Palette::dark);
}

// Each field uses only fields declared before it, so the declaration order in the struct matters.
// Example h = 100: t 25, c 20, y = 98 - 20 = 78, k 50, half 25, ky = (int) (28 * 0.98) = 27,
// captionFontHeight 14.
Grid::Grid (int h)
    : t ((int) (0.25f * (float) h)),
      c ((int) (0.2f * (float) h)),
      y ((int) (0.98f * (float) h - (float) c)),
      k ((int) (0.5f * (float) h)),
      half ((int) ((float) k * 0.5f)),
      ky ((int) ((float) (y - k) * 0.98f)),
      captionFontHeight ((float) (int) ((float) c * 0.7f))
{
}

void placeTitleAndPower (juce::Label& title, juce::Button& power, int w, const Grid& grid)
{
    title.setBounds (0, 0, w, grid.t);
    setFontHeight (title, (float) grid.t * 0.7f);
    // The power switch is a square of side t in the top-right corner, lying over the right end of
    // the full-width title.
    power.setBounds (w - grid.t, 0, grid.t, grid.t);
}

void setFontHeight (juce::Label& label, float height)
{
    const juce::Font font (height);
    // Label::setFont repaints, so skipping an equal font keeps repeated layout passes from
    // repainting.
    if (label.getFont() != font)
        label.setFont (font);
}
} // namespace panelparts
