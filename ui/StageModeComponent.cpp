#include "StageModeComponent.h"

StageModeComponent::StageModeComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

StageModeComponent::~StageModeComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void StageModeComponent::paint (juce::Graphics&) {}

void StageModeComponent::resized() {}

void StageModeComponent::showStageMode()
{
    setVisible (true);
    if (auto* parent = getParentComponent())
        parent->repaint();
}
