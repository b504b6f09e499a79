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
#include <functional>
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

// A host that builds, prepares, releases and destroys its instance on a thread of its own, as LV2
// hosts do, while the framework's message thread runs beside it. Control that arrives before the
// instance is prepared, or after the host released it, must wait for the next preparation: acted
// on then, not before (the host's wrapper would not be whole) and not lost.
TEST (LifecycleThreading, ControlWaitsWhileTheHostBuildsOrHasReleasedTheInstance)
{
    ASSERT_TRUE (testsupport::waitForOscPort());
    const auto library = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TOLVEN");
    writePrivateStageModeDocument (library);

    // The message thread (this one) keeps dispatching while the host's thread works: the processor
    // holds the message thread while it is built and destroyed.
    auto onHostThread = [] (const std::function<void()>& work)
    {
        std::atomic<bool> done { false };
        std::thread host ([&] { work(); done = true; });
        const bool finished = testsupport::pumpUntil ([&] { return done.load(); }, 60000);
        host.join();
        EXPECT_TRUE (finished);
    };
    auto raw = [] (VxPluginAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); };

    auto sendAction = [&] (const char* action)
    {
        juce::OSCSender osc;
        ASSERT_TRUE (osc.connect ("127.0.0.1", 9093));
        ASSERT_TRUE (osc.send (juce::OSCMessage (juce::OSCAddressPattern ("/TOLVEN" + oscPrefix + "/" + action))));
    };

    std::unique_ptr<VxPluginAudioProcessor> processor;
    onHostThread ([&] { processor = std::make_unique<VxPluginAudioProcessor>(); });
    auto& p = *processor;
    ASSERT_TRUE (p.isOscAvailable());
    EXPECT_FALSE (p.isControlOpen());

    sendAction ("delay");
    testsupport::pumpFor (300);
    EXPECT_EQ (raw (p, "isDelayOn"), 0.0f) << "acted on before the host prepared the instance";

    onHostThread ([&] { p.prepareToPlay (48000.0, 256); });
    EXPECT_TRUE (p.isControlOpen());
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return raw (p, "isDelayOn") == 1.0f; }, 5000)) << "lost while waiting";

    onHostThread ([&] { p.releaseResources(); });
    EXPECT_FALSE (p.isControlOpen());
    sendAction ("delay");
    onHostThread ([&] { p.setCurrentProgram (12); }); // action 11: the compressor
    testsupport::pumpFor (300);
    EXPECT_EQ (raw (p, "isDelayOn"), 1.0f) << "acted on after the host released the instance";
    EXPECT_EQ (raw (p, "isCompOn"), 0.0f) << "acted on after the host released the instance";

    onHostThread ([&] { p.prepareToPlay (44100.0, 128); });
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return raw (p, "isDelayOn") == 0.0f && raw (p, "isCompOn") == 1.0f; }, 5000));

    onHostThread ([&] { processor.reset(); });
}
