#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <utility>

/*  A file path that the message thread replaces and any thread but the audio thread may read:
    hosts ask for the saved state from threads of their own while the player loads presets.
    The lock only guards the exchange of the path object, never any file work.
*/
class VxSharedFile
{
public:
    VxSharedFile() = default;
    VxSharedFile (const VxSharedFile&) = delete;
    VxSharedFile& operator= (const VxSharedFile&) = delete;

    void set (const juce::File& newFile)
    {
        juce::File previous;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            previous = std::exchange (file, newFile);
        }
        // The old path's text is released here, outside the lock.
    }

    VxSharedFile& operator= (const juce::File& newFile)
    {
        set (newFile);
        return *this;
    }

    juce::File get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return file;
    }

private:
    mutable std::mutex mutex;
    juce::File file;
};
