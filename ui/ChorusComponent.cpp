#include "ChorusComponent.h"

ChorusComponent::ChorusComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

ChorusComponent::~ChorusComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void ChorusComponent::paint (juce::Graphics&) {}

void ChorusComponent::resized() {}
