#include "VxPluginAudioProcessor.h"

// The plug-in factory that every wrapper (standalone, VST3, LV2) calls.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VxPluginAudioProcessor();
}
