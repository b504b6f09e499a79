/*
 * Configures the shared effect panel as the reverb: a teal accent, its on switch, one level knob,
 * a spill-over switch and a knob step of 0.001.
 */
#include "ReverbComponent.h"

#include "VxConstants.h"

ReverbComponent::ReverbComponent (VxPluginAudioProcessor& p)
    : EffectPanelComponent (p, [] {
          Description d { Palette::teal, "REVERB", "isReverbOn",
                          { { "LEVEL", "reverbLevel", Icon::volumeAlt, true } } };
          d.spillOverParameterId = "isReverbSpillOverOn";
          d.knobInterval = 0.001;
          return d;
      }())
{
}
