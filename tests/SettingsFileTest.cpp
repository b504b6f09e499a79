#include "TestSupport.h"
#include "VxSettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct SettingsFileTest : ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tolven-settings-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    juce::File file = folder.getChildFile ("TOLVEN.settings");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    static std::unique_ptr<juce::XmlElement> deviceSetup()
    {
        return juce::parseXML (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioDeviceRate="48000.0"/>)");
    }
};
} // namespace

TEST_F (SettingsFileTest, KeysSurviveAWriteAndAReadInTheFrameworksFormat)
{
    {
        VxSettingsFile settings (file);
        EXPECT_EQ (settings.getLoadOutcome(), VxSettingsFile::LoadOutcome::absent);
        settings.setValue ("filterState", "12.abcDEF+");
        settings.setValue ("shouldMuteInput", false);
        settings.setValue ("windowX", -40);
        settings.setValue ("lastStateFile", "/tmp/a <b> & \"c\"");
        settings.setValue ("audioSetup", deviceSetup().get());
        EXPECT_TRUE (settings.needsToBeSaved());
        EXPECT_FALSE (file.exists()); // not before the delay or saveIfNeeded
        ASSERT_TRUE (settings.saveIfNeeded());
        EXPECT_FALSE (settings.needsToBeSaved());
    }

    // The XML value is a child element, every other one an attribute, as the framework writes them.
    const auto doc = juce::parseXML (file);
    ASSERT_NE (doc, nullptr);
    EXPECT_TRUE (doc->hasTagName ("PROPERTIES"));
    EXPECT_EQ (doc->getNumChildElements(), 5);
    for (auto* e : doc->getChildIterator())
        if (e->getStringAttribute ("name") == "audioSetup")
            EXPECT_TRUE (e->getFirstChildElement() != nullptr && e->getFirstChildElement()->hasTagName ("DEVICESETUP"));

    VxSettingsFile again (file);
    EXPECT_EQ (again.getLoadOutcome(), VxSettingsFile::LoadOutcome::loaded);
    EXPECT_FALSE (again.needsToBeSaved());
    EXPECT_EQ (again.getValue ("filterState"), "12.abcDEF+");
    EXPECT_FALSE (again.getBoolValue ("shouldMuteInput", true));
    EXPECT_EQ (again.getIntValue ("windowX", -100), -40);
    EXPECT_EQ (again.getValue ("lastStateFile"), "/tmp/a <b> & \"c\"");
    const auto setup = again.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_TRUE (setup->isEquivalentTo (deviceSetup().get(), false));
    EXPECT_TRUE (again.getBoolValue ("absentKey", true));
}

TEST_F (SettingsFileTest, ReadsAFileTheFrameworkWrote)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    {
        juce::PropertiesFile framework (file, options);
        framework.setValue ("audioSetup", deviceSetup().get());
        framework.setValue ("windowY", 250);
        ASSERT_TRUE (framework.save());
    }
    VxSettingsFile settings (file);
    EXPECT_EQ (settings.getLoadOutcome(), VxSettingsFile::LoadOutcome::loaded);
    EXPECT_EQ (settings.getIntValue ("windowY"), 250);
    const auto setup = settings.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
}

TEST_F (SettingsFileTest, AnUnreadableFileCountsAsAbsentAndIsKeptAsideWhole)
{
    const auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    juce::String deep;
    for (int i = 0; i < 200; ++i)
        deep << "<a>";
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "cut off", text (R"(<?xml version="1.0"?><PROPERTIES><VALUE name="x" val="1")") },
        { "other root", text (R"(<SETTINGS><VALUE name="x" val="1"/></SETTINGS>)") },
        { "binary", juce::MemoryBlock ("\x00\xff\x13VC2!\x00", 8) },
        { "deep", text ("<PROPERTIES>" + deep) },
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        // (replaceWithData deletes the file when given no bytes)
        ASSERT_TRUE (bytes.isEmpty() ? file.deleteFile() && file.create().wasOk()
                                     : file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto invalid = VxSettingsFile::invalidFileFor (file);

        VxSettingsFile settings (file);
        EXPECT_EQ (settings.getLoadOutcome(), VxSettingsFile::LoadOutcome::invalid);
        EXPECT_TRUE (settings.getAllProperties().size() == 0);
        EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput", true));
        EXPECT_FALSE (file.exists());
        juce::MemoryBlock kept;
        ASSERT_TRUE (invalid.loadFileAsData (kept));
        EXPECT_EQ (kept, bytes);
        EXPECT_EQ (invalid.getFileName(), "TOLVEN.settings.invalid");

        // The next write gives a good file and leaves the kept one alone.
        settings.setValue ("windowX", 3);
        ASSERT_TRUE (settings.save());
        EXPECT_EQ (VxSettingsFile (file).getIntValue ("windowX"), 3);
        juce::MemoryBlock stillKept;
        ASSERT_TRUE (invalid.loadFileAsData (stillKept));
        EXPECT_EQ (stillKept, bytes);
    }
}

TEST_F (SettingsFileTest, AChangeIsWrittenOnItsOwnAfterTheDelay)
{
    VxSettingsFile settings (file, 30);
    settings.setValue ("windowX", 12);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return file.existsAsFile(); }, 5000));
    EXPECT_FALSE (settings.needsToBeSaved());
    EXPECT_EQ (VxSettingsFile (file).getIntValue ("windowX"), 12);

    // Setting the same value again is no change.
    settings.setValue ("windowX", 12);
    EXPECT_FALSE (settings.needsToBeSaved());
}

TEST_F (SettingsFileTest, LivesInXdgConfigHomeWhenThatIsAnAbsolutePath)
{
    const auto* previous = std::getenv ("XDG_CONFIG_HOME");
    const juce::String saved = previous != nullptr ? juce::String (previous) : juce::String();

    const std::pair<const char*, juce::File> cases[] = {
        { "/srv/cfg", juce::File ("/srv/cfg/TOLVEN.settings") },
        { "relative/cfg", juce::File ("~/.config/TOLVEN.settings") },
        { "", juce::File ("~/.config/TOLVEN.settings") },
    };
    for (const auto& [value, expected] : cases)
    {
        ::setenv ("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ (VxSettingsFile::defaultFile(), expected) << value;
    }
    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (VxSettingsFile::defaultFile(), juce::File ("~/.config/TOLVEN.settings"));

    if (previous != nullptr)
        ::setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
}
