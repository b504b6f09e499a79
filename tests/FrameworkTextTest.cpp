// Bytes from outside the program that are not UTF-8 (a Latin-1 file name, HOME, a device or port
// name) reach the framework's string without a length in many places of its own. The string must
// hold what its decoder reads, and never more than it made room for.
#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"
#include "VxUtf8.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

extern char** environ;

namespace
{
// By the bytes up to the terminating zero: the string's own length stops where its decoder does.
bool isUtf8 (const juce::String& text)
{
    return VxUtf8::isValid (text.toRawUTF8(), std::strlen (text.toRawUTF8()));
}

::testing::AssertionResult allUtf8 (const juce::StringArray& texts)
{
    for (const auto& text : texts)
        if (! isUtf8 (text))
            return ::testing::AssertionFailure() << "a name holds bytes that are not UTF-8";
    return ::testing::AssertionSuccess();
}

// Something long after the bad bytes, so that a copy of the raw bytes would leave the string's
// allocation far behind.
const std::string tail (64, 'x');
} // namespace

TEST (FrameworkText, UndecodableBytesEndTheTextInsideItsAllocation)
{
    struct Row
    {
        const char* name;
        std::string bytes;
        const char* decoded;   // what the string holds: the text before the first undecodable byte
    };
    const Row rows[] = {
        { "a lone continuation byte", "ab\x80" + tail, "ab" },
        { "a Latin-1 a-grave before a space", "\xE0 la carte" + tail, "" },
        { "a two-byte lead before a letter", "x\xC0y" + tail, "x" },
        { "a four-byte lead before a space", "caf\xF0 " + tail, "caf" },
        { "well-formed UTF-8 is kept whole", "caf\xC3\xA9 \xE2\x82\xAC" + tail, nullptr },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const std::string expected = row.decoded != nullptr ? row.decoded : row.bytes;
        const juce::String fromPointer (juce::CharPointer_UTF8 (row.bytes.c_str()));
        const auto fromUtf8 = juce::String::fromUTF8 (row.bytes.c_str());
        for (const auto* text : { &fromPointer, &fromUtf8 })
        {
            EXPECT_EQ (std::string (text->toRawUTF8()), expected);
            EXPECT_TRUE (isUtf8 (*text));
        }
    }
}

TEST (FrameworkText, FolderEntryNamedInLatin1)
{
    namespace fs = std::filesystem;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tolven-latin1", "");
    ASSERT_TRUE (folder.createDirectory());
    const fs::path path (folder.getFullPathName().toStdString());
    std::ofstream (path / "Plate \xE0 la carte.wav") << "RIFF";
    std::ofstream (path / "Clean.wav") << "RIFF";

    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        names.add (file.getFileName());

    EXPECT_TRUE (allUtf8 (names));
    EXPECT_TRUE (names.contains ("Clean.wav"));
    std::error_code ignored;
    fs::remove_all (path, ignored);
}

// The processor finds its library from HOME when it is constructed.
TEST (FrameworkText, ProcessorUnderALatin1Home)
{
    namespace fs = std::filesystem;
    const fs::path testHome (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString());
    const fs::path latin1Home = testHome / ("caf\xE0 home" + tail);
    fs::create_directories (latin1Home / "Documents");
    const std::string previous = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    ::setenv ("HOME", latin1Home.c_str(), 1);

    {
        VxPluginAudioProcessor processor;
        EXPECT_TRUE (isUtf8 (processor.dataFolder.getFullPathName()));
        EXPECT_TRUE (isUtf8 (processor.irFolder.getFullPathName()));
    }

    ::setenv ("HOME", previous.c_str(), 1);
    // The framework reads the folder's name only up to its first byte that is not UTF-8, so it
    // cannot delete it.
    std::error_code ignored;
    fs::remove_all (latin1Home, ignored);
}

// ALSA lists the devices of the user's ~/.asoundrc with the names and descriptions written there.
TEST (FrameworkText, AlsaDeviceDescribedInLatin1)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const std::string config = "pcm.tolven_latin1 {\n  type null\n  hint {\n    show on\n"
                               "    description \"Amp \xE0 la carte\"\n  }\n}\n"
                               "pcm.\"caf\xE0 device\" {\n  type null\n  hint.description \"Cafe\"\n}\n";
    std::ofstream (home.getChildFile (".asoundrc").getFullPathName().toStdString()) << config;

    std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    ASSERT_NE (type, nullptr);
    type->scanForDevices();
    const auto outputs = type->getDeviceNames (false), inputs = type->getDeviceNames (true);

    EXPECT_TRUE (allUtf8 (outputs));
    EXPECT_TRUE (allUtf8 (inputs));
    // The devices were read: each by the text before its first byte that is not UTF-8.
    EXPECT_TRUE (outputs.contains ("Amp ")) << outputs.joinIntoString (" | ");
    EXPECT_TRUE (outputs.contains ("Cafe")) << outputs.joinIntoString (" | ");
    home.getChildFile (".asoundrc").deleteFile();
}

// Any JACK client names its ports as it likes; the framework reads every port name when it
// scans for devices.
TEST (FrameworkText, JackPortNamedInLatin1)
{
    if (::access ("/usr/bin/jackd", X_OK) != 0)
        GTEST_SKIP() << "no JACK server installed";

    jack_set_error_function ([] (const char*) {});
    jack_set_info_function ([] (const char*) {});

    // A private dummy server, in a process group of its own.
    const std::string server = "tolven-text-" + std::to_string ((int) ::getpid());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);
    const char* arguments[] = { "jackd", "-n", server.c_str(), "-d", "dummy", "-r", "48000", "-p", "128", nullptr };
    pid_t jackd = 0;
    const int spawned = posix_spawn (&jackd, "/usr/bin/jackd", &actions, &attributes, const_cast<char**> (arguments), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ASSERT_EQ (spawned, 0);

    jack_client_t* client = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (client == nullptr && std::chrono::steady_clock::now() < deadline)
    {
        jack_status_t status {};
        client = jack_client_open ("tolven\xE0 probe", (jack_options_t) (JackNoStartServer | JackServerName), &status, server.c_str());
        if (client == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    if (client != nullptr)
    {
        EXPECT_NE (jack_port_register (client, "out\xE0 x", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0), nullptr);

        ::setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
        std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        juce::StringArray names;
        if (type != nullptr)
        {
            type->scanForDevices();
            names.addArray (type->getDeviceNames (false));
            names.addArray (type->getDeviceNames (true));
        }
        ::unsetenv ("JACK_DEFAULT_SERVER");

        EXPECT_TRUE (allUtf8 (names));
        // The scan reached the server.
        EXPECT_TRUE (names.contains ("system")) << names.joinIntoString (" | ");
        jack_client_close (client);
    }
    else
        ADD_FAILURE() << "the JACK server did not start";

    ::kill (-jackd, SIGTERM);
    for (int i = 0; i < 100 && ::waitpid (jackd, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    if (::waitpid (jackd, nullptr, WNOHANG) == 0)
    {
        ::kill (-jackd, SIGKILL);
        ::waitpid (jackd, nullptr, 0);
    }
}
