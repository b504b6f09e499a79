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

// A knob drawn by the look and feel with its glyph in the centre. With a bubble, the value text shows
// while the knob is dragged or hovered, inside `bubbleParent`.
void setUpKnob (juce::Slider& knob, juce::LookAndFeel& lookAndFeel, const juce::String& glyph,
                juce::Component* bubbleParent);

// Replaces the label's font only when the height differs, so layout passes cause no repaints.
void setFontHeight (juce::Label& label, float height);
} // namespace panelparts
