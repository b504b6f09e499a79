// Offline renderer: streams a WAV file through the real processor and writes the stereo result.
// A development tool for listening, tests and speed figures; not part of the application.
//
//   tolven_render input.wav output.wav [--preset file.xml] [--block N] [--speed]
#include "VxPluginAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "tolven_render: %s\n", message.toRawUTF8());
    return 1;
}

double cpuSeconds()
{
    return (double) std::clock() / (double) CLOCKS_PER_SEC;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::File inputFile, outputFile, presetFile;
    int blockSize = 128;
    bool reportSpeed = false;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--preset" && i + 1 < args.size())
            presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (args[i] == "--block" && i + 1 < args.size())
            blockSize = args[++i].getIntValue();
        else if (args[i] == "--speed")
            reportSpeed = true;
        else if (inputFile == juce::File())
            inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[i]);
        else
            outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[i]);
    }

    if (inputFile == juce::File() || outputFile == juce::File() || blockSize < 1 || blockSize > 65536)
        return fail ("usage: tolven_render input.wav output.wav [--preset file.xml] [--block N] [--speed]");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels < 1)
        return fail ("cannot read " + inputFile.getFullPathName());

    VxPluginAudioProcessor processor;
    processor.setPlayConfigDetails (1, 2, reader->sampleRate, blockSize);
    if (presetFile != juce::File())
    {
        if (! presetFile.existsAsFile())
            return fail ("no preset file " + presetFile.getFullPathName());
        processor.loadPresetFile (presetFile, true, true);
    }
    processor.prepareToPlay (reader->sampleRate, blockSize);
    // Preparation queues the cabinet's impulse response on the convolution's own thread; give it
    // the time a device would have before the first block.
    juce::Thread::sleep (300);

    outputFile.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (outputFile.createOutputStream());
    if (stream == nullptr)
        return fail ("cannot write " + outputFile.getFullPathName());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), reader->sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + outputFile.getFullPathName());
    stream.release();

    const auto total = reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double processingCpu = 0.0;
    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, total - position);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        reader->read (&buffer, 0, n, position, true, false); // the guitar comes in on the first channel
        buffer.clear (1, 0, n);

        const double t0 = cpuSeconds();
        processor.processBlock (buffer, midi);
        processingCpu += cpuSeconds() - t0;

        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    }

    if (reportSpeed)
    {
        const double audioSeconds = (double) total / reader->sampleRate;
        std::printf ("%.3f s of audio in %.3f s of CPU: %.1f seconds of audio per CPU second\n",
                     audioSeconds, processingCpu, processingCpu > 0.0 ? audioSeconds / processingCpu : 0.0);
    }
    return 0;
}
