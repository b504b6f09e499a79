#pragma once

#include <juce_core/juce_core.h>

/*  The entries directly inside one folder, read from the names exactly as the file system holds
    their bytes. A name on disk is outside input: it may be any bytes at all (a file copied from an
    old Latin-1 system, a damaged archive). Only names whose bytes are well-formed UTF-8 become
    entries, each made into a string of its known length; the others are counted and left out, so
    that no broken name ever appears in a list and no listing of the program relies on the
    framework's own directory reading turning raw names into strings.

    What is listed follows the framework's directory search on this system, so that lists stay as
    they were: the pattern is matched as a shell wildcard ignoring case ("*.wav" takes "Room.WAV"),
    hidden names are entries like any other, names made of dots only are never entries, and the
    entries come in the order the file system gives them (callers sort). With links followed, a
    link counts as what it leads to and a link that leads nowhere as a file; otherwise every link
    counts as a file. Nothing below the folder is searched.

    Any non-real-time thread; blocks on the file system.
*/
class VxFolderListing
{
public:
    enum class Kind
    {
        files,
        folders,
        filesAndFolders
    };

    enum class Links
    {
        followed,
        notFollowed
    };

    /** Reads the folder at once. A folder that does not exist or cannot be read lists nothing. */
    VxFolderListing (const juce::File& folder, Kind kind, const juce::String& pattern = "*", Links links = Links::followed);

    /** The entries of the kind asked for whose names match the pattern. */
    juce::Array<juce::File> entries;

    /** Entries of the kind asked for, matching the pattern, that were left out because their names
        are not UTF-8. */
    int namesNotUtf8 = 0;
};
