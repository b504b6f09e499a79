#include "VxAtomicFile.h"

#include <gtest/gtest.h>

namespace
{
struct AtomicFileTest : ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tolven-atomic-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    int countAll() const { return (int) folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(); }
};
} // namespace

TEST_F (AtomicFileTest, WritesNewFileAndReplacesExistingOneWhole)
{
    const auto target = folder.getChildFile ("a/b/preset.xml");
    ASSERT_TRUE (VxAtomicFile::writeText (target, "first version, longer than the second"));
    EXPECT_EQ (target.loadFileAsString(), "first version, longer than the second");

    const char bytes[] = { 'x', 0, 'y' };
    ASSERT_TRUE (VxAtomicFile::write (target, bytes, sizeof (bytes)));
    juce::MemoryBlock read;
    ASSERT_TRUE (target.loadFileAsData (read));
    EXPECT_EQ (read, juce::MemoryBlock (bytes, sizeof (bytes)));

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
    EXPECT_EQ (countAll(), 1);

    // A regular file where the parent folder should be.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("keep"));
    EXPECT_FALSE (VxAtomicFile::writeText (blocker.getChildFile ("x.txt"), "data"));
    EXPECT_EQ (blocker.loadFileAsString(), "keep");

    EXPECT_FALSE (VxAtomicFile::writeText (juce::File(), "data"));
    EXPECT_EQ (countAll(), 2);
}
