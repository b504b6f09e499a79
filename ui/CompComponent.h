#pragma once

#include "EffectPanelComponent.h"

// The compressor panel of the Home page.
class CompComponent : public EffectPanelComponent
{
public:
    explicit CompComponent (VxPluginAudioProcessor& p);
};
