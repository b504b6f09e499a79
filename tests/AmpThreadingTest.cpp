// Parameter changes and cabinet responses handed to the audio thread while it runs. Under
// ThreadSanitizer these show any hand-over that is not clean.
#include "TestSupport.h"
#include "VxAmp.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

// A control thread calls parameterChanged in a tight loop while this thread pushes 400 blocks of
// 128 samples through process. Only finiteness is asserted; any race is left for ThreadSanitizer
// to report.
TEST (AmpThreading, ParameterChangesWhileBlocksRun)
{
    std::ifstream in (std::string (TOLVEN_TEST_DATA_DIR) + "/amp_parity/model.json", std::ios::binary);
    const std::string text { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };

    auto amp = std::make_unique<VxAmp>();
    amp->channel1Model.loadChannelModel (text.data(), text.size());
    amp->channel2Model.loadChannelModel (text.data(), text.size());
    amp->prepare (48000.0);
    amp->reset();

    std::atomic<bool> running { true };
    std::thread controls ([&]
    {
        const char* ids[] = { "gain_1", "gain_2", "volume_1", "volume_2", "treble_1", "middle_2", "bass_1", "ch1orCh2" };
        int n = 0;
        while (running.load())
        {
            const char* id = ids[n % 8];
            // ch1orCh2 is index 7, so it is visited at n = 7, 15, 23 and gets n/8 % 2 = 0, 1, 0,
            // switching the channel on each visit. The other ids get (n % 19) - 9, which lies in
            // -9..9; because 8 and 19 share no factor, every id eventually sees every value.
            const float value = juce::String (id) == "ch1orCh2" ? (float) (n / 8 % 2) : (float) (n % 19) - 9.0f;
            // Gain values are folded to |value|/9, which lies in 0..1.
            amp->parameterChanged (id, juce::String (id).startsWith ("gain") ? std::abs (value) / 9.0f : value);
            ++n;
            std::this_thread::yield();
        }
    });

    std::vector<float> block (128);
    for (int b = 0; b < 400; ++b)
    {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 0.3f * std::sin (0.02f * (float) (b * 128 + (int) i));
        amp->process (block.data(), (int) block.size());
        for (float v : block)
            ASSERT_TRUE (std::isfinite (v));
    }
    // The thread must be stopped and joined before amp, which it uses by reference, goes out of
    // scope.
    running.store (false);
    controls.join();
}

// An audio thread runs processBlock in a loop while this thread switches among three cabinet
// responses and moves volume and gain, 60 times at about 2 ms intervals.
TEST (AmpThreading, CabinetResponseChangedWhileBlocksRun)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tolven-cabinet-threading");
    folder.createDirectory();
    juce::Array<juce::File> files;
    for (int f = 0; f < 3; ++f)
    {
        // Lengths of 200, 250 and 300 samples, each a decaying sine of a different frequency, so
        // every switch changes both the size and the content.
        std::vector<float> h ((size_t) (200 + 50 * f));
        for (size_t i = 0; i < h.size(); ++i)
            h[i] = std::sin (0.3f * (float) (i * (size_t) (f + 1))) * std::exp (-0.02f * (float) i);
        const auto file = folder.getChildFile ("cab" + juce::String (f) + ".wav");
        juce::WavAudioFormat format;
        // The writer owns the stream and is released at the end of each pass, so each file is
        // finished before the processor reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 32, {}, 0));
        const float* channels[] = { h.data() };
        writer->writeFromFloatArrays (channels, 1, (int) h.size());
        files.add (file);
    }

    VxPluginAudioProcessor processor;
    processor.defaultIrFile = files[0];
    processor.selectImpulseResponse (files[0]);
    testsupport::setParameter (processor.apvts, "isCabOn", 1.0f);
    testsupport::setParameter (processor.apvts, "isAmpOn", 1.0f);
    processor.prepareToPlay (48000.0, 128);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            // One impulse per block, so every block passes through the cabinet convolution.
            buffer.setSample (0, 0, 0.5f);
            processor.processBlock (buffer, midi);
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        processor.selectImpulseResponse (files[i % 3]);
        // Volume cycles through -12..11 and gain through 0.0..0.9.
        testsupport::setParameter (processor.apvts, "volume_1", (float) (i % 24) - 12.0f);
        testsupport::setParameter (processor.apvts, "gain_1", (float) (i % 10) / 10.0f);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    running.store (false);
    audio.join();
}
