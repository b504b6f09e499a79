#include "ReverbComponent.h"

ReverbComponent::ReverbComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

ReverbComponent::~ReverbComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void ReverbComponent::paint (juce::Graphics&) {}

void ReverbComponent::resized() {}
