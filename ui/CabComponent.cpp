#include "CabComponent.h"

CabComponent::CabComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    // A preset load may change the impulse response; the panel follows it. The hook must not
    // outlive the panel: the destructor empties it.
    processor.onIrChanged = [this] { repaint(); };
}

CabComponent::~CabComponent()
{
    processor.onIrChanged = nullptr;
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void CabComponent::paint (juce::Graphics&) {}

void CabComponent::resized() {}
