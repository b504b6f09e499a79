#include "VxImpulseResponseProbe.h"

#include <juce_audio_formats/juce_audio_formats.h>

bool VxImpulseResponseProbe::isAcceptable (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;

    const double rate = reader->sampleRate;
    const auto frames = reader->lengthInSamples;
    return reader->numChannels >= 1
           && rate >= minSampleRate && rate <= maxSampleRate
           && frames > 0
           && (double) frames <= maxSeconds * rate;
}
