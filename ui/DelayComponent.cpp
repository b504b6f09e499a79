#include "DelayComponent.h"

DelayComponent::DelayComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

DelayComponent::~DelayComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void DelayComponent::paint (juce::Graphics&) {}

void DelayComponent::resized() {}
