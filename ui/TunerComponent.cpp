#include "TunerComponent.h"

TunerComponent::TunerComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

TunerComponent::~TunerComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void TunerComponent::paint (juce::Graphics&) {}

void TunerComponent::resized() {}
