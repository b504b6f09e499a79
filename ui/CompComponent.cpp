#include "CompComponent.h"

CompComponent::CompComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

CompComponent::~CompComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void CompComponent::paint (juce::Graphics&) {}

void CompComponent::resized() {}
