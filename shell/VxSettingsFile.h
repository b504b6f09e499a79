#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/*  The application's settings file: keys and values in the framework's XML properties format
    (a PROPERTIES element with one VALUE per key, an XML value as the VALUE's child), so that a file
    the framework wrote before still reads.

    Every write goes through the project's atomic file helper: a crash or a full disk during the write
    leaves the previous file whole, and a temporary such a crash left behind is removed at the next
    start. A file kept as a link (into a folder of dotfiles) stays one: the file it leads to is
    replaced, with its permission bits. There is no shared fallback file: only the user's own file
    is read or written.

    The file is outside input that the framework later reads further: the holder parses the device
    setup as XML and decodes the stored state from base64, and a write parses every value that looks
    like markup. So only a regular file of bounded size is read, and it is taken only when the file
    and each of those values are what the framework can read safely: UTF-8 throughout, markup nested
    no deeper than the state documents allow, no more character references than the parser reads
    in a moment, the state in the framework's own base64 form. A file
    that fails any of this counts as absent (every key takes its default) and is kept beside as
    "<name>.invalid" (".invalid.2" and on when that is taken), so that neither the next write nor a
    later bad file destroys what may still be recovered by hand.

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

    const juce::File& getFile() const noexcept { return file; }
    LoadOutcome getLoadOutcome() const noexcept { return loadOutcome; }
    /** Where the file was kept when it could not be used; empty when it was not moved. */
    const juce::File& getSetAsideFile() const noexcept { return setAsideFile; }
    bool needsToBeSaved() const noexcept { return needsWriting; }

    /** Writes the file when a key changed since the last write. True when nothing was pending or the
        write succeeded. */
    bool saveIfNeeded();

    /** Writes the file now. */
    bool save();

    /** Largest file that is read; the settings are a few kilobytes. */
    static constexpr juce::int64 maxFileBytes = 8 * 1024 * 1024;

    /** True for the framework's base64 form of a block ("<size>.<characters>"): a decimal size and
        exactly the characters of its alphabet that hold that many bytes. The framework's decoder
        takes any size it is given, a negative one too, and reserves it before reading a character. */
    static bool isStoredBlock (const juce::String& text);

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    void load();
    bool parse (const char* text, size_t length);

    const juce::File file;
    juce::File setAsideFile;
    const int saveDelayMs;
    LoadOutcome loadOutcome = LoadOutcome::absent;
    bool needsWriting = false;
    bool loading = false;

    JUCE_DECLARE_NON_COPYABLE (VxSettingsFile)
};
