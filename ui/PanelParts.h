#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Pieces every pedal panel builds the same way: the power switch, the rotary knobs with their value
// bubbles, the percent text of a knob and the switch test on a raw parameter value.
namespace panelparts
{
// The value as a whole percent: truncated toward zero, or rounded to the nearest integer.
juce::String percentText (double value, bool rounded);

// A switch is on when its raw value is not zero; +0 and -0 are both off.
inline bool isOn (const std::atomic<float>* raw) { return raw != nullptr && raw->load() != 0.0f; }

void setUpPowerButton (juce::ToggleButton& button, juce::LookAndFeel& lookAndFeel, juce::Colour accent);

// A text button of the top bar's covers (save-as, confirm), shown inside `owner`.
void setUpCoverButton (juce::TextButton& button, juce::LookAndFeel& lookAndFeel, juce::Component& owner);

// A knob drawn by the look and feel with its glyph in the centre. With a bubble, the value text shows
// while the knob is dragged or hovered, inside `bubbleParent`.
void setUpKnob (juce::Slider& knob, juce::LookAndFeel& lookAndFeel, const juce::String& glyph,
                juce::Component* bubbleParent);

// A toggle that shows a glyph (its button text), drawn by the look and feel in the form the
// identifier names ("s_icn", "b_icn"); the panel listens to it so that a click repaints the panel.
void setUpGlyphToggle (juce::ToggleButton& button, juce::LookAndFeel& lookAndFeel, juce::Button::Listener& panel,
                       const char* componentId, const juce::String& tooltip);

// The spill-over toggle of the delay and reverb panels, light when on and dark when off.
void setUpSpillOverToggle (juce::ToggleButton& button, juce::LookAndFeel& lookAndFeel, juce::Button::Listener& panel);

// The rows every pedal panel shares, from its height: the title row of height t, the caption row
// of height c at y, and knobs of side k (half of it `half`) at ky. Products are taken in single
// precision and truncated.
struct Grid
{
    explicit Grid (int h);
    int t, c, y, k, half, ky;
    float captionFontHeight;
};

// The title across the top row and the power switch at its right end.
void placeTitleAndPower (juce::Label& title, juce::Button& power, int w, const Grid& grid);

// Replaces the label's font only when the height differs, so layout passes cause no repaints.
void setFontHeight (juce::Label& label, float height);
} // namespace panelparts
