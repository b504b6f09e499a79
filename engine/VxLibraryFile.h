#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/*  Reads a file from the library folders, which the user (or anything running as the user) may
    fill with whatever they like: a FIFO would block a plain open, a link to /dev/zero would read
    without end. Only a regular file of a bounded size is read, opened without blocking and checked
    on what was actually opened, so swapping the path in between changes nothing.

    Any non-real-time thread.
*/
class VxLibraryFile
{
public:
    /** The whole content of a regular file of at most maxBytes; false (and no bytes) for anything
        else: missing, folder, device, FIFO, socket, too large, unreadable. */
    static bool read (const juce::File& file, juce::MemoryBlock& bytes, size_t maxBytes);

    /** The entry called `name` directly inside `folder`. The framework's getChildFile reads a name
        that starts with "~" as a home folder ("~", "~/x", "~user/x"), which would take a name from
        outside (an imported folder, a typed preset name) out of the library; here a name is only
        ever a name. Empty when `name` is not one plain path component: empty, ".", "..", or holding
        a separator. */
    static juce::File child (const juce::File& folder, const juce::String& name);

    /** The entry at a relative path below `folder`, built one component at a time with child();
        empty when any component is not a plain name. */
    static juce::File descendant (const juce::File& folder, const juce::StringArray& components);

    /** Moves a file the program could not use out of the way, keeping it for the player beside
        itself as "<name>.invalid", or ".invalid.2", ".invalid.3" and so on when that is taken: a
        file kept earlier is never replaced. Whatever stands at the path is moved as it is (a link
        stays a link). Returns the new place, or an empty file when nothing was moved. */
    static juce::File setAside (const juce::File& file);

private:
    VxLibraryFile() = delete;
};
