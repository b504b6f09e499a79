#include "BottomBarComponent.h"

BottomBarComponent::BottomBarComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

BottomBarComponent::~BottomBarComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void BottomBarComponent::paint (juce::Graphics&) {}

void BottomBarComponent::resized() {}
