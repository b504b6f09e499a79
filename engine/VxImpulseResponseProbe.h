#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/*  Impulse-response files come from the user's folders and from preset and state documents, so
    they are outside input. The convolution's loader trusts a file's header: it allocates whatever
    length the header declares and divides by the declared sample rate. A file is therefore read
    (whole) before it may reach the convolution, and every load passes a length cap.

    Responses come from everywhere players get them (exports of recording programs, ffmpeg,
    samplers, downloads), and most carry metadata chunks. The probe takes any chunk that fits the
    file and reads none but the format and the samples: the framework's reader only ever sees the
    bytes of those two.
*/
class VxImpulseResponseProbe
{
public:
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;
    static constexpr double maxSeconds = 10.0;
    static constexpr int maxChannels = 8;
    /** Ten seconds of eight 32-bit channels at 96 kHz and a little room for the header. */
    static constexpr size_t maxFileBytes = 32u << 20;
    /** The cap passed with every load: the longest response at the highest rate. */
    static constexpr size_t maxLoadSamples = (size_t) (maxSeconds * maxSampleRate);

    /** Why the file cannot be the cabinet's response, in the player's words ("its sample rate is
        500000 Hz; ..."), or empty when it can: a regular file of at most maxFileBytes, a RIFF/WAVE
        file whose chunks all fit it, whose format passes formatProblem, that the framework's reader
        opens with more than 0 and at most 10 s of frames, all of them finite. Reads the whole file:
        not for the audio thread. */
    static juce::String problemWith (const juce::File& file);

    /** The same checks on the bytes of a file. */
    static juce::String problemWith (const void* data, size_t size);

    static bool isAcceptable (const juce::File& file) { return problemWith (file).isEmpty(); }
    static bool isAcceptable (const void* data, size_t size) { return problemWith (data, size).isEmpty(); }

    /** Why the bytes' format is not one the program reads, or empty when it is: a RIFF/WAVE file
        with a format chunk, every format chunk whole and saying PCM or IEEE float (plain or in the
        extensible form), 1 to maxChannels channels, a rate of minSampleRate to maxSampleRate, and a
        depth the framework's WAV reader decodes (8, 16, 24 or 32 bits of integers, 32 of float) as
        that reader works it out. The reader divides by these fields: no framework reader may see
        WAV bytes that fail this. */
    static juce::String formatProblem (const void* data, size_t size);
};
