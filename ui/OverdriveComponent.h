#pragma once

#include "EffectPanelComponent.h"

// The overdrive panel of the Home page.
class OverdriveComponent : public EffectPanelComponent
{
public:
    explicit OverdriveComponent (VxPluginAudioProcessor& p);
};
