/*
 * Configures the compressor panel as a generic effect panel with one compression knob, leaving the
 * mode parameter unset.
 */
#include "CompComponent.h"

#include "VxConstants.h"

CompComponent::CompComponent (VxPluginAudioProcessor& p)
    : EffectPanelComponent (p, [] {
          Description d { Palette::blue, "COMPRESSOR", "isCompOn",
                          { { "COMPRESSION", "compCompression", Icon::compressor, false } } };
          return d;
      }())
{
}
