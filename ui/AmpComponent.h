#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The amplifier panel: both channels mirrored about the centre line (channel 1 left, channel 2
// right), each with a gain and a volume knob and three tone sliders, plus the power switch at the
// top centre and the channel switch in the middle. The panel draws nothing itself: its paint only
// brings the children's colours in line with the power switch and the selected channel.
class AmpComponent : public juce::Component,
                     public juce::Button::Listener
{
public:
    explicit AmpComponent (VxPluginAudioProcessor& p);
    ~AmpComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;

    static constexpr int numLabels = 12;
    static constexpr int numSliders = 10;
    static constexpr int numKnobs = 4;

    // Public so that tests and the screenshot tool can find the controls by role.
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;
    juce::Font captionFont;
    juce::Colour channel2Colour;
    juce::Colour channel1Colour;

    juce::Label ch1Label, gain1Label, volume1Label, treble1Label, middle1Label, bass1Label;
    juce::Label ch2Label, gain2Label, volume2Label, treble2Label, middle2Label, bass2Label;
    // 0..5 channel 1, 6..11 channel 2, each side in the order above.
    std::array<juce::Label*, numLabels> labels;

    juce::ToggleButton powerButton;
    juce::ToggleButton channelButton;
    std::array<juce::String, 2> channelGlyphs;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> channelAttachment;

    juce::Slider gain1Slider, volume1Slider, treble1Slider, middle1Slider, bass1Slider;
    juce::Slider gain2Slider, volume2Slider, treble2Slider, middle2Slider, bass2Slider;
    // The four knobs first (gain 1, volume 1, gain 2, volume 2), then the tone sliders of channel 1
    // and of channel 2 (treble, middle, bass).
    std::array<juce::Slider*, numSliders> sliders;
    std::array<juce::String, numKnobs> knobGlyphs;
    std::array<int, numSliders> sliderStyles;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numSliders> sliderAttachments;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpComponent)
};
