#pragma once

#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// The family of small effect panels (compressor, overdrive, chorus, phaser, reverb): a title, a power
// switch, one or three knobs with captions, and for chorus and phaser a routing stepper. The panel
// draws nothing itself; paint only brings its children's colours in line with the unit's switch.
class EffectPanelComponent : public juce::Component,
                             public juce::Button::Listener
{
public:
    struct Knob
    {
        const char* caption;
        const char* parameterId;
        int glyph;     // index into iconGlyphs
        bool rounded;  // rounded percent in the bubble instead of truncated
    };

    struct Description
    {
        juce::Colour accent;
        const char* title;
        const char* powerParameterId;
        std::vector<Knob> knobs;
        // Chorus and phaser: the three-way routing parameter; otherwise null.
        const char* modeParameterId = nullptr;
        // Reverb: the spill-over switch; otherwise null.
        const char* spillOverParameterId = nullptr;
        double knobInterval = 0.01;
        // The overdrive's third knob sits 5 % of half a knob left of its caption's centre.
        bool thirdKnobShifted = false;
    };

    EffectPanelComponent (VxPluginAudioProcessor& p, const Description& description);
    ~EffectPanelComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Reachable so that tests can work the panel as a player does.
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;
    const juce::Colour accentColour;
    juce::Label titleLabel;
    std::vector<std::unique_ptr<juce::Label>> captions;
    std::vector<juce::Label*> labels;
    juce::ToggleButton powerButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    juce::TextButton modeButton;
    std::array<juce::String, 3> modeNames { "Mono-Pre", "Mono-Post", "Stereo-Post" };
    std::array<juce::String, 3> modeGlyphs;
    // Left to right; chorus and phaser end with the routing knob, which is never given bounds.
    std::vector<std::unique_ptr<juce::Slider>> knobs;
    juce::Slider* modeKnob = nullptr;
    std::vector<juce::String> knobGlyphs;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> knobAttachments;
    juce::ToggleButton spillOverButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spillOverAttachment;

    // The routing position shown for a raw parameter value, always inside the tables.
    static int modeIndex (float rawValue);

private:
    void stepMode();
    void showMode (int index);

    const bool hasMode;
    const bool thirdKnobShifted;
    const std::atomic<float>* onValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPanelComponent)
};
