// Until the player's own editor lands, hosts and the standalone window get the framework's generic
// editor, which lists every parameter.
#include "VxPluginAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessorEditor* VxPluginAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
