#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/*  The one way the program writes a file it owns (presets, library files, the stage-mode map, the
    settings).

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

    /** What a write does with what already stands at the target's path. */
    enum class Existing
    {
        /** Whatever is there, a link too, is replaced by a new file with the default permissions;
            a link is never written through. For the library, whose entries are the program's. */
        replace,
        /** A file the player may keep elsewhere or guard (the settings): a link is followed to the
            regular file it leads to, which is replaced beside itself, and the file keeps its
            permission bits. Anything but a regular file (a broken link, a link to a device or a
            folder, a FIFO) fails the write and is left as it is. A missing file is made as by
            `replace`. */
        keepLinkAndPermissions
    };

    /** Replaces target with the given bytes. True only when the new content is in place. */
    static bool write (const juce::File& target, const void* data, size_t size, Existing existing = Existing::replace);

    /** The same for text, written as UTF-8 without a byte-order mark or a terminating zero. */
    static bool writeText (const juce::File& target, const juce::String& text, Existing existing = Existing::replace);

    /** Removes the temporary files a write interrupted by a crash or kill left in `folder`. Only
        this class's own names are touched, and only files old enough that no write of another
        running instance can still be under way. Returns the number removed. */
    static int removeStaleTemporaries (const juce::File& folder);

    /** The same for the writes of one file: only the temporaries of `target` are removed, beside it
        and, when it is a link, beside the file it leads to (where a write that keeps links makes
        them). Other files in those folders are not looked at. Returns the number removed. */
    static int removeStaleTemporariesOf (const juce::File& target);

private:
    VxAtomicFile() = delete;
};
