#include "VxImpulseResponseProbe.h"

#include "VxLibraryFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

bool VxImpulseResponseProbe::isAcceptable (const juce::File& file)
{
    // Only a regular file of a bounded size, opened without blocking: a FIFO or a link to a
    // device in the folder must not hang preparation.
    juce::MemoryBlock bytes;
    if (! VxLibraryFile::read (file, bytes, maxFileBytes))
        return false;
    return isAcceptable (bytes.getData(), bytes.getSize());
}

bool VxImpulseResponseProbe::isAcceptable (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)));
    if (reader == nullptr)
        return false;

    // A response has one or two channels; a header claiming thousands makes the framework's
    // reader return no frames at all, and the convolution's loader then waits for ever.
    const double rate = reader->sampleRate;
    const auto frames = reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > maxChannels
        || reader->bitsPerSample < 8 || reader->bitsPerSample > 64
        || ! (rate >= minSampleRate && rate <= maxSampleRate)
        || frames <= 0 || (double) frames > maxSeconds * rate)
        return false;

    // Every sample is read: a response of NaN or infinities (or one the file cannot deliver)
    // would silence the cabinet for good.
    constexpr int chunk = 4096;
    juce::AudioBuffer<float> buffer (channels, chunk);
    for (juce::int64 start = 0; start < frames; start += chunk)
    {
        const int n = (int) juce::jmin ((juce::int64) chunk, frames - start);
        if (! reader->read (&buffer, 0, n, start, true, true))
            return false;
        for (int c = 0; c < channels; ++c)
        {
            const float* samples = buffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (samples[i]))
                    return false;
        }
    }
    return true;
}
