#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The dynamic-control overlay, shown over the top bar and the amplifier panel: the master switch,
// the detector's balance and smoothing, and for each of the ten targets whether it follows the
// playing style and its rhythm and lead values. The rows scroll when they do not fit.
class DynControlComponent : public juce::Component
{
public:
    static constexpr int numRows = 10;

    explicit DynControlComponent (VxPluginAudioProcessor& p);
    ~DynControlComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The value texts the sliders show; kept here so every slider of a kind speaks alike.
    static juce::String levelText (double value, bool inDecibels);
    static juce::String balanceText (double value);
    static juce::String smoothingText (double value);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    VxPluginAudioProcessor& processor;
    VxLookAndFeel lookAndFeel;
    float cornerSize = 10.0f;
    std::array<juce::Label, 5> captionLabels;
    juce::TextButton closeButton;
    juce::Viewport rowViewport;
    juce::Component rowContent;
    std::array<juce::Label, numRows> rowLabels;
    std::array<juce::Slider, numRows> rhythmSliders;
    std::array<juce::Slider, numRows> leadSliders;
    std::array<juce::ToggleButton, numRows> rowButtons;
    std::array<std::unique_ptr<SliderAttachment>, numRows> rhythmAttachments, leadAttachments;
    std::array<std::unique_ptr<ButtonAttachment>, numRows> rowButtonAttachments;
    juce::ToggleButton masterButton;
    std::unique_ptr<ButtonAttachment> masterAttachment;
    juce::Slider balanceSlider;
    std::unique_ptr<SliderAttachment> balanceAttachment;
    juce::Slider smoothSlider;
    std::unique_ptr<SliderAttachment> smoothAttachment;

private:
    void setUpSlider (juce::Slider& slider, const juce::String& parameterId, double step,
                      juce::Slider::SliderStyle style, const char* componentId);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynControlComponent)
};
