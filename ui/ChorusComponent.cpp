/*
 * Configures the chorus panel as a generic effect panel; an immediately called lambda builds its
 * description with the power parameter, three knobs and a mono/stereo mode parameter.
 */
#include "ChorusComponent.h"

#include "VxConstants.h"

ChorusComponent::ChorusComponent (VxPluginAudioProcessor& p)
    : EffectPanelComponent (p, [] {
          Description d { Palette::lightBlue, "CHORUS", "isChorusOn",
                          { { "LEVEL", "chorusLevel", Icon::volumeAlt, false },
                            { "RATE", "chorusRate", Icon::rate, false },
                            { "DEPTH", "chorusDepth", Icon::depth, false } } };
          d.modeParameterId = "isChorusMonoStereo";
          return d;
      }())
{
}
