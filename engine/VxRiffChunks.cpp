/*
 * Builds the chunk list once, in the constructor, from the chunk headers alone; every later query
 * only reads that list, so bytes that are not a WAVE form leave it empty and every lookup answers
 * nothing.
 */
#include "VxRiffChunks.h"

#include <algorithm>
#include <cstring>

bool VxRiffChunks::Chunk::is (const char* kind) const noexcept
{
    return std::memcmp (id, kind, 4) == 0;
}

juce::String VxRiffChunks::Chunk::name() const
{
    juce::String text;
    for (const char c : id)
    {
        // One byte outside printable ASCII turns the whole id into its four bytes in hex, never a
        // mix of characters and hex.
        if (c < 0x20 || c > 0x7e)
            return "0x" + juce::String::toHexString (id, 4, 0);
        text += (juce::juce_wchar) c;
    }
    return text;
}

VxRiffChunks::VxRiffChunks (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes == nullptr || size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return;
    wave = true;

    // The reader stops where the form ends by its header, or where the file does; a header of less
    // than 8 bytes at the end is no chunk to it.
    const auto formEnd = 8 + (juce::uint64) juce::ByteOrder::littleEndianInt (bytes + 4);
    // The RIFF size excludes the id and size field, hence the 8 added to it.
    for (size_t at = 12; at < size && size - at >= 8;)
    {
        if (at >= formEnd)
        {
            earlyFormEnd = formEnd;
            break;
        }
        Chunk chunk;
        std::memcpy (chunk.id, bytes + at, 4);
        chunk.length = juce::ByteOrder::littleEndianInt (bytes + at + 4);
        chunk.offset = at + 8;
        // A chunk declaring more than the file holds is still listed, with held clamped and fits()
        // false.
        chunk.held = std::min ((size_t) chunk.length, size - chunk.offset);
        list.push_back (chunk);

        if (! chunk.fits() || (chunk.length == 0 && chunk.isSkipped()))
            break;
        // An odd length skips a pad byte: a 5-byte body at offset 20 puts the next header at 26.
        at = chunk.offset + chunk.length + (chunk.length & 1);
    }
}

const VxRiffChunks::Chunk* VxRiffChunks::unfitting() const noexcept
{
    return ! list.empty() && ! list.back().fits() ? &list.back() : nullptr;
}

const VxRiffChunks::Chunk* VxRiffChunks::last (const char* kind) const noexcept
{
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->is (kind))
            return &*it;
    return nullptr;
}

bool VxRiffChunks::endsAtEmptyChunk() const noexcept
{
    return ! list.empty() && list.back().length == 0 && list.back().isSkipped();
}
