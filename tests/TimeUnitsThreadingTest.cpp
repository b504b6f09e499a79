/*
 * Two tests drive the processor's time-based effects (delay, reverb, chorus and phaser) from two
 * threads at once. The first runs processBlock on a background thread standing in for the audio
 * thread. Meanwhile the test thread changes parameters, flips the units on and off, resets them,
 * and calls the delay and reverb timer callbacks directly. Its only assertion is that every output
 * sample stays finite. The second switches delay and reverb from short-lived threads, then checks
 * that the spill-over flag changes at once while the timer only starts or stops after the message
 * loop is pumped.
 */
#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using testsupport::setParameter;

// Parameter changes, switch-on clears, spill-over starts and resets from the message thread while
// the audio thread runs the delay, reverb, chorus and phaser: nothing may race or tear.
TEST (TimeUnitsThreading, ParameterChangesWhileBlocksRun)
{
    VxPluginAudioProcessor p;
    // Both spill-over switches and the delay's digital/analog switch are on before prepareToPlay,
    // so the audio thread starts with them set.
    for (const char* id : { "isDelayOn", "isReverbOn", "isChorusOn", "isPhaserOn", "isDelaySpillOverOn",
                            "isReverbSpillOverOn", "isDelayDigitalAnalog" })
        setParameter (p.apvts, id, 1.0f);
    setParameter (p.apvts, "isChorusMonoStereo", 2.0f);
    setParameter (p.apvts, "isPhaserMonoStereo", 1.0f);
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    // The audio thread only records a bad sample in this flag; the check runs once, after the
    // join.
    std::atomic<bool> allFinite { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int block = 0;
        while (running.load())
        {
            buffer.clear();
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, 0.3f * (float) std::sin (0.02 * (block * 256 + i)));
            p.processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (0, i)) || ! std::isfinite (buffer.getSample (1, i)))
                    allFinite.store (false);
            ++block;
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        // v steps 0, 0.1, ... 0.9 and repeats every ten rounds, and paired parameters get 1 - v,
        // e.g. level 0.9 goes with feedback 0.1.
        const float v = (float) (round % 10) / 10.0f;
        setParameter (p.apvts, "delayLevel", v);
        setParameter (p.apvts, "delayFeedback", 1.0f - v);
        // delayBpm runs from 40 to 166 in steps of 14, and the time division from 0 to 14.
        setParameter (p.apvts, "delayBpm", 40.0f + 14.0f * (float) (round % 10));
        setParameter (p.apvts, "delayTimeDivision", (float) (round % 15));
        setParameter (p.apvts, "isDelayMonoStereo", (float) (round % 2));
        setParameter (p.apvts, "reverbLevel", v);
        setParameter (p.apvts, "chorusLevel", v);
        setParameter (p.apvts, "chorusRate", 1.0f - v);
        setParameter (p.apvts, "chorusDepth", v);
        setParameter (p.apvts, "phaserLevel", v);
        setParameter (p.apvts, "phaserRate", 1.0f - v);
        setParameter (p.apvts, "phaserDepth", v);
        // Even rounds switch all four units off and odd rounds switch them on, so every round
        // flips them.
        const float on = (float) (round % 2);
        for (const char* id : { "isDelayOn", "isReverbOn", "isChorusOn", "isPhaserOn" })
            setParameter (p.apvts, id, on);
        // Resets happen on rounds 0, 7, 14 and so on. The timer callbacks on rounds 0, 5, 10 and
        // so on are called straight from this thread, in place of the message thread's timers.
        if (round % 7 == 0)
            p.resetTimeBasedEffects();
        if (round % 5 == 0)
        {
            p.delayUnit.timerCallback();
            p.reverbUnit.timerCallback();
        }
        // Five milliseconds per round leave the audio thread many blocks between changes; the 40
        // rounds last at least 200 ms.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    running.store (false);
    audio.join();
    EXPECT_TRUE (allFinite.load());
}

// A host may switch the delay and the reverb on its automation thread, where the framework's timers
// must not be touched: spill-over starts there at once, and its timer follows on the message thread.
TEST (TimeUnitsThreading, SpillOverTimersFollowSwitchesMadeOnAnAutomationThread)
{
    VxPluginAudioProcessor p;
    // Pairs each unit's switch ids with its timer base and spill-over flag, so one loop body
    // checks delay and reverb alike.
    struct Unit
    {
        const char* onId;
        const char* spillOverId;
        juce::Timer& timer;
        std::atomic<bool>& spillOverActive;
    };
    const Unit units[] { { "isDelayOn", "isDelaySpillOverOn", p.delayUnit, p.delayUnit.spillOverActive },
                         { "isReverbOn", "isReverbSpillOverOn", p.reverbUnit, p.reverbUnit.spillOverActive } };

    for (const auto& unit : units)
    {
        SCOPED_TRACE (unit.onId);
        setParameter (p.apvts, unit.spillOverId, 1.0f);
        setParameter (p.apvts, unit.onId, 1.0f);

        // The switch-off runs on a short-lived thread that is joined at once, standing in for a
        // host's automation thread.
        std::thread ([&] { setParameter (p.apvts, unit.onId, 0.0f); }).join();
        // The flag is already set when the join returns, before any pumping. The timer only shows
        // as running once pumpUntil has let the message thread work.
        EXPECT_TRUE (unit.spillOverActive.load());
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return unit.timer.isTimerRunning(); }));
        EXPECT_EQ (unit.timer.getTimerInterval(), 15000);

        std::thread ([&] { setParameter (p.apvts, unit.onId, 1.0f); }).join();
        // Switching back on clears the flag at once on the other thread, while the timer stop
        // again waits for the message thread.
        EXPECT_FALSE (unit.spillOverActive.load());
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! unit.timer.isTimerRunning(); }));
    }
}
