// Offline renderer: streams a WAV file through the real processor and writes the stereo result.
// A development tool for listening, tests and speed figures; not part of the application.
//
//   tolven_render input.wav output.wav [--preset file.xml] [--param id=value]... [--block N]
//                 [--standalone] [--fast] [--speed]
//
// --param sets any parameter (the global ones too) in its own range, after the preset.
// --standalone runs the processor as the application does (output limiter on, mono input).
// Between blocks the message loop runs, paced to the audio's own time, so that timers (dynamic
// control, spill-over) act as they do in the application; --fast drops the pacing (the loop still
// runs, but timers then fire late relative to the audio).
#include "VxImpulseResponseProbe.h"
#include "VxPluginAudioProcessor.h"
#include "VxRiffChunks.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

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

const char* const usage = "usage: tolven_render input.wav output.wav [--preset file.xml] [--param id=value]... "
                          "[--block N] [--standalone] [--fast] [--speed]";
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::File inputFile, outputFile, presetFile;
    int blockSize = 128;
    bool reportSpeed = false, standalone = false, paced = true;
    std::vector<std::pair<juce::String, juce::String>> parameterSettings;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--preset" && i + 1 < args.size())
            presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (args[i] == "--param" && i + 1 < args.size() && args[i + 1].containsChar ('='))
        {
            const auto setting = args[++i];
            parameterSettings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false).trim(),
                                            setting.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (args[i] == "--block" && i + 1 < args.size())
            blockSize = args[++i].getIntValue();
        else if (args[i] == "--speed")
            reportSpeed = true;
        else if (args[i] == "--standalone")
            standalone = true;
        else if (args[i] == "--fast")
            paced = false;
        else if (args[i].startsWith ("--"))
            return fail (usage);
        else if (inputFile == juce::File())
            inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[i]);
        else if (outputFile == juce::File())
            outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[i]);
        else
            return fail (usage);
    }

    if (inputFile == juce::File() || outputFile == juce::File() || blockSize < 1 || blockSize > 65536)
        return fail (usage);

    // The processor asks the framework whether it runs as the application; this answers yes.
    if (standalone)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // The framework's WAV reader divides by format fields (a damaged header stops the program
    // with SIGFPE): a WAV file is read whole, its format checked as the cabinet's responses are,
    // and only those bytes reach the reader.
    juce::MemoryBlock inputBytes;
    if (! inputFile.loadFileAsData (inputBytes))
        return fail ("cannot read " + inputFile.getFullPathName());
    const bool isWave = inputBytes.getSize() >= 4
                        && (std::memcmp (inputBytes.getData(), "RIFF", 4) == 0 || std::memcmp (inputBytes.getData(), "RF64", 4) == 0);
    if (isWave)
        if (const auto problem = VxImpulseResponseProbe::formatProblem (inputBytes.getData(), inputBytes.getSize()); problem.isNotEmpty())
            return fail ("cannot read " + inputFile.getFullPathName() + ": " + problem);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (inputBytes, false)));
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels < 1)
        return fail ("cannot read " + inputFile.getFullPathName());

    // Only the samples the file holds are rendered. A WAV written to a pipe (ffmpeg to its standard
    // output, arecord) cannot know its length and says 0xFFFFFFFF or 2 GiB, which the reader takes
    // as hours of silence.
    auto total = reader->lengthInSamples;
    if (isWave)
    {
        const VxRiffChunks chunks (inputBytes.getData(), inputBytes.getSize());
        const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
        if (const auto* data = chunks.last ("data"); data != nullptr && frameBytes > 0 && ! data->fits())
        {
            total = juce::jmin (total, (juce::int64) data->held / frameBytes);
            std::fprintf (stderr, "tolven_render: %s: its data chunk gives %u bytes, the file holds %lld; rendering those\n",
                          inputFile.getFileName().toRawUTF8(), (unsigned) data->length, (long long) data->held);
        }
    }

    VxPluginAudioProcessor processor;
    processor.setPlayConfigDetails (1, 2, reader->sampleRate, blockSize);
    if (presetFile != juce::File())
    {
        if (! presetFile.existsAsFile())
            return fail ("no preset file " + presetFile.getFullPathName());
        processor.loadPresetFile (presetFile, true, true);
    }
    for (const auto& [id, valueText] : parameterSettings)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (id));
        if (parameter == nullptr)
            return fail ("no parameter " + id);
        const auto value = valueText.getDoubleValue();
        const auto range = parameter->getNormalisableRange();
        if (! valueText.containsOnly ("0123456789.-+eE") || ! std::isfinite (value) || value < range.start || value > range.end)
            return fail ("value for " + id + " must be a number from " + juce::String (range.start) + " to " + juce::String (range.end));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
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

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double processingCpu = 0.0;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    juce::int64 nextPumpPosition = 0;
    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        // The message thread's share between blocks: parameter notifications, timers, async updates.
        if (paced)
        {
            const double dueMs = startMs + 1000.0 * (double) position / reader->sampleRate;
            for (double now = juce::Time::getMillisecondCounterHiRes(); now < dueMs; now = juce::Time::getMillisecondCounterHiRes())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, (int) (dueMs - now)));
        }
        else if (position >= nextPumpPosition)
        {
            // One pass of the loop may sleep a millisecond when nothing is queued; every 10 ms of
            // audio is often enough for what the message thread serves.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
            nextPumpPosition = position + (juce::int64) (reader->sampleRate * 0.01);
        }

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
