#pragma once

#include "VxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Covers the top bar with a field for the name of a new user preset, "SAVE" and "BACK".
class SaveAsComponent : public juce::Component
{
public:
    SaveAsComponent();
    ~SaveAsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Opens the cover with an empty field.
    void open();
    // Runs onSave for a non-empty name; closes the cover when it reports no problem, otherwise
    // keeps it open with the problem shown.
    void accept();

    // Saves under the typed name; returns an empty string on success, otherwise what went wrong.
    std::function<juce::String (const juce::String& name)> onSave;
    VxLookAndFeel lookAndFeel;
    juce::Font nameFont;
    juce::TextButton acceptButton { "SAVE" };
    juce::TextButton backButton { "BACK" };
    juce::TextEditor nameField;
    // The last refusal, shown below the field until the name is edited.
    juce::String problem;

private:
    std::array<juce::TextButton*, 2> buttons { &acceptButton, &backButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveAsComponent)
};
