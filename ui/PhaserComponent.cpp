/*
 * Configures the shared effect panel as the phaser: an orange accent, its on switch, level, rate
 * and depth knobs, and a mono/stereo mode parameter.
 */
#include "PhaserComponent.h"

#include "VxConstants.h"

PhaserComponent::PhaserComponent (VxPluginAudioProcessor& p)
    : EffectPanelComponent (p, [] {
          Description d { Palette::darkOrange, "PHASER", "isPhaserOn",
                          { { "LEVEL", "phaserLevel", Icon::volumeAlt, false },
                            { "RATE", "phaserRate", Icon::rate, false },
                            { "DEPTH", "phaserDepth", Icon::depth, false } } };
          d.modeParameterId = "isPhaserMonoStereo";
          return d;
      }())
{
}
