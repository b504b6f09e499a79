#pragma once

#include "EffectPanelComponent.h"

// The phaser panel of the Mod page.
class PhaserComponent : public EffectPanelComponent
{
public:
    explicit PhaserComponent (VxPluginAudioProcessor& p);
};
