#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

/*  The chunk list of a RIFF/WAVE file's bytes, walked the way the framework's WAV reader walks it:
    from the first chunk to the end of the form (as long as the RIFF header says, or the file, if
    that ends first), a pad byte after an odd length, and a stop at the first empty chunk of a kind
    the reader does not read, where the reader stops too. Nothing inside a chunk is read, so any
    chunk, of any kind, costs the walk the same.

    Any non-real-time thread.
*/
class VxRiffChunks
{
public:
    struct Chunk
    {
        char id[4];
        /** Where the chunk's body starts in the bytes. */
        size_t offset = 0;
        /** The body's length as the chunk's header declares it. */
        juce::uint32 length = 0;
        /** The bytes of the body that the file holds: `length`, or fewer when the file ends first. */
        size_t held = 0;

        bool is (const char* name) const noexcept;
        /** Of a kind the reader skips: anything but the format and the samples. */
        bool isSkipped() const noexcept { return ! is ("fmt ") && ! is ("data"); }
        bool fits() const noexcept { return held == (size_t) length; }
        /** The id for a message: the four characters where they are printable, else in hex. */
        juce::String name() const;
    };

    VxRiffChunks (const void* data, size_t size);

    /** The bytes start with a RIFF header of the WAVE form. */
    bool isWave() const noexcept { return wave; }

    /** The chunks in file order. The walk ends after the first that does not fit the file, and at
        an empty chunk other than "fmt " or "data" (the last in the list then). */
    const std::vector<Chunk>& chunks() const noexcept { return list; }

    /** The chunk that does not fit the file (the walk ends with it), or nullptr when all fit. */
    const Chunk* unfitting() const noexcept;

    /** The last chunk of a kind, as the reader takes the last of each; nullptr when there is none. */
    const Chunk* last (const char* name) const noexcept;

    /** True when the walk ended at an empty chunk of a kind the reader skips, where it stops. */
    bool endsAtEmptyChunk() const noexcept;

    /** Where the form ends by its RIFF header, when that is before further chunks in the file
        (which the reader never sees); 0 otherwise. */
    juce::uint64 formEndBeforeFileEnd() const noexcept { return earlyFormEnd; }

private:
    std::vector<Chunk> list;
    bool wave = false;
    juce::uint64 earlyFormEnd = 0;
};
