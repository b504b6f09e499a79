// Parameter changes and impulse-response changes from another thread while blocks are processed.
// Built and run under ThreadSanitizer by the test command.
#include "../bench/PluckedStrings.h"
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (Threading, ParameterAndImpulseResponseChangesDuringProcessing)
{
    VxPluginAudioProcessor p;
    testsupport::switchEverythingOn (p, 1);
    const int block = 128;
    p.prepareToPlay (48000.0, block);

    // The two impulse responses are written with different sample rates, 48000 and 44100, and
    // different other arguments, so each swap hands the processor a different file.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("threading-irs");
    folder.createDirectory();
    const juce::File irs[] = { testsupport::writeTestImpulseResponse (folder.getChildFile ("a.wav"), 48000.0, 2400, 1),
                               testsupport::writeTestImpulseResponse (folder.getChildFile ("b.wav"), 44100.0, 4000, 2) };

    // Set to false only after all 3000 blocks; the changer reads it every round, and the atomic
    // keeps that read from racing with the write.
    std::atomic<bool> running { true };
    std::thread changer ([&]
    {
        juce::Random random (7);
        auto& params = p.getParameters();
        int round = 0;
        while (running.load())
        {
            // Any of the processor's parameters may be picked, with any normalised value from 0 to
            // 1.
            auto* param = params[random.nextInt (params.size())];
            param->setValueNotifyingHost (random.nextFloat());
            // Every 50th round swaps the impulse response: round 50 picks irs[1], round 100
            // irs[0], and so on, followed by the reload flag.
            if (++round % 50 == 0)
            {
                p.currentIrFile.set (irs[(round / 50) % 2]);
                p.irReloadPending = true;
            }
            std::this_thread::yield();
        }
    });

    const auto input = makePluckedStrings (48000.0, 2.0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int n = 0; n < 3000; ++n)
    {
        // The offset wraps modulo input.size() - block, so each read of block samples stays inside
        // the input.
        buffer.copyFrom (0, 0, input.data() + (size_t) (n * block) % (input.size() - block), block);
        buffer.clear (1, 0, block);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    // The changer captures the processor by reference, so it is stopped and joined before the
    // processor goes out of scope.
    running = false;
    changer.join();
    testsupport::pumpFor (20);
}

// Hosts may ask for the saved state from a thread of their own while the player loads presets
// and states on the message thread.
TEST (Threading, StateReadFromAnotherThreadWhilePresetsAndStatesLoad)
{
    VxPluginAudioProcessor p;
    const auto irFolder = p.irFolder;
    const juce::File irs[] = { testsupport::writeTestImpulseResponse (irFolder.getChildFile ("ThreadA.wav"), 48000.0, 64, 1),
                               testsupport::writeTestImpulseResponse (irFolder.getChildFile ("ThreadB.wav"), 48000.0, 64, 2) };
    const auto userFolder = p.presetFolder.getChildFile ("User");
    juce::File presets[2];
    // Each preset is saved while a different impulse response is current, so the two presets
    // differ in it.
    for (int i = 0; i < 2; ++i)
    {
        p.currentIrFile.set (irs[i]);
        presets[i] = userFolder.getChildFile ("Thread" + juce::String (i) + ".xml");
        ASSERT_TRUE (p.savePresetFile (presets[i]));
    }
    juce::MemoryBlock savedState;
    p.getStateInformation (savedState);

    std::atomic<bool> running { true };
    std::atomic<int> reads { 0 };
    std::thread host ([&]
    {
        while (running.load())
        {
            juce::MemoryBlock bytes;
            p.getStateInformation (bytes);
            auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
            // An unreadable state ends the thread at once. reads then stops growing, the loop
            // below runs on to its round cap, and the final count check fails as well.
            if (xml == nullptr)
            {
                ADD_FAILURE() << "state not readable";
                return;
            }
            const auto preset = xml->getStringAttribute ("activePreset");
            const auto ir = xml->getStringAttribute ("cab_IRid");
            // The preset may be empty because the loop below clears activePresetFile every seventh
            // round. Otherwise each attribute must equal one of the full paths written above, not
            // a mixture.
            EXPECT_TRUE (preset.isEmpty() || preset == presets[0].getFullPathName() || preset == presets[1].getFullPathName()) << preset;
            EXPECT_TRUE (ir == irs[0].getFullPathName() || ir == irs[1].getFullPathName()) << ir;
            reads.fetch_add (1);
        }
    });

    // Runs at least 60 rounds and keeps going until the host thread has made 20 reads; the break
    // after round 10000 ends it if the reader stops.
    for (int round = 0; round < 60 || reads.load() < 20; ++round)
    {
        p.loadPresetFile (presets[round % 2], true, round % 3 == 0);
        if (round % 5 == 0)
            p.setStateInformation (savedState.getData(), (int) savedState.getSize());
        // Rounds 0, 7, 14 and so on clear the active preset. The others point it at the preset not
        // just loaded, e.g. round 1 loads presets[1] and marks presets[0].
        p.activePresetFile = round % 7 == 0 ? juce::File() : presets[(round + 1) % 2];
        if (round > 10000)
            break;
    }
    running = false;
    host.join();
    EXPECT_GE (reads.load(), 20);
    testsupport::pumpFor (20);
}
