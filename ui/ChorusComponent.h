#pragma once

#include "EffectPanelComponent.h"

// The chorus panel of the Mod page.
class ChorusComponent : public EffectPanelComponent
{
public:
    explicit ChorusComponent (VxPluginAudioProcessor& p);
};
