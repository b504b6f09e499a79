#include "AmpComponent.h"

AmpComponent::AmpComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

AmpComponent::~AmpComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void AmpComponent::paint (juce::Graphics&) {}

void AmpComponent::resized() {}
