#include "OverdriveComponent.h"

OverdriveComponent::OverdriveComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

OverdriveComponent::~OverdriveComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void OverdriveComponent::paint (juce::Graphics&) {}

void OverdriveComponent::resized() {}
