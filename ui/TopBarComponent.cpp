#include "TopBarComponent.h"

TopBarComponent::TopBarComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    // The bar shows the preset state, so a modified preset repaints it. The hook must not outlive
    // the bar: the destructor empties it.
    processor.onPresetModified = [this] { repaint(); };
}

TopBarComponent::~TopBarComponent()
{
    processor.onPresetModified = nullptr;
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void TopBarComponent::paint (juce::Graphics&) {}

void TopBarComponent::resized() {}
