#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace
{
// Every test starts from a first run, with a HOME of its own: the library, the stage-mode
// document and the settings live there, and many tests install, edit or delete them. The test
// runner gives each process a fresh HOME too; this keeps a plain run of the whole binary (all
// tests in one process) and a filtered run just as independent.
class TemporaryHomePerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { home = std::make_unique<testsupport::ScopedTemporaryHome>(); }
    void OnTestEnd (const ::testing::TestInfo&) override { home.reset(); }

    std::unique_ptr<testsupport::ScopedTemporaryHome> home;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new TemporaryHomePerTest);
    // Processors, timers and the OSC receiver need JUCE's message manager on this thread.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
