#include "VxImpulseResponseProbe.h"

#include "VxLibraryFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>

bool VxImpulseResponseProbe::isAcceptable (const juce::File& file)
{
    // Only a regular file of a bounded size, opened without blocking: a FIFO or a link to a
    // device in the folder must not hang preparation.
    juce::MemoryBlock bytes;
    if (! VxLibraryFile::read (file, bytes, maxFileBytes))
        return false;
    return isAcceptable (bytes.getData(), bytes.getSize());
}

namespace
{
juce::uint32 littleEndian32 (const unsigned char* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

// A RIFF/WAVE file whose chunks all fit the file and are of the kinds a response needs: audio
// format, samples, and chunks that carry nothing. The framework's reader trusts the counts inside
// other chunks (a sampler chunk claiming millions of loops costs gigabytes of memory), and the
// convolution reads the file with that same reader.
bool hasOnlyPlainChunks (const unsigned char* bytes, size_t size)
{
    if (size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return false;

    static const char* const plainChunks[] = { "fmt ", "data", "fact", "PEAK", "JUNK", "junk", "PAD " };
    bool hasFormat = false, hasData = false;
    size_t at = 12;
    while (at < size)
    {
        if (size - at < 8)
            return false;
        const auto length = (size_t) littleEndian32 (bytes + at + 4);
        const bool plain = std::any_of (std::begin (plainChunks), std::end (plainChunks),
                                        [&] (const char* id) { return std::memcmp (bytes + at, id, 4) == 0; });
        if (! plain)
            return false;
        hasFormat = hasFormat || std::memcmp (bytes + at, "fmt ", 4) == 0;
        hasData = hasData || std::memcmp (bytes + at, "data", 4) == 0;
        if (length > size - at - 8)
            return false;
        at += 8 + length + (length & 1);
    }
    return hasFormat && hasData;
}
// The framework's WAV reader opens a file of any depth up to 32 bits but decodes only these; for
// any other (12 or 20 bits) it leaves the buffer as it was, and the convolution would take
// whatever memory held as the response.
bool decodesDepth (unsigned int bitsPerSample)
{
    return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
}
} // namespace

bool VxImpulseResponseProbe::isAcceptable (const void* data, size_t size)
{
    if (data == nullptr || ! hasOnlyPlainChunks (static_cast<const unsigned char*> (data), size))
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
        || ! decodesDepth (reader->bitsPerSample)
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
