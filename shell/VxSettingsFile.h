#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/*  The application's settings file: keys and values in the framework's XML properties format
    (a PROPERTIES element with one VALUE per key, an XML value as the VALUE's child), so that a file
    the framework wrote before still reads.

    Every write goes through the project's atomic file helper: a crash or a full disk during the write
    leaves the previous file whole. A file that cannot be read or does not parse counts as absent (every
    key takes its default) and is kept beside as "<name>.invalid", so the next write does not destroy
    what may still be recovered by hand. There is no shared fallback file: only the user's own file is
    read or written.

    Like the framework's properties file, a change is written on its own a while after the last one
    (3000 ms unless told otherwise), and at the latest by saveIfNeeded().

    Message thread only.
*/
class VxSettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    enum class LoadOutcome
    {
        absent,   ///< no file: every key at its default
        loaded,   ///< the file's keys were read
        invalid   ///< the file could not be read or parsed; it was moved aside
    };

    /** Reads the file now (a bad one is moved aside at once). */
    explicit VxSettingsFile (const juce::File& file, int millisecondsBeforeSaving = 3000);

    /** Writes pending changes. */
    ~VxSettingsFile() override;

    /** TOLVEN.settings in $XDG_CONFIG_HOME when that is an absolute path, else in ~/.config. */
    static juce::File defaultFile();

    /** Where a bad file is kept. */
    static juce::File invalidFileFor (const juce::File& file);

    const juce::File& getFile() const noexcept { return file; }
    LoadOutcome getLoadOutcome() const noexcept { return loadOutcome; }
    bool needsToBeSaved() const noexcept { return needsWriting; }

    /** Writes the file when a key changed since the last write. True when nothing was pending or the
        write succeeded. */
    bool saveIfNeeded();

    /** Writes the file now. */
    bool save();

    /** Largest file that is read; the settings are a few kilobytes. */
    static constexpr juce::int64 maxFileBytes = 8 * 1024 * 1024;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    void load();
    bool parse (const juce::String& text);

    const juce::File file;
    const int saveDelayMs;
    LoadOutcome loadOutcome = LoadOutcome::absent;
    bool needsWriting = false;
    bool loading = false;

    JUCE_DECLARE_NON_COPYABLE (VxSettingsFile)
};
