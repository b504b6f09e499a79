#pragma once

#include "MeterComponent.h"
#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The strip along the bottom: input meters, noise gate and input gain on the left; output meters,
// low and high cut and output gain on the right; the maker caption (a control-click on it saves a
// picture of the editor) and the version in the middle.
class BottomBarComponent : public juce::Component,
                           private juce::Timer,
                           private juce::Button::Listener
{
public:
    explicit BottomBarComponent (VxPluginAudioProcessor& p);
    ~BottomBarComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Saves a picture of the whole editor (2.5 times its size, rounded corners left transparent)
    // as a new PNG file on the desktop, in Pictures when there is no desktop folder, else in the
    // home folder. Returns the file, or no file when nothing could be written.
    juce::File saveScreenshot();
    // Where screenshots go, in the order they are tried.
    static juce::Array<juce::File> screenshotFolders();

    // A button that tells its click's modifier keys, as they were when the click happened.
    class ClickButton : public juce::TextButton
    {
    public:
        std::function<void (const juce::ModifierKeys&)> onClickWithModifiers;

    private:
        using juce::TextButton::clicked;
        void clicked (const juce::ModifierKeys& modifiers) override
        {
            if (onClickWithModifiers)
                onClickWithModifiers (modifiers);
        }
    };

    VxPluginAudioProcessor& processor;
    juce::Font captionFont;
    VxLookAndFeel lookAndFeel;
    juce::Label makerCaption, inputCaption, outputCaption, versionCaption;
    juce::ToggleButton gateButton, lowCutButton, highCutButton;
    std::array<MeterComponent, 4> meters;
    juce::Slider gateSlider, lowCutSlider, highCutSlider, inputGainKnob, outputGainKnob;
    ClickButton screenshotButton;

private:
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::array<std::unique_ptr<ButtonAttachment>, 3> switchAttachments;
    std::array<std::unique_ptr<SliderAttachment>, 5> sliderAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBarComponent)
};
