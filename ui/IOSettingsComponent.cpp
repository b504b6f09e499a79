#include "IOSettingsComponent.h"

IOSettingsComponent::IOSettingsComponent() = default;

IOSettingsComponent::~IOSettingsComponent()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void IOSettingsComponent::paint (juce::Graphics&) {}

void IOSettingsComponent::resized() {}

void IOSettingsComponent::showDeviceSettings()
{
    // The device selector itself is not part of the program yet: nothing is built, the overlay
    // stays as it is.
}
