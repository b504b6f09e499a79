#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/*  The one way the program writes a file it owns (presets, library files, the stage-mode map).

    The bytes go to a fresh temporary file in the target's own folder, which is flushed to disk and
    closed with every step checked, and only then renamed over the target in one step. A reader
    therefore sees either the old file or the complete new one, never a truncated mix; a failed
    write (full disk, a folder in the way, no permission) leaves the old file untouched and no
    temporary behind. Missing parent folders are created.

    Message thread or any other non-real-time thread; blocks on the file system.
*/
class VxAtomicFile
{
public:
    /** The longest file name, in UTF-8 bytes, that a write can give its target: the temporary file
        beside it carries the name plus 14 bytes, and a file name on Linux file systems holds at
        most 255 bytes. */
    static constexpr size_t maxNameBytes = 255 - 14;

    /** Replaces target with the given bytes. True only when the new content is in place. */
    static bool write (const juce::File& target, const void* data, size_t size);

    /** The same for text, written as UTF-8 without a byte-order mark or a terminating zero. */
    static bool writeText (const juce::File& target, const juce::String& text);

    /** Removes the temporary files a write interrupted by a crash or kill left in `folder`. Only
        this class's own names are touched, and only files old enough that no write of another
        running instance can still be under way. Returns the number removed. */
    static int removeStaleTemporaries (const juce::File& folder);

private:
    VxAtomicFile() = delete;
};
