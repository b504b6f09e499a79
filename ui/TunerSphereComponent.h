#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The tuner's ring with the note name inside and the ball that slides by the cents deviation:
// green when within 3 cents, red otherwise; empty when there is no pitch.
class TunerSphereComponent : public juce::Component
{
public:
    TunerSphereComponent();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // An empty name means no pitch.
    void showNote (const juce::String& name, bool isSharp, float cents);

    juce::Label noteLabel, sharpLabel;
    juce::Rectangle<float> ringBounds;
    float ringThickness = 0.0f;
    juce::Colour ringColour;
    juce::Rectangle<float> ballBounds;
    juce::Colour ballColour;
    float pixelsPerCent = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerSphereComponent)
};
