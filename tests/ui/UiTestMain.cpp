#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // JUCE installs its X error handlers only for an application; without them the first harmless
    // X error (an unknown atom) ends the process. Pretend to be one while the window system starts,
    // then answer as a plug-in again; tests that need the application's answers say so themselves.
    const auto previous = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Desktop::getInstance().getDisplays();
    juce::JUCEApplicationBase::createInstance = previous;

    return RUN_ALL_TESTS();
}
