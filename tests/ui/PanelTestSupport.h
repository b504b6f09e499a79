#pragma once

#include "UiTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

// Helpers for the pedal-panel tests: where a knob shows its value, the pop-up menus a click opens,
// typing through the window, and small impulse-response files.
namespace paneltest
{
// The top of a knob's value arc, in the coordinates of the knob's panel: a knob turned past half way
// shows its fill colour there.
inline juce::Point<int> arcTop (const juce::Slider& knob)
{
    return { knob.getX() + knob.getWidth() / 2, knob.getY() + (int) (0.075f * (float) knob.getWidth()) + 1 };
}

// The pop-up menu window on the desktop (the one opened last), or null.
inline juce::Component* openMenuWindow (juce::Component& owner)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* c = desktop.getComponent (i);
        if (c != owner.getTopLevelComponent() && c->isShowing() && c->getNumChildComponents() > 0
            && dynamic_cast<juce::AlertWindow*> (c) == nullptr)
            return c;
    }
    return nullptr;
}

// Chooses the item at `index` (counting from the top) of the menu window that is open.
inline bool chooseMenuItem (juce::Component& owner, int index)
{
    juce::Component* menu = nullptr;
    if (! uitest::pumpUntil ([&] { return (menu = openMenuWindow (owner)) != nullptr; }))
        return false;
    std::vector<juce::Component*> items;
    for (auto* child : menu->getChildren())
        if (child->isVisible() && child->getHeight() > 0)
            items.push_back (child);
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    if (index >= (int) items.size())
        return false;
    // Chosen with the keyboard, as a player can: the arrow keys walk the items, return takes one.
    uitest::pumpFor (300);
    auto& peer = *menu->getPeer();
    for (int i = 0; i <= index; ++i)
    {
        peer.handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
        uitest::pumpFor (30);
    }
    peer.handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    return uitest::pumpUntil ([&] { return openMenuWindow (owner) == nullptr; });
}

// Types the text into whatever has the keyboard focus in the component's window, then presses return.
inline void typeAndReturn (juce::Component& inWindow, const juce::String& text)
{
    auto* peer = inWindow.getPeer();
    for (auto c : text)
        peer->handleKeyPress (juce::KeyPress (0, {}, c));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    uitest::pumpFor (20);
}

// A mono impulse response of the given length at 48 kHz: a decaying click.
inline bool writeImpulseResponse (const juce::File& file, double seconds, double rate = 48000.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    const int frames = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (1, juce::jmax (1, frames));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, (i == 0 ? 1.0f : 0.0f) * std::exp (-0.001f * (float) i));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// A fresh, empty folder in the test's own HOME, removed with this object.
struct ScratchFolder
{
    explicit ScratchFolder (const juce::String& name)
        : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile (name, "", false))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { testsupport::removeAll (folder); }
    juce::File folder;
};
} // namespace paneltest
