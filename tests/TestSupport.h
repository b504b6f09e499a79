#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace testsupport
{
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
        home.deleteRecursively();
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

inline void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

inline void setParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    auto* p = apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}
} // namespace testsupport
