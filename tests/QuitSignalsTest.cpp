#include "TestSupport.h"
#include "VxQuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>

TEST (QuitSignalsTest, SigtermAndSigintBecomeQuitRequestsOnTheMessageThread)
{
    const auto disposition = [] (int sig)
    {
        struct sigaction current {};
        ::sigaction (sig, nullptr, &current);
        return current.sa_handler;
    };
    const auto termBefore = disposition (SIGTERM), intBefore = disposition (SIGINT);

    int requests = 0;
    bool onMessageThread = true;
    {
        VxQuitSignals signals ([&] {
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            ++requests;
        });
        ASSERT_TRUE (signals.isActive());

        // Without the hand-over either signal would end this test program.
        ::raise (SIGTERM);
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return requests == 1; }));

        // From another thread, twice at once: at least one request, each on the message thread.
        std::thread ([] {
            ::kill (::getpid(), SIGINT);
            ::kill (::getpid(), SIGTERM);
        }).join();
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return requests >= 2; }));
        testsupport::pumpFor (50);
        EXPECT_LE (requests, 3);
        EXPECT_TRUE (onMessageThread);
    }

    // Afterwards the signals behave as before.
    EXPECT_EQ (disposition (SIGTERM), termBefore);
    EXPECT_EQ (disposition (SIGINT), intBefore);
}
