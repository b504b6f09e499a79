/*
 * Hosts the processor's editor with the notification bar above it. The content's size is the
 * editor's area plus 32 pixels while the bar shows. Device-manager changes and the input-mute
 * value both drive updateNotification, which picks the message, shows or hides the bar and
 * resizes. Editor resizes come back through followEditorSize, which only moves the editor.
 */
#include "MainContentComponent.h"

#include "VxPluginAudioProcessorEditor.h"

MainContentComponent::MainContentComponent (juce::ResizableWindow& w, juce::StandalonePluginHolder& h)
    : owner (w), holder (h), notificationBar (*this)
{
    auto& processor = *holder.processor;
    // A processor without its own editor gets the generic parameter editor.
    editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                        : new juce::GenericAudioProcessorEditor (processor));

    inputMutedValue.referTo (holder.getMuteInputValue());

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        followEditorSize();
        addAndMakeVisible (editor.get());
    }

    addChildComponent (notificationBar);

    // The mute value is listened to only when the holder reports a possible feedback loop;
    // otherwise muting never shows the bar.
    if (holder.getProcessorHasPotentialFeedbackLoop())
        inputMutedValue.addListener (this);
    holder.deviceManager.addChangeListener (this);

    updateNotification();
}

MainContentComponent::~MainContentComponent()
{
    holder.deviceManager.removeChangeListener (this);
    inputMutedValue.removeListener (this);

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor is told the editor is going before the editor is destroyed.
        holder.processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

juce::ComponentBoundsConstrainer* MainContentComponent::getEditorConstrainer() const
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

juce::BorderSize<int> MainContentComponent::computeBorder() const
{
    juce::BorderSize<int> frame;
    if (auto* peer = owner.getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    // Example: a 2-pixel frame top, no content border and the bar shown give a top border of 2 +
    // 32 = 34.
    return frame.addedTo (owner.getContentComponentBorder())
        .addedTo (juce::BorderSize<int> (shouldShowNotification ? NotificationArea::height : 0, 0, 0, 0));
}

void MainContentComponent::updateNotification()
{
    const bool noDevice = holder.deviceManager.getCurrentAudioDevice() == nullptr;
    const bool muted = holder.getProcessorHasPotentialFeedbackLoop() && (bool) inputMutedValue.getValue();

    // A missing device outranks a muted input, so with both the bar shows the no-device message.
    notificationBar.setMessage (noDevice ? NotificationArea::Message::noAudioDevice
                                         : NotificationArea::Message::inputMuted);

    const bool show = noDevice || muted;
    const bool changed = show != shouldShowNotification;
    shouldShowNotification = show;
    notificationBar.setVisible (show);

    if (editor != nullptr)
    {
        const auto area = editorArea();
        setSize (area.getWidth(), area.getHeight() + (show ? NotificationArea::height : 0));
    }
    // With an editor, a change in visibility alters the height by 32, so setSize triggers resized.
    // Otherwise the layout is refreshed here.
    if (! changed)
        resized();
}

void MainContentComponent::followEditorSize()
{
    // The flag makes the resulting resized move the editor below the bar without resizing it. This
    // breaks the loop in which an editor resize sets the content size, which would constrain the
    // editor again.
    const juce::ScopedValueSetter<bool> keepEditor (preventResizingEditor, true);
    const auto area = editorArea();
    setSize (area.getWidth(), area.getHeight() + (shouldShowNotification ? NotificationArea::height : 0));
}

juce::Rectangle<int> MainContentComponent::editorArea() const
{
    return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>();
}

void MainContentComponent::resized()
{
    auto r = getLocalBounds();

    if (shouldShowNotification)
        notificationBar.setBounds (r.removeFromTop (juce::jmin (NotificationArea::height, r.getHeight())));

    if (editor == nullptr)
        return;

    // The editor may be transformed, so the position is mapped back through the inverse transform.
    const auto topLeft = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());
    if (preventResizingEditor)
        editor->setTopLeftPosition (topLeft.roundToInt());
    else
        editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (topLeft).toNearestInt());
}

void MainContentComponent::valueChanged (juce::Value&)
{
    updateNotification();
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateNotification();
}

void MainContentComponent::buttonClicked (juce::Button*)
{
    // The button's action follows the message: it unmutes a muted input, and otherwise opens the
    // device settings, through the editor's top bar when the editor is this program's own.
    if (notificationBar.getMessage() == NotificationArea::Message::inputMuted)
        holder.getMuteInputValue().setValue (false);
    else if (auto* ours = dynamic_cast<VxPluginAudioProcessorEditor*> (editor.get()))
        ours->topBar.onShowAudioSettings();   // the editor's own device settings, as its top bar opens them
    else
        holder.showAudioSettingsDialog();
}

void MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    followEditorSize();
}
