#include "DynControlComponent.h"

DynControlComponent::DynControlComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

DynControlComponent::~DynControlComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void DynControlComponent::paint (juce::Graphics&) {}

void DynControlComponent::resized() {}
