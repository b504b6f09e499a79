#include "TestSupport.h"
#include "VxImpulseResponseProbe.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <fstream>
#include <random>
#include <thread>

using testsupport::setParameter;

namespace
{
juce::File testFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tolven-cabinet-test");
    folder.createDirectory();
    return folder;
}

std::vector<float> makeResponse (int length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> h ((size_t) length);
    for (int i = 0; i < length; ++i)
        h[(size_t) i] = noise (generator) * std::exp (-8.0f * (float) i / (float) length);
    return h;
}

juce::File writeWav (const juce::String& name, const std::vector<float>& h, double rate)
{
    const auto file = testFolder().getChildFile (name);
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
    EXPECT_NE (writer, nullptr);
    const float* channels[] = { h.data() };
    writer->writeFromFloatArrays (channels, 1, (int) h.size());
    return file;
}

// A RIFF/WAVE file put together by hand, so the header can say anything.
juce::File writeRawWav (const juce::String& name, int channels, int rate, int bits, juce::uint32 declaredDataBytes, int actualDataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + actualDataBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) declaredDataBytes);
    for (int i = 0; i < actualDataBytes; ++i)
        out.writeByte ((char) (i * 7));
    const auto file = testFolder().getChildFile (name);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// A 32-bit float RIFF/WAVE file with the given samples, written by hand so they can be anything.
juce::File writeFloatWav (const juce::String& name, int channels, const std::vector<float>& samples)
{
    juce::MemoryOutputStream out;
    const int dataBytes = (int) samples.size() * 4;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (3);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt (48000 * channels * 4);
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (float v : samples)
        out.writeFloat (v);
    const auto file = testFolder().getChildFile (name);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// What the cabinet should play for an impulse: the response normalised to an energy of 1/64, times
// the cabinet gain.
std::vector<float> expectedOutput (const std::vector<float>& h, float cabGain)
{
    double energy = 0.0;
    for (float v : h)
        energy += (double) v * v;
    std::vector<float> out (h.size());
    for (size_t i = 0; i < h.size(); ++i)
        out[i] = (float) (h[i] * 0.125 / std::sqrt (energy) * cabGain);
    return out;
}

// Plays an impulse every eight blocks until the output equals `expected` (the loader runs on its own
// thread and the convolution cross-fades to a new response), or the time runs out.
bool playsResponse (VxPluginAudioProcessor& processor, const std::vector<float>& expected, int timeoutMs = 5000)
{
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        std::vector<float> out;
        for (int b = 0; b < 8; ++b)
        {
            buffer.clear();
            if (b == 0)
                buffer.setSample (0, 0, 1.0f);
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 128);
        }
        double worst = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max (worst, (double) std::abs (out[i] - (i < expected.size() ? expected[i] : 0.0f)));
        if (worst < 2e-5)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

long peakResidentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stol (line.substr (6));
    return 0;
}
} // namespace

TEST (Cabinet, ImpulseGivesTheNormalisedResponseTimesTheCabinetGain)
{
    const auto h = makeResponse (300, 1);
    const auto defaultResponse = makeResponse (200, 2);

    VxPluginAudioProcessor processor;
    processor.defaultIrFile = writeWav ("default.wav", defaultResponse, 48000.0);
    EXPECT_EQ (processor.selectImpulseResponse (writeWav ("cab.wav", h, 48000.0)), testFolder().getChildFile ("cab.wav"));
    setParameter (processor.apvts, "isCabOn", 1.0f);

    processor.prepareToPlay (48000.0, 128);
    EXPECT_FALSE (processor.irReloadPending.load());
    EXPECT_EQ (processor.cabGain, 2.8f);
    EXPECT_TRUE (playsResponse (processor, expectedOutput (h, 2.8f)));

    // Cabinet off, response changed, cabinet on: the first block with the cabinet on starts the load.
    const auto other = makeResponse (400, 3);
    setParameter (processor.apvts, "isCabOn", 0.0f);
    processor.selectImpulseResponse (writeWav ("other.wav", other, 48000.0));
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
        processor.processBlock (buffer, midi);
    EXPECT_TRUE (processor.irReloadPending.load());
    setParameter (processor.apvts, "isCabOn", 1.0f);
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.irReloadPending.load());
    EXPECT_TRUE (playsResponse (processor, expectedOutput (other, 2.8f)));

    // A preparation in between loads the waiting response and clears the request.
    setParameter (processor.apvts, "isCabOn", 0.0f);
    processor.selectImpulseResponse (writeWav ("cab.wav", h, 48000.0));
    processor.prepareToPlay (48000.0, 256);
    EXPECT_FALSE (processor.irReloadPending.load());
    setParameter (processor.apvts, "isCabOn", 1.0f);
    EXPECT_TRUE (playsResponse (processor, expectedOutput (h, 2.8f)));
}

TEST (Cabinet, GainFollowsTheRate)
{
    VxPluginAudioProcessor processor;
    const struct { double rate; float gain; } rows[] = { { 44100.0, 2.8f }, { 88200.0, 2.8f }, { 95999.0, 2.8f },
                                                         { 96000.0, 2.0f }, { 192000.0, 2.0f }, { 48000.0, 2.8f } };
    for (const auto& row : rows)
    {
        processor.prepareToPlay (row.rate, 128);
        EXPECT_EQ (processor.cabGain, row.gain) << row.rate;
    }
}

TEST (Cabinet, HostileFilesFallBackToTheDefault)
{
    const auto defaultResponse = makeResponse (250, 4);
    VxPluginAudioProcessor processor;
    processor.defaultIrFile = writeWav ("default.wav", defaultResponse, 48000.0);

    const auto tooLong = writeWav ("eleven_seconds.wav", std::vector<float> (8000 * 11, 0.01f), 8000.0);
    const auto notAudio = testFolder().getChildFile ("text.wav");
    notAudio.replaceWithText ("not a wave file");
    // Special files would block the open or read without end.
    const auto fifo = testFolder().getChildFile ("fifo.wav");
    fifo.deleteFile();
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto zeroLink = testFolder().getChildFile ("zero.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));
    const juce::File hostile[] = {
        writeRawWav ("huge.wav", 1, 48000, 8, 0x80000000u, 64),  // declares 2^31 frames
        writeRawWav ("rate0.wav", 1, 0, 16, 64, 64),             // sample rate 0
        writeRawWav ("empty.wav", 1, 48000, 16, 0, 0),           // 0 frames
        writeRawWav ("fast.wav", 1, 500000, 16, 64, 64),         // above 384 kHz
        writeRawWav ("noChannels.wav", 0, 48000, 16, 64, 64),
        // So many channels that the framework's reader delivers no frames at all.
        writeRawWav ("manyChannels.wav", 2881, 48000, 16, 2881 * 2 * 4, 2881 * 2 * 4),
        writeRawWav ("nineChannels.wav", 9, 48000, 16, 9 * 2 * 64, 9 * 2 * 64),
        writeFloatWav ("nan.wav", 1, std::vector<float> (256, std::numeric_limits<float>::quiet_NaN())),
        writeFloatWav ("oneInfinity.wav", 2, [] { std::vector<float> v (512, 0.1f); v[301] = std::numeric_limits<float>::infinity(); return v; }()),
        fifo,
        zeroLink,
        // A sampler chunk claiming millions of loops: the framework's reader spends gigabytes on it
        // (found by fuzzing).
        juce::File (TOLVEN_SOURCE_DIR "/tests/fuzz/seeds/ir/sampler-chunk-loops.wav"),
        tooLong,
        notAudio,
        testFolder().getChildFile ("missing.wav"),
    };

    for (const auto& file : hostile)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        EXPECT_FALSE (VxImpulseResponseProbe::isAcceptable (file));
        EXPECT_EQ (processor.selectImpulseResponse (file), processor.defaultIrFile);
    }

    // A writer that skipped the probe: preparation checks again and plays the default.
    processor.currentIrFile.set (hostile[1]);
    setParameter (processor.apvts, "isCabOn", 1.0f);
    processor.prepareToPlay (48000.0, 128);
    EXPECT_TRUE (playsResponse (processor, expectedOutput (defaultResponse, 2.8f)));

    // Without a loadable default nothing is queued and the cabinet keeps what it has.
    processor.defaultIrFile = testFolder().getChildFile ("missing.wav");
    EXPECT_EQ (processor.selectImpulseResponse (hostile[0]), juce::File());
    EXPECT_FALSE (processor.irReloadPending.load());
    EXPECT_TRUE (playsResponse (processor, expectedOutput (defaultResponse, 2.8f)));
}

TEST (Cabinet, ProbeTakesOneToEightChannelsOfFiniteSamples)
{
    for (const int channels : { 1, 2, 8 })
    {
        std::vector<float> samples ((size_t) channels * 300, 0.0f);
        samples[0] = 1.0f;
        const auto file = writeFloatWav ("channels" + juce::String (channels) + ".wav", channels, samples);
        EXPECT_TRUE (VxImpulseResponseProbe::isAcceptable (file)) << channels;
    }
}

TEST (Cabinet, ProbeTakesOnlyTheDepthsTheReaderDecodes)
{
    // Integer PCM of every depth in its container of whole bytes, with a click in the middle.
    const auto writeDepth = [] (int bits)
    {
        const int container = (bits + 7) / 8, frames = 300;
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (36 + frames * container);
        out.write ("WAVE", 4);
        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (1);
        out.writeInt (48000);
        out.writeInt (48000 * container);
        out.writeShort ((short) container);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt (frames * container);
        for (int i = 0; i < frames * container; ++i)
            out.writeByte (i == (frames / 2) * container + container - 1 ? (char) 0x40 : (char) (bits == 8 ? 0x80 : 0));
        const auto file = testFolder().getChildFile ("depth" + juce::String (bits) + ".wav");
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    };

    const std::pair<int, bool> rows[] = { { 8, true }, { 12, false }, { 16, true }, { 20, false }, { 24, true }, { 32, true } };
    for (const auto& [bits, acceptable] : rows)
        EXPECT_EQ (VxImpulseResponseProbe::isAcceptable (writeDepth (bits)), acceptable) << bits << " bits";

    std::vector<float> samples (300, 0.0f);
    samples[150] = 0.5f;
    EXPECT_TRUE (VxImpulseResponseProbe::isAcceptable (writeFloatWav ("depthFloat.wav", 1, samples)));
}

TEST (Cabinet, LoadCapBoundsWhatAHeaderCanAskFor)
{
    // Straight into a convolution, past the probe, as a file replaced after it was probed would go.
    const auto huge = writeRawWav ("huge.wav", 1, 48000, 8, 0x80000000u, 64);
    const long before = peakResidentKilobytes();

    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 512 } };
    convolution.prepare ({ 48000.0, 128, 1 });
    convolution.loadImpulseResponse (huge, juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::no,
                                     VxImpulseResponseProbe::maxLoadSamples, juce::dsp::Convolution::Normalise::yes);

    std::vector<float> block (128, 0.0f);
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (convolution.getCurrentIRSize() != (int) VxImpulseResponseProbe::maxLoadSamples && juce::Time::getMillisecondCounter() < end)
    {
        float* channels[] = { block.data() };
        juce::dsp::AudioBlock<float> audio (channels, 1, block.size());
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_EQ (convolution.getCurrentIRSize(), (int) VxImpulseResponseProbe::maxLoadSamples);
    for (float v : block)
        EXPECT_TRUE (std::isfinite (v));

    // 2^31 frames would be 8 GiB of floats; the cap holds it to the longest acceptable response.
    EXPECT_LT (peakResidentKilobytes() - before, 1024L * 1024L);
}
