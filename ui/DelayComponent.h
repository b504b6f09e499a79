#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The delay panel of the Echo page: level, feedback, note division and tempo, the tempo also as a
// typed number, digital/analog and mono/stereo glyph switches, spill-over, and inside a plug-in host a
// tempo-sync switch whose once-a-second tick copies the host tempo.
class DelayComponent : public juce::Component,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public juce::Timer
{
public:
    explicit DelayComponent (VxPluginAudioProcessor& p);
    ~DelayComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider* slider) override;

    // The leading decimal integer of a typed text, read as C's atoi does but saturating instead of
    // overflowing; 0 when there are no digits.
    static int parseTempo (const juce::String& text);

    // Reachable so that tests can work the panel as a player does.
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;
    const juce::Colour accentColour;
    juce::Label titleLabel { "DELAY", "DELAY" };
    juce::Label levelLabel { "LEVEL", "LEVEL" };
    juce::Label feedbackLabel { "FEEDBACK", "FEEDBACK" };
    juce::Label divisionLabel { "divisionLabel", "" };
    juce::Label bpmLabel { "bpmLabel", "" };
    std::array<juce::Label*, 5> labels { &titleLabel, &levelLabel, &feedbackLabel, &divisionLabel, &bpmLabel };
    std::array<juce::String, 15> divisionNames { "1/16 T", "1/32 D", "1/16", "1/8 T", "1/16 D",
                                                 "1/8", "1/4 T", "1/8 D", "1/4", "1/2 T",
                                                 "1/4 D", "1/2", "1/1 T", "1/2 D", "1/1" };
    juce::ToggleButton powerButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    juce::Rectangle<float> separatorBar;
    juce::ToggleButton typeButton;
    juce::ToggleButton stereoButton;
    std::array<juce::ToggleButton*, 2> stateButtons { &typeButton, &stereoButton };
    std::array<juce::String, 4> stateGlyphs;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> typeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> stereoAttachment;
    juce::Slider levelKnob, feedbackKnob, divisionKnob, bpmKnob;
    std::array<juce::Slider*, 4> knobs { &levelKnob, &feedbackKnob, &divisionKnob, &bpmKnob };
    std::array<juce::String, 4> knobGlyphs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 4> knobAttachments;
    juce::ToggleButton syncButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    juce::ToggleButton spillOverButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spillOverAttachment;

private:
    void tempoTyped();
    void showTempo();
    void showDivision();

    // The sync switch and its tick exist only inside a plug-in host.
    const bool inPluginHost;
    // The open tempo field, the text it opened with, and whether the player changed that text.
    juce::Component::SafePointer<juce::TextEditor> tempoField;
    juce::String tempoTextWhenOpened;
    bool typedIntoTempo = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayComponent)
};
