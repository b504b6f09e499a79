/*
 * Exercises VxAtomicFile's write and writeText on real files: creating missing parent folders,
 * replacing a file whole, failing with false while leaving the target and its folder untouched,
 * and treating an existing symbolic link in one of two ways. Each test gets a freshly made folder
 * with a random name, removed in TearDown. countAll counts the folder's direct entries, which is
 * how a stray temporary file would show up.
 */
#include "VxAtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct AtomicFileTest : ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tolven-atomic-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Not recursive and not following links, so each symbolic link counts as a single entry.
    int countAll() const { return (int) folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(); }
};
} // namespace

TEST_F (AtomicFileTest, WritesNewFileAndReplacesExistingOneWhole)
{
    // Neither a nor b exists yet, so the write must create both.
    const auto target = folder.getChildFile ("a/b/preset.xml");
    // The first text is longer, so a write that only overwrote in place would leave a tail behind.
    ASSERT_TRUE (VxAtomicFile::writeText (target, "first version, longer than the second"));
    EXPECT_EQ (target.loadFileAsString(), "first version, longer than the second");

    // An embedded zero byte must not cut the binary write short.
    const char bytes[] = { 'x', 0, 'y' };
    ASSERT_TRUE (VxAtomicFile::write (target, bytes, sizeof (bytes)));
    juce::MemoryBlock read;
    ASSERT_TRUE (target.loadFileAsData (read));
    EXPECT_EQ (read, juce::MemoryBlock (bytes, sizeof (bytes)));

    // Zero bytes from a null pointer still produce an empty file rather than a failure.
    ASSERT_TRUE (VxAtomicFile::write (target, nullptr, 0));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);
    // Nothing but the target is left in its folder.
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST_F (AtomicFileTest, FailureReportsFalseKeepsTargetAndLeavesNoTemporary)
{
    // A non-empty folder where the file should go: the rename must fail (chmod stops nothing for root).
    const auto target = folder.getChildFile ("busy");
    ASSERT_TRUE (target.getChildFile ("inside.txt").create().wasOk());
    EXPECT_FALSE (VxAtomicFile::writeText (target, "data"));
    EXPECT_TRUE (target.isDirectory());
    EXPECT_TRUE (target.getChildFile ("inside.txt").existsAsFile());
    // The only entry is still "busy"; no temporary was left beside it.
    EXPECT_EQ (countAll(), 1);

    // A regular file where the parent folder should be.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("keep"));
    EXPECT_FALSE (VxAtomicFile::writeText (blocker.getChildFile ("x.txt"), "data"));
    EXPECT_EQ (blocker.loadFileAsString(), "keep");

    // A default File has no path, and the write must fail. The two entries left are busy and
    // blocker.
    EXPECT_FALSE (VxAtomicFile::writeText (juce::File(), "data"));
    EXPECT_EQ (countAll(), 2);
}

TEST_F (AtomicFileTest, ALinkIsReplacedOrFollowedAsAsked)
{
    const auto target = folder.getChildFile ("settings");
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto real = elsewhere.getChildFile ("real");
    const auto linkText = [] (const juce::File& f)
    {
        // readlink does not terminate the string; the zeroed buffer and the returned length take
        // care of that.
        char buffer[4096] {};
        const auto n = ::readlink (f.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);
        return n > 0 ? juce::String::fromUTF8 (buffer, (int) n) : juce::String();
    };
    const auto mode = [] (const juce::File& f)
    {
        struct stat info {};
        // Only the permission bits are kept. stat follows links, and a missing path gives 0.
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 0777) : 0u;
    };

    // Through a link (and a link to it) to a guarded file: the file is replaced beside itself and
    // keeps its permissions; the links stay.
    ASSERT_TRUE (real.replaceWithText ("old"));
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0640), 0);
    const auto hop = folder.getChildFile ("hop");
    // Relative links resolve from the folder, so target points to hop and hop points to
    // elsewhere/real.
    ASSERT_EQ (::symlink ("elsewhere/real", hop.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("hop", target.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (VxAtomicFile::writeText (target, "new", VxAtomicFile::Existing::keepLinkAndPermissions));
    EXPECT_EQ (linkText (target), "hop");
    EXPECT_EQ (linkText (hop), "elsewhere/real");
    EXPECT_EQ (real.loadFileAsString(), "new");
    EXPECT_EQ (mode (real), 0640u);
    // Only real remains in elsewhere, so the temporary was made beside it and renamed over it.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // The library's rule: the link itself is replaced, what it led to is untouched.
    ASSERT_TRUE (VxAtomicFile::writeText (target, "library"));
    EXPECT_TRUE (target.existsAsFile() && ! target.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "library");
    EXPECT_EQ (real.loadFileAsString(), "new");

    // Nothing but a regular file is written over; the entry stays as it was and no temporary is left.
    ASSERT_TRUE (target.deleteFile());
    const auto fifo = elsewhere.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // In order: a missing file, a directory, a device, a FIFO, and a link pointing to itself.
    // Afterwards folder holds settings, hop and elsewhere, and elsewhere holds real and fifo.
    const char* unwritable[] = { "elsewhere/gone", "elsewhere", "/dev/null", "elsewhere/fifo", "settings" };
    for (const auto* leadsTo : unwritable)
    {
        SCOPED_TRACE (leadsTo);
        ::unlink (target.getFullPathName().toRawUTF8());
        ASSERT_EQ (::symlink (leadsTo, target.getFullPathName().toRawUTF8()), 0);
        EXPECT_FALSE (VxAtomicFile::writeText (target, "data", VxAtomicFile::Existing::keepLinkAndPermissions));
        EXPECT_EQ (linkText (target), leadsTo);
        EXPECT_EQ (countAll(), 3);
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    }
    // Named directly, the FIFO is refused as well, and lstat shows it is still a FIFO.
    EXPECT_FALSE (VxAtomicFile::writeText (fifo, "data", VxAtomicFile::Existing::keepLinkAndPermissions));
    struct stat info {};
    EXPECT_TRUE (::lstat (fifo.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode));
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}
