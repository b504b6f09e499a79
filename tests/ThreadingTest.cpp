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

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("threading-irs");
    folder.createDirectory();
    const juce::File irs[] = { testsupport::writeTestImpulseResponse (folder.getChildFile ("a.wav"), 48000.0, 2400, 1),
                               testsupport::writeTestImpulseResponse (folder.getChildFile ("b.wav"), 44100.0, 4000, 2) };

    std::atomic<bool> running { true };
    std::thread changer ([&]
    {
        juce::Random random (7);
        auto& params = p.getParameters();
        int round = 0;
        while (running.load())
        {
            auto* param = params[random.nextInt (params.size())];
            param->setValueNotifyingHost (random.nextFloat());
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
        buffer.copyFrom (0, 0, input.data() + (size_t) (n * block) % (input.size() - block), block);
        buffer.clear (1, 0, block);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    running = false;
    changer.join();
    testsupport::pumpFor (20);
}
