#pragma once

#include "EffectPanelComponent.h"

// The reverb panel of the Echo page.
class ReverbComponent : public EffectPanelComponent
{
public:
    explicit ReverbComponent (VxPluginAudioProcessor& p);
};
