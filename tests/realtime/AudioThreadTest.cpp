// What the audio thread does while a player and a host use the program: it allocates nothing, takes
// no lock, never waits and writes nothing, inside the libraries it calls too. Blocks run on a thread
// of their own, as a device or host runs them, while this thread is the message thread.
#include "AudioThreadCalls.h"

#include "../../bench/PluckedStrings.h"
#include "../ChainTestSupport.h"
#include "VxMessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int blockSize = 128;
constexpr int numBlocks = 400;

// The framework's parameter notification takes two locks of its own (the parameter's listener lock
// and the tree's listener list) before it reaches any listener of ours; no code of ours can avoid
// them. Registered last, this listener is called first, and counting resumes from there.
struct CountFromHere : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String&, float) override { AudioThreadCalls::resume(); }
};

struct Scenario
{
    const char* name;
    int routing;
    bool midiInEveryBlock;
    // Counted: what a host does on its processing thread before it asks for the block.
    std::function<void (VxPluginAudioProcessor&, int block)> asTheHostDoes;
    // Between message-loop turns on the message thread, as the player would.
    std::function<void (VxPluginAudioProcessor&, int turn)> asThePlayerDoes;
};

// Every parameter moved on the processing thread, as a VST3 host delivers automation, and the
// stage-mode actions asked for as host programs.
void automateEverything (VxPluginAudioProcessor& p, int block)
{
    for (auto* parameter : p.getParameters())
    {
        AudioThreadCalls::pause();
        parameter->setValueNotifyingHost (block % 2 == 0 ? 0.8f : 0.3f);
        AudioThreadCalls::resume();
    }
    if (block % 10 == 5)
        p.setCurrentProgram (1 + (block / 10) % 20);
}
} // namespace

TEST (AudioThread, CountersSeeTheCLibraryFromEveryLibrary)
{
    const int devNull = ::open ("/dev/null", O_WRONLY);
    ASSERT_GE (devNull, 0);
    std::mutex mutex;

    AudioThreadCalls::start();
    ::free (::strdup ("inside the C library")); // its malloc is ours too
    delete new juce::String ("a text long enough to need the heap, made in libstdc++'s operator new");
    { const std::lock_guard<std::mutex> hold (mutex); }
    (void) ! ::write (devNull, "x", 1);
    const auto seen = AudioThreadCalls::stop();
    ::close (devNull);

    EXPECT_GE (seen.allocations, 2);
    EXPECT_GE (seen.frees, 2);
    EXPECT_GE (seen.locks, 1);
    EXPECT_GE (seen.writes, 1);
}

// Parameter callbacks and program changes ask on every call whether they run on the message thread;
// the framework answers under a mutex.
TEST (AudioThread, MessageThreadIsRecognisedWithoutALock)
{
    auto askElsewhere = []
    {
        bool answer = true;
        AudioThreadCalls::Counts seen;
        std::thread ([&]
        {
            AudioThreadCalls::start();
            answer = VxMessageThread::isCurrent();
            seen = AudioThreadCalls::stop();
        }).join();
        return std::make_pair (answer, seen.locks);
    };

    VxMessageThread::forget();
    EXPECT_FALSE (askElsewhere().first); // nothing noted: the framework's answer
    EXPECT_TRUE (VxMessageThread::isCurrent());

    const auto [answer, locks] = askElsewhere();
    EXPECT_FALSE (answer);
    EXPECT_EQ (locks, 0);
}

TEST (AudioThread, ProcessingCallsNothingThatCouldStallIt)
{
    const auto irFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const juce::File responses[] { testsupport::writeTestImpulseResponse (irFolder.getChildFile ("rt-a.wav"), 48000.0, 2400, 1),
                                   testsupport::writeTestImpulseResponse (irFolder.getChildFile ("rt-b.wav"), 48000.0, 9600, 2) };

    const Scenario scenarios[] {
        { "every unit on, modulation before the amplifier", 0, false, {}, {} },
        { "every unit on, modulation after the amplifier", 1, false, {}, {} },
        { "every unit on, stereo modulation", 2, false, {}, {} },
        { "MIDI in every block", 2, true, {}, {} },
        { "automation of every parameter and program changes from the processing thread", 2, false, automateEverything, {} },
        { "impulse responses changed by the player", 2, false, {},
          [&] (VxPluginAudioProcessor& p, int turn) { if (turn % 4 == 0) p.selectImpulseResponse (responses[(turn / 4) % 2]); } },
    };

    const auto input = makePluckedStrings (48000.0, 3.0);

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);
        VxPluginAudioProcessor p;
        testsupport::switchEverythingOn (p, scenario.routing);
        testsupport::setParameter (p.apvts, "fxVisible", 0.0f); // the tuner page: analysis and mute run
        testsupport::setParameter (p.apvts, "isTunerMuted", 0.0f);
        p.prepareToPlay (48000.0, blockSize);

        CountFromHere countFromHere;
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                p.apvts.addParameterListener (ranged->paramID, &countFromHere);

        juce::MidiBuffer noMidi, someMidi, mostMidi;
        someMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);
        someMidi.addEvent (juce::MidiMessage::programChange (1, 2), 40);
        for (int i = 0; i < VxPluginAudioProcessor::maxPendingMidiEvents; ++i)
            mostMidi.addEvent (juce::MidiMessage::controllerEvent (1, 20, i % 128), i % blockSize);

        AudioThreadCalls::Counts seen;
        std::atomic<bool> finished { false };
        std::thread processing ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            // The hand-off's buffer may grow once, to the most MIDI a block hands over.
            if (scenario.midiInEveryBlock)
            {
                buffer.clear();
                p.processBlock (buffer, mostMidi);
            }

            for (int n = 0; n < numBlocks; ++n)
            {
                buffer.copyFrom (0, 0, input.data() + (size_t) (n * blockSize) % (input.size() - blockSize), blockSize);
                buffer.clear (1, 0, blockSize);
                auto& midi = scenario.midiInEveryBlock ? someMidi : noMidi;

                AudioThreadCalls::start();
                if (scenario.asTheHostDoes)
                    scenario.asTheHostDoes (p, n);
                p.processBlock (buffer, midi);
                const auto block = AudioThreadCalls::stop();

                if (seen.total() == 0 && block.total() != 0)
                {
                    std::fprintf (stderr, "%s: block %d: %s\n", scenario.name, n, block.describe().c_str());
                    AudioThreadCalls::printKeptCalls();
                }
                seen += block;

                // About the pace of a device, so that the message thread and the convolution's
                // loader do their part in between.
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
            finished = true;
        });

        for (int turn = 0; ! finished.load(); ++turn)
        {
            testsupport::pumpFor (5);
            if (scenario.asThePlayerDoes)
                scenario.asThePlayerDoes (p, turn);
        }
        processing.join();

        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                p.apvts.removeParameterListener (ranged->paramID, &countFromHere);

        EXPECT_EQ (seen.total(), 0) << seen.describe();
    }
}
