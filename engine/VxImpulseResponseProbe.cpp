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
juce::uint32 littleEndian16 (const unsigned char* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8);
}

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
// whatever memory held as the response. Float it decodes only at 32 bits (at other depths it reads
// integers).
bool decodesDepth (juce::uint32 bitsPerSample, bool isFloat)
{
    return isFloat ? bitsPerSample == 32
                   : bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
}

// One format chunk as the framework's reader takes it: its tag and, for the extensible form, the
// coding's GUID; channels, rate and the depth as the reader works them out.
bool isUsableFormat (const unsigned char* format, juce::uint32 length)
{
    if (length < 16)
        return false;

    static const unsigned char guidTail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    // Integer samples in ambisonic channel order: the reader decodes them as any integer samples.
    static const unsigned char ambisonicPcm[] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                                  0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    const auto tag = littleEndian16 (format);
    bool isFloat = tag == 3;
    if (tag == 0xfffe)
    {
        if (length < 40)
            return false;
        const unsigned char* guid = format + 24;
        const auto coding = littleEndian32 (guid);
        if (std::memcmp (guid, ambisonicPcm, sizeof (ambisonicPcm)) == 0)
            isFloat = false;
        else if ((coding == 1 || coding == 3) && std::memcmp (guid + 4, guidTail, sizeof (guidTail)) == 0)
            isFloat = coding == 3;
        else
            return false;
    }
    else if (tag != 1 && tag != 3)
    {
        return false;
    }

    const auto channels = littleEndian16 (format + 2);
    const auto rate = littleEndian32 (format + 4);
    const auto byteRate = littleEndian32 (format + 8);
    const auto bits = littleEndian16 (format + 14);
    if (channels < 1 || channels > (juce::uint32) VxImpulseResponseProbe::maxChannels
        || ! (rate >= VxImpulseResponseProbe::minSampleRate && rate <= VxImpulseResponseProbe::maxSampleRate))
        return false;

    // Up to 64 bits the reader's frame is channels times the depth, whatever the byte rate and the
    // block alignment say (other programs play such files too). Above 64 it takes the frame from
    // byte rate / rate as signed numbers (the rate is checked above: no division by 0 or -1) and
    // the depth from the frame; that frame must be whole samples of a depth it decodes.
    juce::uint32 depth = bits;
    if (bits > 64)
    {
        if (byteRate > 0x7fffffffu)
            return false;
        const auto frameBytes = byteRate / rate;
        depth = 8 * frameBytes / channels;
        if (frameBytes != channels * (depth / 8))
            return false;
    }
    return decodesDepth (depth, isFloat);
}
} // namespace

bool VxImpulseResponseProbe::hasUsableFormat (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes == nullptr || size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return false;

    // Every format chunk: the reader takes each in turn, and fields past the chunk's end or the
    // file's end must not be read as part of it.
    bool hasFormat = false;
    for (size_t at = 12; at < size && size - at >= 8;)
    {
        const auto length = littleEndian32 (bytes + at + 4);
        if (std::memcmp (bytes + at, "fmt ", 4) == 0)
        {
            if (length > size - at - 8 || ! isUsableFormat (bytes + at + 8, length))
                return false;
            hasFormat = true;
        }
        if (length > size - at - 8)
            break;
        at += 8 + (size_t) length + (length & 1);
    }
    return hasFormat;
}

bool VxImpulseResponseProbe::isAcceptable (const void* data, size_t size)
{
    // The format is read here before any framework reader sees the bytes: the reader divides by
    // header fields and allocates from them.
    if (data == nullptr || ! hasOnlyPlainChunks (static_cast<const unsigned char*> (data), size)
        || ! hasUsableFormat (data, size))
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
        || ! decodesDepth (reader->bitsPerSample, reader->usesFloatingPointData)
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
