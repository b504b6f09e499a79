/*
 * Builds a folder in the home directory holding plain files, folders, symbolic links (one pointing
 * nowhere) and names that are not UTF-8, then lists it through VxFolderListing for each
 * combination of kind, pattern and link handling in the case table. Each case checks the sorted
 * names of the listed entries, the count of names dropped for not being UTF-8, and that every
 * entry lies directly in the folder. A missing folder, a plain file and an empty path must list
 * and count nothing.
 */
#include "TestSupport.h"
#include "VxFolderListing.h"

#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::latin1Plate;
using testsupport::ScopedRawName;

namespace
{
// Sorts case-sensitively, so capitals come before lowercase and "~" comes last; the expected lists
// below are written in that order.
juce::StringArray sortedNames (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (FolderListing, ListsValidNamesOfOneKindAndCountsTheOthers)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("listed");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // Spelled out: the framework's getChildFile would read "~cab.wav" as a path in a home folder.
    const auto entry = [&folder] (const char* name) { return juce::File (folder.getFullPathName() + "/" + juce::String::fromUTF8 (name)); };
    for (auto name : { "a.wav", "B.WAV", "notes.txt", ".hidden.wav", "~cab.wav", "K\xc3\xa4se.wav", "latin.wav", "stray.txt" })
        ASSERT_TRUE (entry (name).replaceWithText ("x")) << name;
    for (auto name : { "Room", "Pack.wav", "latin" })
        ASSERT_TRUE (folder.getChildFile (name).createDirectory().wasOk()) << name;
    // No case expects inside.wav, so the listing must not descend into subfolders.
    ASSERT_TRUE (folder.getChildFile ("latin/inside.wav").replaceWithText ("x"));
    // Targets are relative, so they resolve inside the folder; "gone" does not exist, so
    // nowhere.wav is a dangling link and still listed as a file when links are followed.
    for (auto [link, target] : { std::pair { "toRoom", "Room" }, std::pair { "toA.wav", "a.wav" }, std::pair { "nowhere.wav", "gone" } })
        ASSERT_EQ (::symlink (target, folder.getChildFile (link).getFullPathName().toRawUTF8()), 0) << link;
    // Not UTF-8: a Latin-1 file and folder, and a lone continuation byte.
    const ScopedRawName latinFile (folder.getChildFile ("latin.wav"), latin1Plate + ".wav");
    const ScopedRawName latinFolder (folder.getChildFile ("latin"), "Caf\xe9");
    const ScopedRawName stray (folder.getChildFile ("stray.txt"), "\x80.txt");
    // Without all three renames, the counts of names that are not UTF-8 in the cases would be
    // wrong.
    ASSERT_TRUE (latinFile.made && latinFolder.made && stray.made);

    using Kind = VxFolderListing::Kind;
    using Links = VxFolderListing::Links;
    struct Case
    {
        Kind kind;
        const char* pattern;
        Links links;
        juce::StringArray expected;
        // Counts only names that match the case's kind and pattern: 2 for files under "*", 1 for
        // "*.wav", 0 for "*.WAV" folders, since the Latin-1 folder does not match.
        int namesNotUtf8;
    };
    const auto kaese = juce::String::fromUTF8 ("K\xc3\xa4se.wav");
    const Case cases[] = {
        { Kind::files, "*", Links::followed,
          { ".hidden.wav", "B.WAV", kaese, "a.wav", "notes.txt", "nowhere.wav", "toA.wav", "~cab.wav" }, 2 },
        // The pattern ignores case; a folder named like it is no file.
        { Kind::files, "*.wav", Links::followed, { ".hidden.wav", "B.WAV", kaese, "a.wav", "nowhere.wav", "toA.wav", "~cab.wav" }, 1 },
        { Kind::files, ".*", Links::followed, { ".hidden.wav" }, 0 },
        { Kind::folders, "*", Links::followed, { "Pack.wav", "Room", "toRoom" }, 1 },
        { Kind::folders, "*.WAV", Links::followed, { "Pack.wav" }, 0 },
        // Links not followed: every link is a file.
        { Kind::files, "*", Links::notFollowed,
          { ".hidden.wav", "B.WAV", kaese, "a.wav", "notes.txt", "nowhere.wav", "toA.wav", "toRoom", "~cab.wav" }, 2 },
        { Kind::folders, "*", Links::notFollowed, { "Pack.wav", "Room" }, 1 },
        { Kind::filesAndFolders, "*", Links::followed,
          { ".hidden.wav", "B.WAV", kaese, "Pack.wav", "Room", "a.wav", "notes.txt", "nowhere.wav", "toA.wav", "toRoom", "~cab.wav" }, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pattern) + " kind " + juce::String ((int) c.kind) + " links " + juce::String ((int) c.links));
        // A fresh listing for each case, so counts from one case never carry into the next.
        const VxFolderListing listing (folder, c.kind, c.pattern, c.links);
        EXPECT_EQ (sortedNames (listing.entries).joinIntoString ("|"), c.expected.joinIntoString ("|"));
        EXPECT_EQ (listing.namesNotUtf8, c.namesNotUtf8);
        // Every entry is the named entry of this folder, a leading "~" included.
        for (const auto& listed : listing.entries)
            EXPECT_EQ (listed.getFullPathName(), folder.getFullPathName() + "/" + listed.getFileName());
    }

    // Nothing to read: nothing listed, nothing counted.
    for (const auto& missing : { folder.getChildFile ("absent"), folder.getChildFile ("notes.txt"), juce::File() })
    {
        // A missing path, a regular file and a default File all have nothing to read.
        const VxFolderListing listing (missing, Kind::filesAndFolders);
        EXPECT_TRUE (listing.entries.isEmpty()) << missing.getFullPathName();
        EXPECT_EQ (listing.namesNotUtf8, 0);
    }
}
