#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport
{
// Removes a file or a folder with everything in it by the names as they are on disk, links as
// links. The framework's own directory reading overflows its buffer on a name that is not UTF-8,
// so the tests never clean up through it.
inline void removeAll (const std::string& path)
{
    std::error_code error;
    std::filesystem::remove_all (path, error);
}

inline void removeAll (const juce::File& file) { removeAll (file.getFullPathName().toStdString()); }

// A name as raw bytes that are not UTF-8: Latin-1 "a" with grave accent, then a space (0xe0 0x20),
// as files copied from an old system are named.
inline const std::string latin1Plate = "Plate \xe0 la carte";

// Renames an entry the test made (a file, or a folder with its content) to a name of raw bytes, with
// a plain system call, and removes it again with everything in it when it goes.
class ScopedRawName
{
public:
    ScopedRawName (const juce::File& entry, const std::string& rawName)
        : path (entry.getParentDirectory().getFullPathName().toStdString() + "/" + rawName),
          made (std::rename (entry.getFullPathName().toRawUTF8(), path.c_str()) == 0)
    {
    }
    ~ScopedRawName() { removeAll (path); }
    ScopedRawName (const ScopedRawName&) = delete;
    ScopedRawName& operator= (const ScopedRawName&) = delete;

    const std::string path;
    const bool made;
};

// Makes isStandaloneApp() answer true while it lives, as it does inside the application.
class ScopedStandalone
{
public:
    ScopedStandalone() : previous (juce::JUCEApplicationBase::createInstance)
    {
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    }
    ~ScopedStandalone() { juce::JUCEApplicationBase::createInstance = previous; }

private:
    juce::JUCEApplicationBase::CreateInstanceFunction previous;
};

// A fresh, empty HOME (with Documents and Desktop) while it lives, so that a test that installs,
// edits or deletes library files starts from a first run also when all tests share one process.
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""),
          home (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tolven-test-home", ""))
    {
        home.getChildFile ("Documents").createDirectory();
        home.getChildFile ("Desktop").createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTemporaryHome()
    {
        ::setenv ("HOME", previous.c_str(), 1);
        removeAll (home);
    }

    const juce::File& getHome() const noexcept { return home; }

private:
    std::string previous;
    juce::File home;
};

// Runs the message loop until the condition holds or the time runs out.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Waits until UDP port 9093 can be bound without address reuse, as the processor binds it: other
// programs on this machine (other test runs among them) may hold it for a while.
inline bool waitForOscPort (int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        {
            juce::DatagramSocket probe (false);
            probe.setEnablePortReuse (false);
            if (probe.bindToPort (9093))
                return true;
        }
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (20);
    }
}

inline void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

inline void setParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    auto* p = apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// FNV-1a over the bit patterns of the samples: two renderings hash alike only when every sample is
// the same float, bit for bit. Chained through `hash` to cover several channels.
inline uint64_t hashBits (const std::vector<float>& samples, uint64_t hash = 14695981039346656037ull)
{
    for (float s : samples)
    {
        uint32_t bits;
        std::memcpy (&bits, &s, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// Block lengths that cycle through odd sizes, single samples and the usual ones, as hosts send them.
inline int irregularBlock (int index)
{
    static constexpr int sizes[] = { 128, 1, 511, 64, 37, 256, 2 };
    return sizes[index % 7];
}
} // namespace testsupport
