/*
 * Gives the host a new editor bound to this processor; the caller takes ownership of it.
 */
#include "VxPluginAudioProcessor.h"
#include "VxPluginAudioProcessorEditor.h"

juce::AudioProcessorEditor* VxPluginAudioProcessor::createEditor()
{
    return new VxPluginAudioProcessorEditor (*this);
}
