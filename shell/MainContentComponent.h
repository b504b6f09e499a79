#pragma once

#include "NotificationArea.h"
#include "VxStandaloneHolder.h"

/*  The application window's content: the processor's editor, with the notification bar above it
    while the audio input is muted (or no audio device is open). The content takes the editor's size
    plus the bar, so the window grows or shrinks by the bar's height when the bar comes or goes and the
    editor keeps its size. */
class MainContentComponent : public juce::Component,
                             private juce::Value::Listener,
                             private juce::Button::Listener,
                             private juce::ComponentListener,
                             private juce::ChangeListener
{
public:
    MainContentComponent (juce::ResizableWindow& owner, juce::StandalonePluginHolder& holder);
    ~MainContentComponent() override;

    void resized() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    juce::ComponentBoundsConstrainer* getEditorConstrainer() const;

    /** What the window adds around the editor: its frame and, at the top, the bar while it shows. */
    juce::BorderSize<int> computeBorder() const;

    bool isNotificationShown() const noexcept { return shouldShowNotification; }
    NotificationArea& getNotificationArea() noexcept { return notificationBar; }

private:
    void valueChanged (juce::Value&) override;
    void buttonClicked (juce::Button*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void updateNotification();
    void followEditorSize();
    juce::Rectangle<int> editorArea() const;

    juce::ResizableWindow& owner;
    juce::StandalonePluginHolder& holder;
    NotificationArea notificationBar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMutedValue;
    bool shouldShowNotification = false;
    bool preventResizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE (MainContentComponent)
};
