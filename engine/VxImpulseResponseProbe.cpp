#include "VxImpulseResponseProbe.h"

#include "VxLibraryFile.h"
#include "VxRiffChunks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace
{
// The framework's WAV reader opens a file of any depth up to 32 bits but decodes only these; for
// any other (12 or 20 bits) it leaves the buffer as it was, and the convolution would take
// whatever memory held as the response. Float it decodes only at 32 bits (at other depths it reads
// integers).
juce::String depthProblem (juce::uint32 bitsPerSample, bool isFloat)
{
    if (isFloat)
        return bitsPerSample == 32 ? juce::String()
                                   : "its float samples have " + juce::String (bitsPerSample) + " bits; float samples must have 32";
    return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32
               ? juce::String()
               : "its samples have " + juce::String (bitsPerSample) + " bits; 8, 16, 24 or 32 can be used";
}

juce::String channelsProblem (juce::uint32 channels)
{
    if (channels < 1)
        return "it has no channels";
    if (channels > (juce::uint32) VxImpulseResponseProbe::maxChannels)
        return "it has " + juce::String (channels) + " channels; at most " + juce::String (VxImpulseResponseProbe::maxChannels)
               + " can be used";
    return {};
}

juce::String rateProblem (double rate)
{
    if (rate >= VxImpulseResponseProbe::minSampleRate && rate <= VxImpulseResponseProbe::maxSampleRate)
        return {};
    return "its sample rate is " + juce::String ((juce::int64) rate) + " Hz; "
           + juce::String ((int) VxImpulseResponseProbe::minSampleRate) + " to "
           + juce::String ((int) VxImpulseResponseProbe::maxSampleRate) + " Hz can be used";
}

// One format chunk as the framework's reader takes it: its tag and, for the extensible form, the
// coding's GUID; channels, rate and the depth as the reader works them out.
juce::String formatChunkProblem (const unsigned char* format, juce::uint32 length)
{
    if (length < 16)
        return "its format chunk is cut short (" + juce::String (length) + " bytes)";

    static const unsigned char guidTail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    // Integer samples in ambisonic channel order: the reader decodes them as any integer samples.
    static const unsigned char ambisonicPcm[] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                                  0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    const auto tag = juce::ByteOrder::littleEndianShort (format);
    bool isFloat = tag == 3;
    if (tag == 0xfffe)
    {
        if (length < 40)
            return "its extensible format chunk is cut short (" + juce::String (length) + " bytes)";
        const unsigned char* guid = format + 24;
        const auto coding = juce::ByteOrder::littleEndianInt (guid);
        if (std::memcmp (guid, ambisonicPcm, sizeof (ambisonicPcm)) == 0)
            isFloat = false;
        else if ((coding == 1 || coding == 3) && std::memcmp (guid + 4, guidTail, sizeof (guidTail)) == 0)
            isFloat = coding == 3;
        else
            return "its samples are coded neither as PCM nor as float";
    }
    else if (tag != 1 && tag != 3)
    {
        return "its samples are coded neither as PCM nor as float (format 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4)
               + ")";
    }

    const auto channels = juce::ByteOrder::littleEndianShort (format + 2);
    const auto rate = juce::ByteOrder::littleEndianInt (format + 4);
    const auto byteRate = juce::ByteOrder::littleEndianInt (format + 8);
    const auto bits = juce::ByteOrder::littleEndianShort (format + 14);
    if (auto problem = channelsProblem (channels); problem.isNotEmpty())
        return problem;
    if (auto problem = rateProblem (rate); problem.isNotEmpty())
        return problem;

    // Up to 64 bits the reader's frame is channels times the depth, whatever the byte rate and the
    // block alignment say (other programs play such files too). Above 64 it takes the frame from
    // byte rate / rate as signed numbers (the rate is checked above: no division by 0 or -1) and
    // the depth from the frame; that frame must be whole samples of a depth it decodes.
    juce::uint32 depth = bits;
    if (bits > 64)
    {
        const auto frameBytes = byteRate / rate;
        depth = 8 * frameBytes / channels;
        if (byteRate > 0x7fffffffu || frameBytes != channels * (depth / 8))
            return "its format's byte rate does not give whole samples";
    }
    return depthProblem (depth, isFloat);
}

juce::String formatProblemIn (const unsigned char* bytes, const VxRiffChunks& chunks)
{
    // Every format chunk: the reader takes each in turn, and fields past the chunk's end or the
    // file's end must not be read as part of it.
    bool hasFormat = false;
    for (const auto& chunk : chunks.chunks())
    {
        if (! chunk.is ("fmt "))
            continue;
        if (! chunk.fits())
            return "its format chunk is cut short";
        if (auto problem = formatChunkProblem (bytes + chunk.offset, chunk.length); problem.isNotEmpty())
            return problem;
        hasFormat = true;
    }
    return hasFormat ? juce::String() : "it has no format chunk";
}

juce::String unfittingChunkProblem (const VxRiffChunks::Chunk& chunk)
{
    const auto held = juce::String ((juce::int64) chunk.held);
    const auto length = juce::String ((juce::int64) chunk.length);
    if (chunk.is ("data"))
        return "its header claims " + length + " bytes of samples but the file holds " + held
               + ", as a WAV written to a pipe or cut short does";
    return "its \"" + chunk.name() + "\" chunk claims " + length + " bytes, but the file holds only " + held + " of them";
}

juce::String notWaveProblem (const void* data, size_t size)
{
    if (data != nullptr && size >= 4 && std::memcmp (data, "RF64", 4) == 0)
        return "it is a WAV of the large RF64 kind, which is not read";
    return "it is not a WAV file";
}

juce::String seconds (double value)
{
    return juce::String (value, 1) + " s";
}
} // namespace

juce::String VxImpulseResponseProbe::problemWith (const juce::File& file)
{
    // Only a regular file of a bounded size, opened without blocking: a FIFO or a link to a
    // device in the folder must not hang preparation.
    juce::MemoryBlock bytes;
    if (VxLibraryFile::read (file, bytes, maxFileBytes))
        return problemWith (bytes.getData(), bytes.getSize());

    struct stat info {};
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "it cannot be found";
    if (S_ISDIR (info.st_mode))
        return "it is a folder";
    if (! S_ISREG (info.st_mode))
        return "it is not a plain file";
    if ((size_t) info.st_size > maxFileBytes)
        return "it is larger than " + juce::String ((int) (maxFileBytes >> 20)) + " MB";
    return "it cannot be read";
}

juce::String VxImpulseResponseProbe::formatProblem (const void* data, size_t size)
{
    const VxRiffChunks chunks (data, size);
    if (! chunks.isWave())
        return notWaveProblem (data, size);
    return formatProblemIn (static_cast<const unsigned char*> (data), chunks);
}

juce::String VxImpulseResponseProbe::problemWith (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    const VxRiffChunks chunks (data, size);
    if (! chunks.isWave())
        return notWaveProblem (data, size);
    if (const auto* chunk = chunks.unfitting())
        return unfittingChunkProblem (*chunk);

    if (chunks.last ("fmt ") == nullptr || chunks.last ("data") == nullptr)
    {
        if (chunks.endsAtEmptyChunk())
            return "an empty \"" + chunks.chunks().back().name() + "\" chunk comes before its format or its samples, "
                   "and WAV readers stop there";
        if (const auto end = chunks.formEndBeforeFileEnd(); end > 0)
            return "its header says it ends at byte " + juce::String ((juce::int64) end) + ", before its format or its samples";
    }

    // The format is read here before any framework reader sees the bytes: the reader divides by
    // header fields and allocates from them.
    if (auto problem = formatProblemIn (bytes, chunks); problem.isNotEmpty())
        return problem;
    if (chunks.last ("data") == nullptr)
        return "it has no data chunk (no samples)";

    // The reader sees the format and the samples, and every other chunk as padding: it parses
    // metadata chunks (XML, loops, cue points, labels) trusting the counts and lengths inside them.
    juce::MemoryBlock plain (data, size);
    auto* plainBytes = static_cast<char*> (plain.getData());
    for (const auto& chunk : chunks.chunks())
        if (chunk.isSkipped())
            std::memcpy (plainBytes + chunk.offset - 8, "JUNK", 4);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (plain, false)));
    if (reader == nullptr)
        return "WAV readers cannot open it";

    // A response has one or two channels; a header claiming thousands makes the framework's
    // reader return no frames at all, and the convolution's loader then waits for ever.
    const double rate = reader->sampleRate;
    const auto frames = reader->lengthInSamples;
    const auto channels = reader->numChannels;
    if (auto problem = channelsProblem (channels); problem.isNotEmpty())
        return problem;
    if (auto problem = depthProblem (reader->bitsPerSample, reader->usesFloatingPointData); problem.isNotEmpty())
        return problem;
    if (auto problem = rateProblem (rate); problem.isNotEmpty())
        return problem;
    if (frames <= 0)
        return "it holds no samples";
    if ((double) frames > maxSeconds * rate)
        return "it is " + seconds ((double) frames / rate) + " long; at most " + seconds (maxSeconds) + " can be used";

    // Every sample is read: a response of NaN or infinities (or one the file cannot deliver)
    // would silence the cabinet for good.
    constexpr int chunk = 4096;
    juce::AudioBuffer<float> buffer ((int) channels, chunk);
    for (juce::int64 start = 0; start < frames; start += chunk)
    {
        const int n = (int) juce::jmin ((juce::int64) chunk, frames - start);
        if (! reader->read (&buffer, 0, n, start, true, true))
            return "its samples cannot be read";
        for (int c = 0; c < (int) channels; ++c)
        {
            const float* samples = buffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (samples[i]))
                    return "it holds samples that are not numbers (NaN or infinity)";
        }
    }
    return {};
}
