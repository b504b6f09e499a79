#include "PhaserComponent.h"

PhaserComponent::PhaserComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

PhaserComponent::~PhaserComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void PhaserComponent::paint (juce::Graphics&) {}

void PhaserComponent::resized() {}
