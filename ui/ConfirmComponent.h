#pragma once

#include "VxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Covers the top bar with a question and two buttons: "DELETE" runs onConfirm, "BACK" only closes.
// The same cover tells the player about a failure; then only "BACK" is offered.
class ConfirmComponent : public juce::Component
{
public:
    ConfirmComponent();
    ~ConfirmComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows the question with both buttons.
    void ask (const juce::String& question);
    // Shows a notice with only the back button.
    void tell (const juce::String& notice);

    std::function<void()> onConfirm;
    VxLookAndFeel lookAndFeel;
    juce::TextButton acceptButton { "DELETE" };
    juce::TextButton backButton { "BACK" };
    juce::String message;

private:
    void open (const juce::String& text, bool offerAccept);

    std::array<juce::TextButton*, 2> buttons { &acceptButton, &backButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmComponent)
};
