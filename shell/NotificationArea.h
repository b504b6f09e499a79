#pragma once

#include "StandaloneLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/*  The strip above the editor while the audio input is muted: the reason in upper case on the
    palette's red-brown, and one button that lets the input through. When no audio device is open at
    all the same strip says so, and its button opens the device settings instead. */
class NotificationArea : public juce::Component
{
public:
    static constexpr int height = 32;

    enum class Message
    {
        inputMuted,
        noAudioDevice
    };

    explicit NotificationArea (juce::Button::Listener& buttonListener);
    ~NotificationArea() override;

    void setMessage (Message);
    Message getMessage() const noexcept { return message; }

    juce::TextButton& getButton() noexcept { return unmuteButton; }
    const juce::Label& getLabel() const noexcept { return notification; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static juce::Colour backgroundColour();

private:
    juce::Label notification;
    juce::TextButton unmuteButton;
    juce::StandaloneLookAndFeel standaloneLookAndFeel;
    Message message = Message::inputMuted;

    JUCE_DECLARE_NON_COPYABLE (NotificationArea)
};
