#include "TestSupport.h"
#include "VxSettingsFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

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

    // The mode bits of what the path itself names (a link's own, not its target's).
    static mode_t entryType (const juce::File& f)
    {
        struct stat info {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
    }

    static mode_t permissions (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 0777) : 0;
    }

    static juce::String linkText (const juce::File& f)
    {
        char buffer[4096] {};
        const auto n = ::readlink (f.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);
        return n > 0 ? juce::String::fromUTF8 (buffer, (int) n) : juce::String();
    }

    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return bytes;
    }

    // A settings file holding one value, written as the framework writes an attribute.
    static juce::MemoryBlock fileWithValue (const char* key, const juce::String& escapedValue)
    {
        const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\""
                                  + juce::String (key) + "\" val=\"" + escapedValue + "\"/>\n</PROPERTIES>\n";
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
};
} // namespace

TEST_F (SettingsFileTest, KeysSurviveAWriteAndAReadInTheFrameworksFormat)
{
    const auto state = juce::MemoryBlock ("VC2!\x05\x00\x00\x00state", 13).toBase64Encoding();
    {
        VxSettingsFile settings (file);
        EXPECT_EQ (settings.getLoadOutcome(), VxSettingsFile::LoadOutcome::absent);
        settings.setValue ("filterState", state);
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
    EXPECT_EQ (again.getValue ("filterState"), state);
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
    // Blocks of every length modulo three, the empty one too, end in differently filled characters.
    const juce::MemoryBlock blocks[] = { {}, { "\x01", 1 }, { "\xff\xfe", 2 }, { "VC2!\x01\x00\x00\x00<\x00", 10 } };
    for (const auto& block : blocks)
    {
        SCOPED_TRACE ((int) block.getSize());
        auto setup = deviceSetup();
        setup->createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Keys & \"Pads\" <1>");
        {
            juce::PropertiesFile framework (file, options);
            framework.setValue ("audioSetup", setup.get());
            framework.setValue ("windowY", 250);
            framework.setValue ("filterState", block.toBase64Encoding());
            framework.setValue ("lastStateFile", "/home/p/<mine> & \"theirs\"\n.state");
            ASSERT_TRUE (framework.save());
        }
        VxSettingsFile settings (file);
        EXPECT_EQ (settings.getLoadOutcome(), VxSettingsFile::LoadOutcome::loaded);
        EXPECT_EQ (settings.getIntValue ("windowY"), 250);
        EXPECT_EQ (settings.getValue ("filterState"), block.toBase64Encoding());
        EXPECT_EQ (settings.getValue ("lastStateFile"), "/home/p/<mine> & \"theirs\"\n.state");
        const auto read = settings.getXmlValue ("audioSetup");
        ASSERT_NE (read, nullptr);
        EXPECT_TRUE (read->isEquivalentTo (setup.get(), false));
        // And the write that follows gives the same file back.
        ASSERT_TRUE (settings.save());
        EXPECT_EQ (VxSettingsFile (file).getLoadOutcome(), VxSettingsFile::LoadOutcome::loaded);
    }
}

namespace
{
// What stands where the settings file should be.
struct UnusableFile
{
    const char* name;
    // A regular file's content (none if empty), made only when the case runs: every test process
    // registers the table, and some contents are megabytes.
    std::function<juce::MemoryBlock()> bytes;
    const char* link = nullptr;     // else a link to this path
    bool fifo = false;              // or else a FIFO
};

juce::MemoryBlock textBytes (const juce::String& s)
{
    return { s.toRawUTF8(), s.getNumBytesAsUTF8() };
}

std::vector<UnusableFile> unusableFiles()
{
    const auto text = [] (auto make) { return [make] { return textBytes (make()); }; };
    const auto value = [] (const char* key, auto makeValue)
    { return [key, makeValue] { return SettingsFileTest::fileWithValue (key, makeValue()); }; };
    const auto fixed = [] (const char* v) { return [v] { return juce::String (v); }; };
    // Markup 200,000 levels deep, escaped: text to the file's own structure, an element only once
    // the value itself is parsed.
    const auto deepEscaped = [] { return juce::String::repeatedString ("&lt;a&gt;", 200000); };

    return {
        { "Empty" },
        { "CutOff", text (fixed (R"(<?xml version="1.0"?><PROPERTIES><VALUE name="x" val="1")")) },
        { "OtherRoot", text (fixed (R"(<SETTINGS><VALUE name="x" val="1"/></SETTINGS>)")) },
        { "Binary", [] { return juce::MemoryBlock ("\x00\xff\x13VC2!\x00", 8); } },
        { "DeepElements", text ([] { return "<PROPERTIES>" + juce::String::repeatedString ("<a>", 200); }) },
        { "NotUtf8", []
          {
              static const char notUtf8[] = "<PROPERTIES a=\"\xf1\"/>\xf1";
              return juce::MemoryBlock (notUtf8, sizeof (notUtf8) - 1);
          } },
        { "Oversized", text ([] { return "<PROPERTIES/>" + juce::String::repeatedString (" ", (int) VxSettingsFile::maxFileBytes); }) },
        { "StateOfNegativeSize", value ("filterState", fixed ("-1.AAAA")) },
        { "StateLargerThanItsCharacters", value ("filterState", fixed ("2000000000.AAAA")) },
        { "StateWithForeignCharacters", value ("filterState", fixed ("3.AB=D")) },
        { "StateWithoutSize", value ("filterState", fixed (".AAAA")) },
        { "DeepMarkupAsDeviceSetup", value ("audioSetup", deepEscaped) },
        { "DeepMarkupAsAnotherKey", value ("notes", deepEscaped) },
        // Deeper than any document of ours, in a file of ordinary size.
        { "DeeperMarkupThanOursAsDeviceSetup", value ("audioSetup", [] { return juce::String::repeatedString ("&lt;a&gt;", 40); }) },
        { "DeeperMarkupThanOursAsAnotherKey", value ("notes", [] { return "  " + juce::String::repeatedString ("&lt;a&gt;", 40); }) },
        // The parser's time grows with references times the length of their value.
        { "ReferencesWithoutEnd", value ("lastStateFile", [] { return juce::String::repeatedString ("&amp;", 100000); }) },
        { "Fifo", {}, nullptr, true },
        { "LinkToDevZero", {}, "/dev/zero" },
    };
}

// Names the case in the test's description.
void PrintTo (const UnusableFile& unusable, std::ostream* out)
{
    *out << unusable.name;
}

struct UnusableSettingsFile : SettingsFileTest, ::testing::WithParamInterface<UnusableFile>
{
};
} // namespace

TEST_P (UnusableSettingsFile, CountsAsAbsentIsKeptAsideWholeAndHarmsNothing)
{
    const auto& unusable = GetParam();
    const auto bytes = unusable.bytes ? unusable.bytes() : juce::MemoryBlock();
    const auto path = file.getFullPathName();
    if (unusable.fifo)
        ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0644), 0);
    else if (unusable.link != nullptr)
        ASSERT_TRUE (juce::File (unusable.link).createSymbolicLink (file, true));
    else // (replaceWithData deletes the file when given no bytes)
        ASSERT_TRUE (bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto type = entryType (file);

    // A reader that blocks fails here instead of stopping the test: opening the FIFO's other end
    // lets it go on.
    std::unique_ptr<VxSettingsFile> settings;
    auto reading = std::async (std::launch::async, [&] { settings = std::make_unique<VxSettingsFile> (file); });
    if (reading.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        ADD_FAILURE() << "reading the file blocked";
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }
    reading.wait();
    ASSERT_NE (settings, nullptr);

    EXPECT_EQ (settings->getLoadOutcome(), VxSettingsFile::LoadOutcome::invalid);
    EXPECT_EQ (settings->getAllProperties().size(), 0);
    EXPECT_TRUE (settings->getBoolValue ("shouldMuteInput", true));

    // What the application goes on to do with the keys: the holder decodes the state and parses
    // the device setup, the next write parses every value that looks like markup.
    juce::MemoryBlock state;
    EXPECT_FALSE (state.fromBase64Encoding (settings->getValue ("filterState")));
    EXPECT_EQ (settings->getXmlValue ("audioSetup"), nullptr);
    settings->setValue ("windowX", 3);
    ASSERT_TRUE (settings->save());
    EXPECT_EQ (VxSettingsFile (file).getIntValue ("windowX"), 3);

    // The entry is kept as it was, under the first name for a kept file.
    const auto kept = file.getSiblingFile ("TOLVEN.settings.invalid");
    EXPECT_EQ (settings->getSetAsideFile(), kept);
    EXPECT_EQ (entryType (kept), type);
    if (unusable.link != nullptr)
        EXPECT_EQ (linkText (kept), unusable.link);
    else if (! unusable.fifo)
        EXPECT_EQ (bytesOf (kept), bytes);
}

INSTANTIATE_TEST_SUITE_P (SettingsFileTest, UnusableSettingsFile, ::testing::ValuesIn (unusableFiles()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SettingsFileTest, EveryUnusableFileIsKeptUnderItsOwnNumber)
{
    const char* contents[] = { "<PROPERTIES", "<OTHER/>", "not markup" };
    for (const auto* content : contents)
    {
        ASSERT_TRUE (file.replaceWithText (content));
        VxSettingsFile settings (file);
        EXPECT_EQ (settings.getLoadOutcome(), VxSettingsFile::LoadOutcome::invalid);
        settings.setValue ("windowX", 3);
        ASSERT_TRUE (settings.save());
    }
    EXPECT_EQ (file.getSiblingFile ("TOLVEN.settings.invalid").loadFileAsString(), "<PROPERTIES");
    EXPECT_EQ (file.getSiblingFile ("TOLVEN.settings.invalid.2").loadFileAsString(), "<OTHER/>");
    EXPECT_EQ (file.getSiblingFile ("TOLVEN.settings.invalid.3").loadFileAsString(), "not markup");
    EXPECT_EQ (VxSettingsFile (file).getIntValue ("windowX"), 3);
}

TEST_F (SettingsFileTest, AWriteNeverParsesMarkupThatCouldTakeTheStack)
{
    VxSettingsFile settings (file);
    settings.setValue ("notes", juce::String::repeatedString ("<a>", 200000));
    EXPECT_TRUE (settings.save());
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (SettingsFileTest, TemporariesOfInterruptedWritesAreRemovedAtStart)
{
    // The file kept as a link: a write puts its temporary beside the file the link leads to.
    const auto dotfiles = folder.getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory().wasOk());
    const auto target = dotfiles.getChildFile ("tolven.xml");
    ASSERT_TRUE (VxSettingsFile (target).save());
    ASSERT_TRUE (target.createSymbolicLink (file, true));

    // An hour old, links and folders too.
    const auto makeOld = [] (const juce::File& f)
    {
        const timespec times[2] = { { ::time (nullptr) - 3600, 0 }, { ::time (nullptr) - 3600, 0 } };
        EXPECT_EQ (::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0);
        return f;
    };
    const auto make = [&] (const juce::File& f, bool old = true)
    {
        EXPECT_TRUE (f.replaceWithText ("partial"));
        return old ? makeOld (f) : f;
    };
    const juce::File stale[] = {
        make (folder.getChildFile (".TOLVEN.settings.tmp-0123abcd")),
        make (folder.getChildFile (".TOLVEN.settings.tmp-7f")),
        make (dotfiles.getChildFile (".tolven.xml.tmp-00c0ffee")),
    };
    const juce::File kept[] = {
        // A write of another running instance may still be under way.
        make (folder.getChildFile (".TOLVEN.settings.tmp-deadbeef"), false),
        // Not names a write of this file makes.
        make (folder.getChildFile (".TOLVEN.settings.tmp-later")),
        make (folder.getChildFile (".TOLVEN.settings.tmp-123456789")),
        make (folder.getChildFile (".other.settings.tmp-0123abcd")),
        make (folder.getChildFile (".tolven.xml.tmp-0123abcd")),
        make (dotfiles.getChildFile (".TOLVEN.settings.tmp-0123abcd")),
        make (folder.getChildFile ("TOLVEN.settings.invalid")),
    };
    // Only plain files: a folder or a link of such a name is not one.
    const auto folderOfThatName = folder.getChildFile (".TOLVEN.settings.tmp-00000001");
    ASSERT_TRUE (folderOfThatName.createDirectory().wasOk());
    makeOld (folderOfThatName);
    const auto linkOfThatName = folder.getChildFile (".TOLVEN.settings.tmp-00000002");
    ASSERT_TRUE (kept[1].createSymbolicLink (linkOfThatName, true));
    makeOld (linkOfThatName);

    VxSettingsFile settings (file);
    EXPECT_EQ (settings.getLoadOutcome(), VxSettingsFile::LoadOutcome::loaded);
    for (const auto& f : stale)
        EXPECT_FALSE (f.exists()) << f.getFullPathName();
    for (const auto& f : kept)
        EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();
    EXPECT_TRUE (folderOfThatName.isDirectory());
    EXPECT_EQ (entryType (linkOfThatName), (mode_t) S_IFLNK);
}

TEST_F (SettingsFileTest, AFileKeptAsALinkOrWithItsOwnPermissionsStaysSo)
{
    const auto dotfiles = folder.getChildFile ("dotfiles");
    const auto target = dotfiles.getChildFile ("TOLVEN.settings");
    const juce::String relative = "dotfiles/TOLVEN.settings";
    const struct
    {
        const char* name;
        juce::String link;   // what the settings path holds: a link to this, or the file itself
    } cases[] = {
        { "plain file", {} },
        { "absolute link", target.getFullPathName() },
        { "relative link", relative },
    };

    for (const auto& [name, link] : cases)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (dotfiles.deleteRecursively() && dotfiles.createDirectory().wasOk());
        ASSERT_TRUE (file.deleteFile());
        const auto real = link.isEmpty() ? file : target;
        ASSERT_TRUE (real.replaceWithText (R"(<PROPERTIES><VALUE name="windowX" val="1"/></PROPERTIES>)"));
        ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);
        if (link.isNotEmpty())
            ASSERT_EQ (::symlink (link.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        {
            VxSettingsFile settings (file);
            EXPECT_EQ (settings.getIntValue ("windowX"), 1);
            settings.setValue ("windowX", 2);
            ASSERT_TRUE (settings.save());
        }

        EXPECT_EQ (entryType (file), link.isEmpty() ? (mode_t) S_IFREG : (mode_t) S_IFLNK);
        EXPECT_EQ (linkText (file), link);
        EXPECT_EQ (VxSettingsFile (real).getIntValue ("windowX"), 2);
        EXPECT_EQ (permissions (real), (mode_t) 0600);
        // Nothing but the file (and the link) is left.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
        EXPECT_EQ (dotfiles.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), link.isEmpty() ? 0 : 1);
    }

    // A new file is made as any other the program writes.
    ASSERT_TRUE (file.deleteFile());
    const auto mask = ::umask (0);
    ::umask (mask);
    {
        VxSettingsFile settings (file);
        settings.setValue ("windowX", 4);
        ASSERT_TRUE (settings.save());
    }
    EXPECT_EQ (permissions (file), (mode_t) (0666 & ~mask));
}

TEST_F (SettingsFileTest, ALinkThatLeadsToNoFileIsNeitherReplacedNorWrittenThrough)
{
    const auto dotfiles = folder.getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory().wasOk());
    const juce::File leadsTo[] = { dotfiles.getChildFile ("gone.settings"), dotfiles };
    for (const auto& destination : leadsTo)
    {
        SCOPED_TRACE (destination.getFullPathName());
        file.deleteFile();
        ASSERT_TRUE (destination.createSymbolicLink (file, true));

        VxSettingsFile settings (file);
        EXPECT_NE (settings.getLoadOutcome(), VxSettingsFile::LoadOutcome::loaded);
        settings.setValue ("windowX", 2);
        EXPECT_FALSE (settings.save());
        EXPECT_TRUE (settings.needsToBeSaved());
        EXPECT_EQ (linkText (file), destination.getFullPathName());
        EXPECT_FALSE (dotfiles.getChildFile ("gone.settings").exists());
        EXPECT_EQ (dotfiles.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
        // (The framework would take a link to a folder for the folder.)
        ::unlink (file.getFullPathName().toRawUTF8());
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
        { "/srv/Einstellungen-f\xc3\xbcr-mich", juce::File (juce::String::fromUTF8 ("/srv/Einstellungen-f\xc3\xbcr-mich/TOLVEN.settings")) },
        { "relative/cfg", juce::File ("~/.config/TOLVEN.settings") },
        { "", juce::File ("~/.config/TOLVEN.settings") },
        // Bytes that are not UTF-8 name no folder a string could hold.
        { "/srv/f\xfcr-mich", juce::File ("~/.config/TOLVEN.settings") },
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
