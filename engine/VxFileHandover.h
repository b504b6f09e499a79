#pragma once

#include <juce_core/juce_core.h>

#include "VxSharedFile.h"

#include <atomic>

/*  Hands a juce::File from one writer thread (the message thread) to one reader (the audio thread,
    or preparation while no block runs) without locks and without the reader ever owning the last
    reference to a path, so the reader never frees memory.

    A triple buffer: the writer fills its own slot and swaps it with the published one; the reader
    swaps its slot with the published one only when something new was published, then reads its
    slot by reference for as long as it likes.
*/
class VxFileHandover
{
public:
    VxFileHandover() = default;

    /** Writer thread only. */
    void set (const juce::File& file)
    {
        latest.set (file);
        slots[writeIndex] = file;
        writeIndex = published.exchange (writeIndex | freshBit, std::memory_order_acq_rel) & indexMask;
    }

    /** Any thread but the audio thread (it takes a lock): the file last set, for display,
        comparisons and the saved state. */
    juce::File getLatest() const { return latest.get(); }

    /** Reader only: the most recent file published. Valid until the reader's next call. */
    const juce::File& read() noexcept
    {
        if ((published.load (std::memory_order_relaxed) & freshBit) != 0)
            readIndex = published.exchange (readIndex, std::memory_order_acq_rel) & indexMask;
        return slots[readIndex];
    }

private:
    static constexpr int indexMask = 3;
    static constexpr int freshBit = 4;

    juce::File slots[3];
    VxSharedFile latest;
    int writeIndex = 0;
    int readIndex = 1;
    std::atomic<int> published { 2 };
};
