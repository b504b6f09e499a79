/*
 * Configures the shared effect panel as the overdrive: orange accent, drive, tone and level knobs
 * on their parameters, rounded percent text on level, and a shifted third knob.
 */
#include "OverdriveComponent.h"

#include "VxConstants.h"

OverdriveComponent::OverdriveComponent (VxPluginAudioProcessor& p)
    : EffectPanelComponent (p, [] {
          Description d { Palette::orange, "OVERDRIVE", "isOverdriveOn",
                          { { "DRIVE", "odDrive", Icon::gain, false },
                            { "TONE", "odTone", Icon::treble, false },
                            { "LEVEL", "odLevel", Icon::volume, true } } };
          d.thirdKnobShifted = true;
          return d;
      }())
{
}
