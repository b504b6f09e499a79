// The processor's whole life, many times over: construction (with a fresh library installation now
// and then), preparation, blocks on an audio thread, host calls from another thread, OSC control
// arriving on the port, asynchronous updates in flight, destruction. Built and run under
// AddressSanitizer and ThreadSanitizer by the test command.
#include "../bench/PluckedStrings.h"
#include "ChainTestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
#if defined(__SANITIZE_THREAD__)
constexpr int defaultRounds = 12;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int defaultRounds = 40;
#else
constexpr int defaultRounds = 150;
#endif

// TOLVEN_STRESS_ROUNDS sets a longer run by hand.
int rounds()
{
    if (const char* text = std::getenv ("TOLVEN_STRESS_ROUNDS"))
        return juce::jmax (1, std::atoi (text));
    return defaultRounds;
}

// Other programs on the machine may listen on the same port: the stage-mode document gives this
// run its own OSC addresses, so that neither acts on the other's messages.
const juce::String oscPrefix = "/stress" + juce::String ((int) ::getpid());

void writePrivateStageModeDocument (const juce::File& library)
{
    const auto text = juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize)
                          .replace ("\": \"/", "\": \"" + oscPrefix + "/");
    const auto file = library.getChildFile ("Presets/StageMode.json");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}

// Stage-mode control over the network, as a foot controller sends it, for as long as it lives.
class OscFootController
{
public:
    OscFootController()
    {
        thread = std::thread ([this]
        {
            juce::OSCSender sender;
            if (! sender.connect ("127.0.0.1", 9093))
                return;
            const char* actions[] = { "next_scene", "slot_1", "slot_2", "compressor", "amp_ch", "delay",
                                      "reverb", "tap_tempo", "prev_slot", "dyn_control", "unknown", "tuner" };
            int i = 0;
            while (running.load())
            {
                const auto address = "/TOLVEN" + oscPrefix + "/" + actions[i++ % (int) std::size (actions)];
                sender.send (juce::OSCMessage (juce::OSCAddressPattern (address), 1.0f));
                sent.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    ~OscFootController()
    {
        running = false;
        thread.join();
    }

    std::atomic<int> sent { 0 };

private:
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace

TEST (LifecycleThreading, ConstructPrepareRunDestroyRepeatedly)
{
    const auto library = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TOLVEN");
    const auto input = makePluckedStrings (48000.0, 1.0);
    OscFootController footController;

    struct Setting { double rate; int block; };
    const Setting settings[] = { { 48000.0, 128 }, { 44100.0, 64 }, { 96000.0, 512 }, { 48000.0, 256 } };

    const int total = rounds();
    for (int round = 0; round < total; ++round)
    {
        SCOPED_TRACE (round);
        // Now and then a first start: the library is installed again while the port is busy.
        if (round % 5 == 0)
            library.deleteRecursively();
        writePrivateStageModeDocument (library);

        auto processor = std::make_unique<VxPluginAudioProcessor>();
        auto& p = *processor;
        if (round % 2 == 0)
            testsupport::switchEverythingOn (p, round % 3);
        const auto setting = settings[round % (int) std::size (settings)];
        p.prepareToPlay (setting.rate, setting.block);

        std::atomic<bool> running { true };
        std::atomic<bool> allFinite { true };
        std::atomic<int> blocks { 0 };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, setting.block);
            juce::MidiBuffer midi;
            size_t position = 0;
            while (running.load())
            {
                const int n = setting.block;
                if (position + (size_t) n > input.size())
                    position = 0;
                buffer.copyFrom (0, 0, input.data() + position, n);
                buffer.clear (1, 0, n);
                position += (size_t) n;

                // A foot controller's program changes: the block hands them to the message thread.
                midi.clear();
                if (blocks.load() % 16 == 0)
                    midi.addEvent (juce::MidiMessage::programChange (1, (blocks.load() / 16) % 20), 0);
                p.processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    if (! std::isfinite (buffer.getMagnitude (ch, 0, n)))
                        allFinite = false;
                blocks.fetch_add (1);
            }
        });

        // A host's own thread: automation (its hook goes to the message thread) and state reads.
        std::thread host ([&]
        {
            juce::Random random (round);
            auto& parameters = p.getParameters();
            while (running.load())
            {
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
                juce::MemoryBlock state;
                p.getStateInformation (state);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

        // The message thread serves OSC messages, MIDI hand-offs and deferred hooks meanwhile.
        const int minimumBlocks = 20;
        testsupport::pumpUntil ([&] { return blocks.load() >= minimumBlocks; }, 5000);
        testsupport::pumpFor (10);

        running = false;
        audio.join();
        host.join();
        EXPECT_TRUE (allFinite.load());
        EXPECT_GE (blocks.load(), minimumBlocks);

        // Destroyed with updates still queued: the next round's processor must not receive them.
        if (round % 2 == 1)
            std::thread ([&] { p.setCurrentProgram (3); }).join();
        processor.reset();
    }

    testsupport::pumpFor (20);
    EXPECT_GT (footController.sent.load(), 0);
}
