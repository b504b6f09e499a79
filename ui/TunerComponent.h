#pragma once

#include "TunerSphereComponent.h"
#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The tuner page: the detected note in its ring with the ball showing the deviation, the signed
// cents, the reference pitch of A with buttons to lower and raise it, and the mute switch. It reads
// the tuner's pitch every 41 ms, and only while it is shown.
class TunerComponent : public juce::Component,
                       private juce::Timer,
                       private juce::Button::Listener
{
public:
    explicit TunerComponent (VxPluginAudioProcessor& p);
    ~TunerComponent() override;

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Reads the detected pitch and shows it.
    void updatePitchDisplay();
    // The note index 0..11 (0 = A) and the deviation in cents of a pitch against the reference
    // of A; false when the value is no pitch.
    static bool analysePitch (double frequency, double reference, int& noteIndex, double& cents);
    // "+3.2", "-0.4", "+0.0".
    static juce::String centsText (double cents);

    bool isTimerRunning() const noexcept { return juce::Timer::isTimerRunning(); }

    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;
    const juce::Colour accentColour;
    juce::Label titleLabel, centsLabel, minusLabel, plusLabel, referenceLabel;
    juce::ToggleButton muteButton;
    juce::TextButton lowerPitchButton, higherPitchButton;
    juce::Slider pitchSlider;
    TunerSphereComponent sphere;
    const std::array<juce::String, 12> noteNames { "A", "A", "B", "C", "C", "D", "D", "E", "F", "F", "G", "G" };
    const std::array<bool, 12> noteIsSharp { false, true, false, false, true, false, true, false, false, true, false, true };
    juce::Rectangle<float> scaleBar, centreDisc;

private:
    void timerCallback() override;
    void buttonClicked (juce::Button* b) override;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> pitchAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerComponent)
};
