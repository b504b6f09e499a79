#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/*  Impulse-response files come from the user's folders and from preset and state documents, so
    they are outside input. The convolution's loader trusts a file's header: it allocates whatever
    length the header declares and divides by the declared sample rate. A file is therefore read
    (whole) before it may reach the convolution, and every load passes a length cap.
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

    /** True when the file is a regular file of at most maxFileBytes, a RIFF/WAVE file whose chunks
        fit it and carry only format, samples or padding, that opens as audio with 1 to
        8 channels of 8, 16, 24 or 32 bits (integer, or float at 32), a rate of 8 to 384 kHz, more than 0 and at most 10 s of frames,
        and only finite samples. Reads the whole file: not for the audio thread. */
    static bool isAcceptable (const juce::File& file);

    /** The same checks on the bytes of a file. */
    static bool isAcceptable (const void* data, size_t size);
};
