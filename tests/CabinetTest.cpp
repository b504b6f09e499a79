#include "TestSupport.h"
#include "VxImpulseResponseProbe.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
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

// An AIFF file at 48 kHz put together by hand, its sound-data chunk before or after the common one.
juce::File writeRawAiff (const juce::String& name, int channels, int bits, int frames, int dataBytes, bool soundDataFirst)
{
    juce::MemoryOutputStream common, soundData;
    common.write ("COMM", 4);
    common.writeIntBigEndian (18);
    common.writeShortBigEndian ((short) channels);
    common.writeIntBigEndian (frames);
    common.writeShortBigEndian ((short) bits);
    const unsigned char rate48k[] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    common.write (rate48k, sizeof (rate48k));
    soundData.write ("SSND", 4);
    soundData.writeIntBigEndian (8 + dataBytes);
    soundData.writeIntBigEndian (0);
    soundData.writeIntBigEndian (0);
    for (int i = 0; i < dataBytes; ++i)
        soundData.writeByte ((char) (i * 7));

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + (int) (common.getDataSize() + soundData.getDataSize()));
    out.write ("AIFF", 4);
    out << (soundDataFirst ? soundData : common).getMemoryBlock() << (soundDataFirst ? common : soundData).getMemoryBlock();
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

long residentKilobytes (const char* key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (key, 0) == 0)
            return std::stol (line.substr (std::strlen (key)));
    return 0;
}

long peakResidentKilobytes() { return residentKilobytes ("VmHWM:"); }

// Starts the peak over from what the process holds now, which it returns.
long restartPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
    return residentKilobytes ("VmRSS:");
}

// Runs blocks through the convolution until it has taken a response of `size` samples from its
// loader thread, or the time runs out.
bool takesResponseOfSize (juce::dsp::Convolution& convolution, int size, int timeoutMs)
{
    std::vector<float> block (128, 0.0f);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (convolution.getCurrentIRSize() != size && juce::Time::getMillisecondCounter() < end)
    {
        float* channels[] = { block.data() };
        juce::dsp::AudioBlock<float> audio (channels, 1, block.size());
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    for (float v : block)
        if (! std::isfinite (v))
            return false;
    return convolution.getCurrentIRSize() == size;
}

// The samples of a file's first channel, as the framework's reader decodes them.
std::vector<float> firstChannelOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// The chunks given, in a RIFF/WAVE form.
juce::MemoryBlock riffWave (const juce::MemoryBlock& chunks)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (4 + (int) chunks.getSize());
    out.write ("WAVE", 4);
    out << chunks;
    return out.getMemoryBlock();
}

juce::MemoryBlock chunkOf (const char* id, const juce::MemoryBlock& body)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) body.getSize());
    out << body;
    if (body.getSize() % 2 != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

// A mono response of `frames` floats at 48 kHz with the chunks given before and after its samples.
juce::MemoryBlock responseWith (int frames, std::initializer_list<juce::MemoryBlock> before, std::initializer_list<juce::MemoryBlock> after = {})
{
    juce::MemoryOutputStream format, samples, chunks;
    format.writeShort (3);
    format.writeShort (1);
    format.writeInt (48000);
    format.writeInt (48000 * 4);
    format.writeShort (4);
    format.writeShort (32);
    const auto h = makeResponse (frames, 9);
    for (float v : h)
        samples.writeFloat (v);
    chunks << chunkOf ("fmt ", format.getMemoryBlock());
    for (const auto& c : before)
        chunks << c;
    chunks << chunkOf ("data", samples.getMemoryBlock());
    for (const auto& c : after)
        chunks << c;
    return riffWave (chunks.getMemoryBlock());
}

juce::MemoryBlock repeated (const juce::String& head, const juce::MemoryBlock& part, int times)
{
    juce::MemoryOutputStream out;
    out << head;
    for (int i = 0; i < times; ++i)
        out << part;
    return out.getMemoryBlock();
}

juce::MemoryBlock littleEndianWords (std::initializer_list<juce::uint32> words)
{
    juce::MemoryOutputStream out;
    for (auto w : words)
        out.writeInt ((int) w);
    return out.getMemoryBlock();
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
    // A header that ends the file before its chunks, as a writer that could not go back to it may
    // leave it.
    const auto shortForm = writeRawWav ("shortForm.wav", 1, 48000, 16, 64, 64);
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (shortForm.loadFileAsData (bytes));
        bytes.copyFrom (littleEndianWords ({ 4 }).getData(), 4, 4);
        ASSERT_TRUE (shortForm.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    const auto zeroLink = testFolder().getChildFile ("zero.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));
    const auto rateOutside = [] (const char* rate) { return juce::String ("its sample rate is ") + rate + " Hz; 8000 to 384000 Hz can be used"; };
    const auto piped = [] (const char* held, const char* claimed)
    {
        return juce::String ("its header claims ") + claimed + " bytes of samples but the file holds " + held
               + ", as a WAV written to a pipe or cut short does";
    };
    const juce::String notNumbers = "it holds samples that are not numbers (NaN or infinity)";
    // Each with the reason the player is told.
    const struct { juce::File file; juce::String why; } hostile[] = {
        { writeRawWav ("huge.wav", 1, 48000, 8, 0x80000000u, 64), piped ("64", "2147483648") }, // declares 2^31 frames
        { writeRawWav ("rate0.wav", 1, 0, 16, 64, 64), rateOutside ("0") },
        { writeRawWav ("empty.wav", 1, 48000, 16, 0, 0), "it holds no samples" },
        { shortForm, "its header says it ends at byte 12, before its format or its samples" },
        { writeRawWav ("fast.wav", 1, 500000, 16, 64, 64), rateOutside ("500000") },
        { writeRawWav ("noChannels.wav", 0, 48000, 16, 64, 64), "it has no channels" },
        // So many channels that the framework's reader delivers no frames at all.
        { writeRawWav ("manyChannels.wav", 2881, 48000, 16, 2881 * 2 * 4, 2881 * 2 * 4), "it has 2881 channels; at most 8 can be used" },
        { writeRawWav ("nineChannels.wav", 9, 48000, 16, 9 * 2 * 64, 9 * 2 * 64), "it has 9 channels; at most 8 can be used" },
        { writeRawWav ("twelveBits.wav", 1, 48000, 12, 64, 64), "its samples have 12 bits; 8, 16, 24 or 32 can be used" },
        { writeFloatWav ("nan.wav", 1, std::vector<float> (256, std::numeric_limits<float>::quiet_NaN())), notNumbers },
        { writeFloatWav ("oneInfinity.wav", 2, [] { std::vector<float> v (512, 0.1f); v[301] = std::numeric_limits<float>::infinity(); return v; }()),
          notNumbers },
        { fifo, "it is not a plain file" },
        { zeroLink, "it is not a plain file" },
        { testFolder(), "it is a folder" },
        // A sampler chunk claiming millions of loops: the framework's reader spends gigabytes on it
        // (found by fuzzing).
        { juce::File (TOLVEN_SOURCE_DIR "/tests/fuzz/seeds/ir/sampler-chunk-loops.wav"),
          "its \"smpl\" chunk claims 1397312621 bytes, but the file holds only 54 of them" },
        // A format chunk whose byte rate the framework's reader divides by a rate of -1 (found by
        // fuzzing): SIGFPE.
        { juce::File (TOLVEN_SOURCE_DIR "/tests/fuzz/seeds/ir/format-byte-rate-int-min-over-rate-minus-one.wav"), rateOutside ("4294967295") },
        // ffmpeg writing to a pipe cannot know the length: 0xFFFFFFFF.
        { juce::File (TOLVEN_TEST_DATA_DIR "/wav-tools/ffmpeg-piped.wav"), piped ("1920", "4294967295") },
        { tooLong, "it is 11.0 s long; at most 10.0 s can be used" },
        { notAudio, "it is not a WAV file" },
        { testFolder().getChildFile ("missing.wav"), "it cannot be found" },
    };

    for (const auto& [file, why] : hostile)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        EXPECT_EQ (VxImpulseResponseProbe::problemWith (file), why);
        EXPECT_EQ (processor.selectImpulseResponse (file), processor.defaultIrFile);
    }

    // A writer that skipped the probe: preparation checks again and plays the default.
    processor.currentIrFile.set (hostile[1].file);
    setParameter (processor.apvts, "isCabOn", 1.0f);
    processor.prepareToPlay (48000.0, 128);
    EXPECT_TRUE (playsResponse (processor, expectedOutput (defaultResponse, 2.8f)));

    // Without a loadable default nothing is queued and the cabinet keeps what it has.
    processor.defaultIrFile = testFolder().getChildFile ("missing.wav");
    EXPECT_EQ (processor.selectImpulseResponse (hostile[0].file), juce::File());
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

TEST (Cabinet, ProbeReadsTheFormatChunkBeforeTheReader)
{
    // A RIFF/WAVE file of 64 frames with a click, whose format chunk says whatever the row says.
    struct Row
    {
        const char* what;
        juce::uint16 tag, channels;
        juce::uint32 rate, byteRate;
        juce::uint16 blockAlign, bits;
        juce::uint32 formatBytes; // 14 stops before the depth, 18 adds an empty extension, 40 is extensible
        const char* subFormat;    // for the extensible form: the coding's GUID, 16 bytes
        bool acceptable;
    };
    static const char pcm[] = "\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
    static const char ieeeFloat[] = "\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
    static const char ambisonicPcm[] = "\x01\x00\x00\x00\x21\x07\xd3\x11\x86\x44\xc8\xc1\xca\x00\x00\x00";
    static const char adpcm[] = "\x02\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
    // Above 64 bits the reader divides the byte rate by the rate as signed numbers: INT_MIN / -1
    // traps (SIGFPE) on x86 and ended the program.
    const Row trap = { "depth above 64, rate 0xffffffff, byte rate 0x80000000", 1, 1, 0xffffffffu, 0x80000000u, 0, 72, 16, nullptr, false };
    const Row rows[] = {
        { "PCM, 16 bits, stereo", 1, 2, 48000, 192000, 4, 16, 16, nullptr, true },
        { "float, 32 bits, with an empty extension", 3, 1, 44100, 176400, 4, 32, 18, nullptr, true },
        { "extensible PCM, 24 bits", 0xfffe, 2, 48000, 288000, 6, 24, 40, pcm, true },
        { "extensible float", 0xfffe, 1, 96000, 384000, 4, 32, 40, ieeeFloat, true },
        { "extensible PCM in ambisonic order", 0xfffe, 4, 48000, 384000, 8, 16, 40, ambisonicPcm, true },
        // The reader ignores both fields at these depths; other programs play such files too.
        { "byte rate and block align that disagree", 1, 1, 48000, 12345, 7, 16, 16, nullptr, true },
        // Above 64 bits the reader takes the frame from byte rate / rate: 2 bytes, so 16 bits.
        { "depth above 64, frame from the byte rate", 1, 1, 48000, 96000, 2, 72, 16, nullptr, true },
        trap,
        { "depth above 64, frame from the byte rate not whole samples", 1, 2, 48000, 240000, 5, 72, 16, nullptr, false },
        { "depth above 64, byte rate above INT_MAX", 1, 1, 48000, 0xfffffff0u, 2, 72, 16, nullptr, false },
        { "ADPCM", 2, 1, 48000, 24000, 256, 4, 16, nullptr, false },
        { "Vorbis inside a WAV", 0x674f, 1, 48000, 24000, 1, 16, 16, nullptr, false },
        { "extensible ADPCM", 0xfffe, 1, 48000, 96000, 2, 16, 40, adpcm, false },
        { "extensible without its sub-format", 0xfffe, 1, 48000, 96000, 2, 16, 18, nullptr, false },
        { "format chunk that ends before the depth", 1, 1, 48000, 96000, 2, 0, 14, nullptr, false },
        { "float of 16 bits (the reader would decode integers)", 3, 1, 48000, 96000, 2, 16, 16, nullptr, false },
        { "float of 64 bits", 3, 1, 48000, 384000, 8, 64, 16, nullptr, false },
        { "no channels", 1, 0, 48000, 0, 0, 16, 16, nullptr, false },
        { "nine channels", 1, 9, 48000, 864000, 18, 16, 16, nullptr, false },
        { "65535 channels", 1, 0xffff, 48000, 96000, 2, 16, 16, nullptr, false },
        { "rate 0xffffffff", 1, 1, 0xffffffffu, 96000, 2, 16, 16, nullptr, false },
        { "rate below 8 kHz", 1, 1, 7999, 15998, 2, 16, 16, nullptr, false },
    };

    // The file holds the format chunk of each row in turn, then the data for the first.
    const auto waveFile = [] (std::initializer_list<const Row*> formats)
    {
        juce::MemoryOutputStream chunks;
        for (const Row* row : formats)
        {
            juce::MemoryOutputStream format;
            format.writeShort ((short) row->tag);
            format.writeShort ((short) row->channels);
            format.writeInt ((int) row->rate);
            format.writeInt ((int) row->byteRate);
            format.writeShort ((short) row->blockAlign);
            format.writeShort ((short) row->bits);
            format.writeShort ((short) (row->formatBytes >= 18 ? row->formatBytes - 18 : 0));
            format.writeShort ((short) row->bits);
            format.writeInt (0);
            format.write (row->subFormat != nullptr ? row->subFormat : pcm, 16);
            chunks.write ("fmt ", 4);
            chunks.writeInt ((int) row->formatBytes);
            chunks.write (format.getData(), row->formatBytes);
        }
        const Row& first = **formats.begin();
        const int frameBytes = first.channels * std::max (1, first.bits / 8);
        const int dataBytes = std::min (64 * frameBytes, 1 << 16);
        chunks.write ("data", 4);
        chunks.writeInt (dataBytes);
        for (int i = 0; i < dataBytes; ++i)
            chunks.writeByte (i == 32 * frameBytes - 1 ? (char) 0x40 : (char) 0);
        return riffWave (chunks.getMemoryBlock());
    };

    for (const auto& row : rows)
    {
        const auto bytes = waveFile ({ &row });
        EXPECT_EQ (VxImpulseResponseProbe::isAcceptable (bytes.getData(), bytes.getSize()), row.acceptable) << row.what;
    }

    // The reader takes every format chunk in turn: a second one is checked as the first.
    const auto twoFormats = waveFile ({ &rows[0], &trap });
    EXPECT_FALSE (VxImpulseResponseProbe::isAcceptable (twoFormats.getData(), twoFormats.getSize()));
}

TEST (Cabinet, FileReplacedAfterTheProbeDoesNotStopTheLoader)
{
    VxPluginAudioProcessor processor;
    processor.defaultIrFile = writeWav ("default.wav", makeResponse (250, 5), 48000.0);
    processor.prepareToPlay (48000.0, 128);

    // Headers the framework's readers cannot survive, which the probe refuses.
    const juce::File replacements[] = {
        // It divides the byte rate by a rate of -1 (found by fuzzing): SIGFPE.
        juce::File (TOLVEN_SOURCE_DIR "/tests/fuzz/seeds/ir/format-byte-rate-int-min-over-rate-minus-one.wav"),
        // Frames larger than its read buffer: it reads nothing, for ever.
        writeRawWav ("manyChannels.wav", 2881, 48000, 16, 2881 * 2 * 4, 2881 * 2 * 4),
        // The loader tries every format the framework reads. AIFF frames of 4 bits, given after
        // the sound data: the reader divides by a frame of 0 bytes, SIGFPE.
        writeRawAiff ("zeroFrame.aiff", 1, 4, 32, 64, true),
        writeRawAiff ("manyChannels.aiff", 3000, 16, 2, 12000, false),
    };
    unsigned seed = 6;
    for (const auto& replacement : replacements)
    {
        SCOPED_TRACE (replacement.getFileName().toStdString());
        ASSERT_FALSE (VxImpulseResponseProbe::isAcceptable (replacement));

        // Chosen while the cabinet is off, then replaced: its load starts with the first block with
        // the cabinet on, on the convolution's own thread, with no probe in between.
        setParameter (processor.apvts, "isCabOn", 0.0f);
        const auto file = writeWav ("replaced.wav", makeResponse (300, seed++), 48000.0);
        ASSERT_EQ (processor.selectImpulseResponse (file), file);
        ASSERT_TRUE (replacement.copyFileTo (file));
        setParameter (processor.apvts, "isCabOn", 1.0f);
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_FALSE (processor.irReloadPending.load());

        // The failed load leaves the program running, and the loader takes the next response.
        const auto next = makeResponse (400, seed++);
        processor.selectImpulseResponse (writeWav ("next.wav", next, 48000.0));
        EXPECT_TRUE (playsResponse (processor, expectedOutput (next, 2.8f)));
    }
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
    EXPECT_TRUE (takesResponseOfSize (convolution, (int) VxImpulseResponseProbe::maxLoadSamples, 20000));

    // 2^31 frames would be 8 GiB of floats; the cap holds it to the longest acceptable response.
    EXPECT_LT (peakResidentKilobytes() - before, 1024L * 1024L);
}

TEST (Cabinet, WavFilesFromTheToolsPlayersUsePlayTheirOwnResponse)
{
    VxPluginAudioProcessor processor;
    processor.defaultIrFile = writeWav ("default.wav", makeResponse (250, 7), 48000.0);
    setParameter (processor.apvts, "isCabOn", 1.0f);
    processor.prepareToPlay (48000.0, 128);

    // Saved by the tools themselves (tools/wavfixtures), each with the metadata chunks it writes.
    const char* const files[] = {
        "ffmpeg-default.wav",    // "LIST" "INFO" naming the encoder
        "ffmpeg-bext.wav",       // Broadcast WAV: "bext", "LIST"
        "ffmpeg-extensible.wav", // 24 bits in stereo: the extensible format, "LIST"
        "ffmpeg-float.wav",      // extensible float, "fact", "LIST"
        "recorder-bwf-ixml.wav", // "bext", samples, "LIST", "iXML"
        "sampler.wav",           // "smpl", "inst", "acid", samples, "cue ", "LIST" "adtl"
        "mutagen-id3.wav",       // samples, "id3 "
    };
    for (const char* name : files)
    {
        SCOPED_TRACE (name);
        const juce::File file (juce::String (TOLVEN_TEST_DATA_DIR "/wav-tools/") + name);
        EXPECT_EQ (VxImpulseResponseProbe::problemWith (file), "");
        EXPECT_EQ (processor.selectImpulseResponse (file), file);
        const auto response = firstChannelOf (file);
        ASSERT_EQ (response.size(), 960u);
        EXPECT_TRUE (playsResponse (processor, expectedOutput (response, 2.8f)));
    }
}

TEST (Cabinet, MetadataThatFitsTheFileNeitherStopsNorStallsTheProgram)
{
    // Metadata the framework's WAV reader parses, each chunk fitting the file but saying what a
    // damaged or crafted one may. The response around it (300 frames) must play all the same.
    const auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };
    const auto entries = [] (const char* id, juce::uint32 length, const juce::MemoryBlock& body, int times)
    {
        juce::MemoryOutputStream entry;
        entry.write (id, 4);
        entry.writeInt ((int) length);
        entry << body;
        return repeated ({}, entry.getMemoryBlock(), times);
    };
    juce::MemoryBlock loops = littleEndianWords ({ 0, 0, 20833, 60, 0, 0, 0, 100000, 0 });
    loops.append (repeated ({}, littleEndianWords ({ 1, 0, 10, 200, 0, 0 }), 100000).getData(), 100000 * 24);
    juce::MemoryBlock cues = littleEndianWords ({ 100000 });
    cues.append (repeated ({}, littleEndianWords ({ 1, 10, 0x61746164, 0, 0, 10 }), 100000).getData(), 100000 * 24);
    const auto list = [&] (const char* kind, const juce::MemoryBlock& body) { return chunkOf ("LIST", repeated (kind, body, 1)); };

    // Labels last in the file, of an odd length without the pad byte that RIFF asks for, ending in a
    // stray byte.
    juce::MemoryBlock labelAndStrayByte = littleEndianWords ({ 1 });
    labelAndStrayByte.append ("x", 1);
    auto oddLast = responseWith (300, {}, { list ("adtl", entries ("labl", 4, labelAndStrayByte, 1)) });
    oddLast.setSize (oddLast.getSize() - 1);
    oddLast.copyFrom (littleEndianWords ({ (juce::uint32) oddLast.getSize() - 8 }).getData(), 4, 4);

    const struct { const char* what; juce::MemoryBlock bytes; } rows[] = {
        // The XML parser recursed once a level: a stack overflow.
        { "iXML nested 300000 levels deep", responseWith (300, { chunkOf ("iXML", repeated ({}, text ("<a>"), 300000)) }) },
        { "axml nested 300000 levels deep", responseWith (300, {}, { chunkOf ("axml", repeated ("<ebucore:ebuCoreMain>", text ("<b>"), 300000)) }) },
        // Each loop or cue point became six strings in a map: some forty times the chunk's size.
        { "smpl of 100000 loops", responseWith (300, { chunkOf ("smpl", loops) }) },
        { "cue of 100000 points", responseWith (300, {}, { chunkOf ("cue ", cues) }) },
        // Entries shorter than their fixed part read the rest of the file each: time and memory
        // grew with the square of its size (this one took over half a minute).
        { "adtl labels shorter than their fixed part", responseWith (300, {}, { list ("adtl", entries ("labl", 0, {}, 200000)) }) },
        { "adtl regions shorter than their fixed part", responseWith (300, {}, { list ("adtl", entries ("ltxt", 4, juce::MemoryBlock (4, true), 4000)) }) },
        // Read for ever at the end of the file.
        { "adtl last, of an odd length without its pad byte", oddLast },
        { "INFO entries longer than the list, negative, of unknown kinds",
          responseWith (300, { list ("INFO", entries ("INAM", 0x7ffffff0u, text ("Cab"), 1)),
                               list ("INFO", entries ("ZZZZ", 0xfffffffbu, text ("xy"), 3000)),
                               list ("INFO", entries ("ICMT", 2, text ("abcdefgh"), 3000)) }) },
        { "bext shorter than its fixed part", responseWith (300, { chunkOf ("bext", text ("Cab 4x12")) }) },
        { "acid of 2 bytes", responseWith (300, { chunkOf ("acid", text ("\x03")) }) },
        { "inst of 1 byte", responseWith (300, { chunkOf ("inst", text ("<")) }) },
    };

    const auto file = testFolder().getChildFile ("metadata.wav");
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_TRUE (file.replaceWithData (row.bytes.getData(), row.bytes.getSize()));

        // The probe, then the convolution's loader reading the file by path as after a change the
        // probe did not see, on a thread of their own: a hang is reported, not waited for.
        struct Outcome { juce::String problem; bool loaded = false; long grownKb = 0; };
        auto work = std::async (std::launch::async, [&file]
        {
            Outcome outcome;
            const long before = restartPeakResident();
            outcome.problem = VxImpulseResponseProbe::problemWith (file);
            {
                juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 512 } };
                convolution.prepare ({ 48000.0, 128, 1 });
                convolution.loadImpulseResponse (file, juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::no,
                                                 VxImpulseResponseProbe::maxLoadSamples, juce::dsp::Convolution::Normalise::yes);
                outcome.loaded = takesResponseOfSize (convolution, 300, 10000);
            }
            outcome.grownKb = peakResidentKilobytes() - before;
            return outcome;
        });
        if (work.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
        {
            std::fprintf (stderr, "%s: still reading after 60 s\n", row.what);
            std::_Exit (1);
        }
        const auto outcome = work.get();
        EXPECT_EQ (outcome.problem, "");
        EXPECT_TRUE (outcome.loaded);
        // The file is read whole and copied once; the rest is a few buffers.
        EXPECT_LE (outcome.grownKb, (long) (4 * row.bytes.getSize() / 1024) + 16 * 1024) << row.bytes.getSize() << " bytes";
    }
}
