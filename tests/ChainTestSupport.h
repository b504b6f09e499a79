/*
 * Helpers that configure a VxPluginAudioProcessor with every switch on, and write a synthetic
 * impulse response to disk as a WAV file.
 */
#pragma once

#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace testsupport
{
// Every switch on, each modulation unit at the given routing position (0 pre, 1 post, 2 stereo).
inline void switchEverythingOn (VxPluginAudioProcessor& p, int routing = 2)
{
    for (const char* id : { "isDynControlOn", "isLowCutOn", "isHighCutOn", "isGateOn", "isCompOn", "isOverdriveOn",
                            "isAmpOn", "isCabOn", "isChorusOn", "isPhaserOn", "isDelayOn", "isReverbOn" })
        setParameter (p.apvts, id, 1.0f);
    setParameter (p.apvts, "isChorusMonoStereo", (float) routing);
    setParameter (p.apvts, "isPhaserMonoStereo", (float) routing);
    // Also turns on the ten switches isDynOn_0 to isDynOn_9.
    for (int i = 0; i < 10; ++i)
        setParameter (p.apvts, "isDynOn_" + juce::String (i), 1.0f);
}

// A short decaying-noise impulse response written as a 24-bit mono WAV.
inline juce::File writeTestImpulseResponse (const juce::File& file, double rate = 48000.0, int length = 2400, int seed = 1)
{
    // JUCE's file output stream writes after any existing content, so an old file would otherwise
    // keep its samples ahead of the new ones.
    file.deleteFile();
    juce::AudioBuffer<float> ir (1, length);
    juce::Random random (seed);
    for (int i = 0; i < length; ++i)
        ir.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / (float) (length / 6)));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        // A writer created from a stream owns and deletes that stream, so the unique_ptr must let
        // go of it. If creation fails, the unique_ptr still deletes the stream and the file is
        // left empty.
        stream.release();
        writer->writeFromAudioSampleBuffer (ir, 0, length);
    }
    return file;
}
} // namespace testsupport
