/*
 * Tests how building a VxPluginAudioProcessor installs and maintains the TOLVEN folder under the
 * user's documents. Built-in resources from BinaryData are copied into IRs, Presets and
 * Presets/Factory, and each test compares the files on disk byte for byte with the embedded
 * resource they came from. installedPath maps a resource's original file name to its installed
 * place, and resourceBytes and bytesOf supply the two sides of each comparison. Most tests prepare
 * files first and then build and destroy a processor, because construction runs the installation.
 * The last test checks VxLibraryFile's name handling without touching the disk.
 */
#include "BinaryData.h"
#include "TestSupport.h"
#include "VxConstants.h"
#include "VxLibraryFile.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
// Recomputed on each call, so the library path follows whatever documents folder the process sees
// at that moment.
juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
juce::File library() { return documents().getChildFile ("TOLVEN"); }

// Where the installation puts each built-in file, by its original file name; empty when the program
// does not install it (fonts, models).
juce::File installedPath (const juce::String& fileName)
{
    // Responses go to IRs: KRL_BritClassic.wav maps to TOLVEN/IRs/KRL_BritClassic.wav.
    if (fileName.endsWith (".wav"))
        return library().getChildFile ("IRs").getChildFile (fileName);
    // These two exact names are checked before the general .xml case, otherwise Default.xml would
    // land in Presets/Factory.
    if (fileName == "Default.xml" || fileName == "StageMode.json")
        return library().getChildFile ("Presets").getChildFile (fileName);
    // Every other preset goes to Presets/Factory: Funky_Clean.xml maps to
    // TOLVEN/Presets/Factory/Funky_Clean.xml.
    if (fileName.endsWith (".xml"))
        return library().getChildFile ("Presets/Factory").getChildFile (fileName);
    // An empty File marks a resource with no installed place, and callers compare against
    // juce::File() to skip it.
    return {};
}

juce::MemoryBlock resourceBytes (const juce::String& fileName)
{
    // Linear search by original file name; the first match wins, and an unknown name gives an
    // empty block, which the refresh and stage-mode tests treat as a resource to skip.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (fileName == BinaryData::originalFilenames[i])
        {
            int size = 0;
            // The two BinaryData arrays run in parallel, so the symbol name at the same index i
            // fetches the bytes, and size is filled in as an out parameter.
            const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            return { data, (size_t) size };
        }
    return {};
}

// Reads the whole file so it can be compared byte for byte against resourceBytes.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Switches the process's local time zone for as long as it lives.
class ScopedTimeZone
{
public:
    // TZ is saved before it is overwritten, so the destructor can put it back.
    explicit ScopedTimeZone (const char* zone)
    {
        if (const char* old = std::getenv ("TZ"))
            previous = old;
        setenv ("TZ", zone, 1);
        // tzset makes the C library reread TZ, so later local-time conversions use the new zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        setenv ("TZ", previous.c_str(), 1);
        tzset();
    }

private:
    // Restored by the destructor when TZ was not set on entry, so the process ends up in
    // Europe/Berlin rather than with TZ unset.
    std::string previous { "Europe/Berlin" };
};

// One fixed local midnight (JUCE months count from zero) converted to epoch milliseconds in
// whatever zone is active, so the same call gives a different value in each zone.
juce::int64 refreshMillis() { return juce::Time (2024, 5, 16, 0, 0, 0, 0, true).toMilliseconds(); }
} // namespace

TEST (Library, FirstStartInstallsTheTreeWithEveryBuiltInFileAsItsResource)
{
    // The documents folder must not yet contain TOLVEN, so that this construction is a first
    // start.
    ASSERT_FALSE (library().exists());
    VxPluginAudioProcessor processor;

    // All four folders must exist, including Presets/User, which receives no built-in file.
    for (const char* folder : { "IRs", "Presets", "Presets/Factory", "Presets/User" })
        EXPECT_TRUE (library().getChildFile (folder).isDirectory()) << folder;

    int installed = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        const auto target = installedPath (fileName);
        if (target == juce::File())
            continue;
        // ASSERT stops here because comparing a missing file would only report a meaningless
        // mismatch.
        ASSERT_TRUE (target.existsAsFile()) << fileName;
        EXPECT_TRUE (bytesOf (target) == resourceBytes (fileName)) << fileName;
        ++installed;
    }
    EXPECT_GE (installed, 10); // the nine presets and the stage-mode map at least

    // The default IR points at the installed copy, and the current IR starts out equal to it.
    EXPECT_EQ (processor.defaultIrFile, library().getChildFile ("IRs/KRL_AmericanClassic.wav"));
    EXPECT_EQ (processor.currentIrFile.getLatest(), processor.defaultIrFile);

    // Nothing but the built-in files: no temporaries left behind.
    EXPECT_TRUE (library().getChildFile ("Presets/User").findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    // A dot-prefixed name anywhere in the tree matches the temporary names used in the cleanup
    // test below; links are not followed.
    for (const auto& file : library().findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        EXPECT_FALSE (file.getFileName().startsWithChar ('.')) << file.getFullPathName();
}

TEST (Library, BuiltInFilesAreRefreshedOnlyWhenMissingOrOlderThanTheRefreshDate)
{
    struct Target { const char* fileName; };
    const Target targets[] = { { "Funky_Clean.xml" }, { "KRL_BritClassic.wav" } };

    // berlinMidnight is used only in the New York pass, where it stands for a copy stamped at
    // Berlin's local refresh midnight.
    enum class Start { missing, before, exact, after, berlinMidnight };
    struct Row { Start start; bool rewritten; };
    // The rule under test: a copy strictly older than the refresh moment is replaced, and one
    // stamped exactly at that moment or later is kept.
    const Row rows[] = {
        { Start::missing, true }, { Start::before, true }, { Start::exact, false }, { Start::after, false },
    };

    const juce::int64 berlinRefresh = refreshMillis(); // the test process runs in Europe/Berlin

    for (const char* zone : { "Europe/Berlin", "America/New_York" })
    {
        ScopedTimeZone tz (zone);
        // Recomputed inside the zone, so each row's times are relative to that zone's own local
        // midnight.
        const auto refresh = refreshMillis();

        std::vector<Row> zoneRows (std::begin (rows), std::end (rows));
        // Midnight in Berlin is six hours before midnight in New York: only the local date counts.
        if (juce::String (zone) == "America/New_York")
            zoneRows.push_back ({ Start::berlinMidnight, true });

        for (const auto& target : targets)
            for (const auto& row : zoneRows)
            {
                const auto file = installedPath (target.fileName);
                SCOPED_TRACE (juce::String (zone) + " " + target.fileName + " row " + juce::String ((int) row.start));
                if (resourceBytes (target.fileName).isEmpty())
                    continue; // not made yet on this tree

                // Each row starts from a deleted file, so the missing row needs no further setup
                // and the other rows recreate the file with the player's text.
                file.deleteFile();
                if (row.start != Start::missing)
                {
                    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
                    ASSERT_TRUE (file.replaceWithText ("the player's own copy"));
                    // Worked example: for before, when is refresh minus 1000 ms, one second older,
                    // so the copy is replaced; in New York, berlinRefresh is six hours older than
                    // New York's midnight, so that row also expects a rewrite.
                    const juce::int64 when = row.start == Start::before ? refresh - 1000
                                           : row.start == Start::exact  ? refresh
                                           : row.start == Start::after  ? refresh + 1000
                                                                        : berlinRefresh;
                    ASSERT_TRUE (file.setLastModificationTime (juce::Time (when)));
                }

                // Building and at once destroying a processor runs the installation pass once for
                // each row.
                std::make_unique<VxPluginAudioProcessor>().reset();

                if (row.rewritten)
                    EXPECT_TRUE (bytesOf (file) == resourceBytes (target.fileName));
                else
                    EXPECT_EQ (file.loadFileAsString(), "the player's own copy");
            }
    }
    // Shows that the zone switch changes the computed moment; if it did not, the New York rows
    // would only repeat the Berlin ones.
    EXPECT_NE (berlinRefresh, [] { ScopedTimeZone tz ("America/New_York"); return refreshMillis(); }());
}

TEST (Library, StageModeMapIsWrittenOnlyWhenMissingAndPlayerFilesAreNeverTouched)
{
    const auto stageMode = library().getChildFile ("Presets/StageMode.json");
    const auto userPreset = library().getChildFile ("Presets/User/Mine.xml");
    const auto extraIr = library().getChildFile ("IRs/Imported.wav");
    // Each file gets the player's text and a modification time far older than any refresh moment,
    // so its age alone would make it look stale.
    for (const auto& file : { stageMode, userPreset, extraIr })
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("mine"));
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (2001, 0, 1, 0, 0)));
    }

    // None of the three may be overwritten, however old it is.
    std::make_unique<VxPluginAudioProcessor>().reset();
    for (const auto& file : { stageMode, userPreset, extraIr })
        EXPECT_EQ (file.loadFileAsString(), "mine") << file.getFullPathName();

    // Only when the build embeds the stage-mode map: a deleted copy is written back with the
    // resource's exact bytes.
    if (! resourceBytes ("StageMode.json").isEmpty())
    {
        ASSERT_TRUE (stageMode.deleteFile());
        std::make_unique<VxPluginAudioProcessor>().reset();
        EXPECT_TRUE (bytesOf (stageMode) == resourceBytes ("StageMode.json"));
    }
}

TEST (Library, AFileWhereTheLibraryFolderShouldBeLeavesTheProcessorWorking)
{
    // A plain file occupies the library's path, so no folder can be created there.
    ASSERT_TRUE (library().replaceWithText ("not a folder"));

    auto processor = std::make_unique<VxPluginAudioProcessor>();
    // Construction still completes, and the default IR path is derived the same way even though
    // that file cannot exist.
    EXPECT_EQ (processor->getName(), "TOLVEN");
    EXPECT_EQ (processor->defaultIrFile, library().getChildFile ("IRs/KRL_AmericanClassic.wav"));

    // Presets that cannot be found change nothing.
    const float before = processor->odDriveValue->load();
    // Loading a preset whose file is missing leaves the drive parameter at the value read before
    // the call.
    processor->loadPresetFile (processor->defaultPresetFile, true, true);
    EXPECT_EQ (processor->odDriveValue->load(), before);
    // Saving into the library returns false here instead of throwing or crashing.
    EXPECT_FALSE (processor->savePresetFile (processor->presetFolder.getChildFile ("User/x.xml")));

    processor.reset();
    // Destruction leaves the text of the blocking file untouched.
    EXPECT_EQ (library().loadFileAsString(), "not a folder");
}

TEST (Library, AFullDiskLeavesNoTruncatedFileAndTheNextStartCompletesTheLibrary)
{
    // Files larger than this cannot be written: the built-in responses do not fit, the presets do.
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Each file written by this process is capped at 8000 bytes, for one start only.
    small.rlim_cur = 8000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    std::make_unique<VxPluginAudioProcessor>().reset();
    // The limit is restored before checking, so the reads and the second start run without it.
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &previous), 0);

    int missing = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        const auto target = installedPath (fileName);
        if (target == juce::File())
            continue;
        // Each installed file is either absent or complete, because a partly written file would
        // differ from its resource.
        if (! target.exists())
            ++missing;
        else
            EXPECT_TRUE (bytesOf (target) == resourceBytes (fileName)) << fileName << " is damaged";
    }
    // A missing file is certain only when the default IR is larger than the 8000-byte limit.
    if (resourceBytes ("KRL_AmericanClassic.wav").getSize() > 8000)
        EXPECT_GT (missing, 0);
    // Failed writes must not leave hidden temporaries behind either.
    for (const auto& file : library().findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        EXPECT_FALSE (file.getFileName().startsWithChar ('.')) << file.getFullPathName();

    // A second start without the limit installs everything that was missing.
    std::make_unique<VxPluginAudioProcessor>().reset();
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        const auto target = installedPath (fileName);
        if (target != juce::File())
            EXPECT_TRUE (bytesOf (target) == resourceBytes (fileName)) << fileName;
    }
}

TEST (Library, TemporariesLeftByInterruptedWritesAreRemovedAtStart)
{
    // In this test, an hour old counts as left over, while a file stamped now must survive.
    const auto hourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    // Creates the folder, writes the text and stamps the time, then returns the file so it can
    // fill the arrays.
    auto make = [] (const juce::File& file, juce::Time modified)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("partial"));
        EXPECT_TRUE (file.setLastModificationTime (modified));
        return file;
    };

    // Each stale name is a dot, the original file name, .tmp- and a hexadecimal suffix, in the
    // User, Presets and IRs folders.
    const juce::File stale[] = {
        make (library().getChildFile ("Presets/User/.Mine.xml.tmp-1a2b3c4d"), hourAgo),
        make (library().getChildFile ("Presets/.StageMode.json.tmp-7f"), hourAgo),
        make (library().getChildFile ("IRs/.Room.wav.tmp-00c0ffee"), hourAgo),
    };
    // Kept: a fresh temporary, a suffix that is not hexadecimal, a plain preset, and a temporary
    // one folder deeper than User.
    const juce::File kept[] = {
        // A write of another running instance may still be under way.
        make (library().getChildFile ("Presets/User/.Fresh.xml.tmp-deadbeef"), juce::Time::getCurrentTime()),
        // Not names this program writes.
        make (library().getChildFile ("Presets/User/.notes.tmp-later"), hourAgo),
        make (library().getChildFile ("Presets/User/Old.xml"), hourAgo),
        make (library().getChildFile ("Presets/User/Sub/.Deep.xml.tmp-1a2b3c4d"), hourAgo),
    };
    // A hidden name that is not UTF-8: never one of this program's, so it stays.
    const testsupport::ScopedRawName latin (make (library().getChildFile ("Presets/User/.latin.xml.tmp-1a2b3c4d"), hourAgo),
                                            "." + testsupport::latin1Plate + ".xml.tmp-1a2b3c4d");
    // The raw name must have been created, otherwise the lstat check below would prove nothing.
    ASSERT_TRUE (latin.made);

    // Cleanup runs during construction, so the checks can follow it directly.
    VxPluginAudioProcessor processor;
    for (const auto& file : stale)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    struct stat info {};
    // lstat on the raw byte path returning 0 means the entry is still there.
    EXPECT_EQ (::lstat (latin.path.c_str(), &info), 0);
}

TEST (LibraryFile, NamesFromOutsideStayNamesInTheirFolder)
{
    const juce::File folder ("/library/IRs");
    // Builds the expected path by joining strings, so no special handling of names is involved.
    const auto spelled = [&] (const juce::String& relative) { return juce::File (folder.getFullPathName() + "/" + relative); };

    // A leading "~" is part of the name: the framework's getChildFile would go to a home folder.
    ASSERT_NE (folder.getChildFile ("~"), spelled ("~"));
    // Names that start with ~, contain a backslash, have dots inside, or are a single space or
    // dash each stay one literal entry directly under folder.
    for (const auto* name : { "~", "~cab.wav", "~root", "~nobody.wav", "a\\b", "..x", "x..", " ", "-" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (VxLibraryFile::child (folder, name), spelled (name));
        EXPECT_EQ (VxLibraryFile::child (folder, name).getParentDirectory(), folder);
    }
    // Anything that is not one plain name has no place.
    for (const auto* name : { "", ".", "..", "~/x", "a/b", "/abs", "x/" })
        EXPECT_EQ (VxLibraryFile::child (folder, name), juce::File()) << name;
    // An empty parent folder gives an empty result.
    EXPECT_EQ (VxLibraryFile::child (juce::File(), "x"), juce::File());

    // descendant treats each part as one literal name, so a leading ~ part stays inside folder.
    EXPECT_EQ (VxLibraryFile::descendant (folder, { "~", "Documents", "victim.wav" }), spelled ("~/Documents/victim.wav"));
    EXPECT_EQ (VxLibraryFile::descendant (folder, { "Pack", "~root", "x.wav" }), spelled ("Pack/~root/x.wav"));
    // A .. part anywhere rejects the whole path with an empty File.
    EXPECT_EQ (VxLibraryFile::descendant (folder, { "Pack", "..", "..", "x.wav" }), juce::File());
    // An empty list of parts also gives an empty File, not folder itself.
    EXPECT_EQ (VxLibraryFile::descendant (folder, {}), juce::File());
}
