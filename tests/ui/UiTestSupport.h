#pragma once

#include "../TestSupport.h"
#include "VxPluginAudioProcessor.h"
#include "VxPluginAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Helpers for tests that work the real editor the way a player does: on the desktop of an X server
// (Xvfb), with mouse events sent through the window's peer and colours read from snapshots.
namespace uitest
{
using testsupport::ScopedStandalone;
using testsupport::pumpFor;
using testsupport::pumpUntil;

// The usable area of the main display, or an empty rectangle without a display.
inline juce::Rectangle<int> screenArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return {};
}

// Shows the component as a window of its own and waits until the window exists.
inline bool putOnDesktop (juce::Component& component, juce::Point<int> position = { 0, 0 })
{
    component.setTopLeftPosition (position);
    component.addToDesktop (0);
    component.setVisible (true);
    return pumpUntil ([&] { return component.getPeer() != nullptr && component.isShowing(); });
}

// The point at the centre of `target`, in the coordinates of its window.
inline juce::Point<float> centreInPeer (juce::Component& target)
{
    auto* peer = target.getPeer();
    jassert (peer != nullptr);
    return peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
}

// One mouse event at a point of the window, as the window system delivers it to the peer.
inline void mouseEventInPeer (juce::ComponentPeer& peer, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}

// Moves the mouse to a point of the window and clicks there with the left button, through the
// window's peer, so the click is hit-tested like a real one.
inline void clickInPeer (juce::ComponentPeer& peer, juce::Point<float> position,
                         juce::ModifierKeys extra = {})
{
    const auto held = extra.withFlags (juce::ModifierKeys::leftButtonModifier);
    mouseEventInPeer (peer, position, extra);
    mouseEventInPeer (peer, position, held);
    mouseEventInPeer (peer, position, extra);
    pumpFor (10);
}

// Rests the mouse on the centre of a component that is on the desktop. Hover checks (value
// bubbles, tooltips) ask the window system where the pointer is, so the pointer itself moves too.
inline void hover (juce::Component& target)
{
    juce::Desktop::setMousePosition (target.getScreenBounds().getCentre());
    auto& peer = *target.getPeer();
    const auto centre = centreInPeer (target);
    mouseEventInPeer (peer, centre.translated (-1.0f, 0.0f), {});
    mouseEventInPeer (peer, centre, {});
    pumpFor (10);
}

// Clicks the centre of a component that is on the desktop.
inline void click (juce::Component& target, juce::ModifierKeys extra = {})
{
    clickInPeer (*target.getPeer(), centreInPeer (target), extra);
}

// The colour the component shows at a point of its own, from a snapshot of it and its children.
inline juce::Colour pixelAt (juce::Component& component, int x, int y)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    return image.getPixelAt (x, y);
}

inline juce::Colour pixelAt (juce::Component& component, juce::Point<int> point)
{
    return pixelAt (component, point.x, point.y);
}

// A processor with its editor on the desktop. The editor is made through the processor, as a host
// or the application makes it, so the processor knows it as its active editor.
struct EditorOnDesktop
{
    explicit EditorOnDesktop (std::function<void (VxPluginAudioProcessor&)> beforeEditor = {})
        : processor (std::make_unique<VxPluginAudioProcessor>())
    {
        if (beforeEditor)
            beforeEditor (*processor);
        editor.reset (dynamic_cast<VxPluginAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        if (editor != nullptr)
            onDesktop = putOnDesktop (*editor);
    }

    ~EditorOnDesktop()
    {
        editor.reset();
        processor.reset();
    }

    void setParameter (const juce::String& id, float value) { testsupport::setParameter (processor->apvts, id, value); }

    std::unique_ptr<VxPluginAudioProcessor> processor;
    std::unique_ptr<VxPluginAudioProcessorEditor> editor;
    bool onDesktop = false;
};
} // namespace uitest
