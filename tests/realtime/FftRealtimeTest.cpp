// The FFT calls that the audio thread makes allocate nothing, take no lock, never wait and write
// nothing, inside the FFT library too: on FFTW, and on the framework's own FFT when CTest runs this
// program again with TOLVEN_FFT=builtin.
#include "AudioThreadCalls.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
struct Sizes
{
    const char* user;
    int firstOrder, lastOrder;
};
} // namespace

TEST (AudioThread, FftTransformsCallNothingThatCouldStallThem)
{
    // The convolution transforms its head at four times the block rounded up to a power of two for
    // blocks up to 128 samples and at twice that above, and the rest of the response (the tail
    // after the 512-sample head) at 1024. Blocks of 1 to 8192 samples are provided for.
    const Sizes sizes[] {
        { "cabinet head, blocks of 1 to 8192 samples", 2, 14 },
        { "cabinet tail", 10, 10 },
        { "tuner below 96 kHz", 11, 11 },
        { "tuner at 96 kHz and above", 12, 12 },
    };

    // Both callers pass their own buffers in place: the convolution's are 16-byte aligned (the
    // framework's audio buffers), the tuner's as the C allocator gives them. One float off stands for
    // any other caller.
    const struct
    {
        const char* name;
        int floatsOff;
    } alignments[] { { "aligned", 0 }, { "one float off", 1 } };

    bool printed = false;
    for (const auto& row : sizes)
    {
        for (int order = row.firstOrder; order <= row.lastOrder; ++order)
        {
            const int n = 1 << order;
            const juce::dsp::FFT fft (order);

            for (const auto& alignment : alignments)
            {
                SCOPED_TRACE (std::string (row.user) + ", size " + std::to_string (n) + ", " + alignment.name);
                std::vector<float> storage ((size_t) (2 * n + 32));
                auto address = reinterpret_cast<std::uintptr_t> (storage.data());
                float* data = reinterpret_cast<float*> ((address + 63) & ~(std::uintptr_t) 63) + alignment.floatsOff;
                for (int i = 0; i < n; ++i)
                    data[i] = (float) ((i * 37) % 101) / 101.0f - 0.5f;

                // A few rounds of what one block or one tuner frame asks for: the full spectrum
                // forward, and back.
                AudioThreadCalls::start();
                for (int round = 0; round < 3; ++round)
                {
                    fft.performRealOnlyForwardTransform (data);
                    fft.performRealOnlyInverseTransform (data);
                }
                const auto seen = AudioThreadCalls::stop();

                EXPECT_EQ (seen.total(), 0) << seen.describe();
                if (seen.total() != 0 && ! printed)
                {
                    AudioThreadCalls::printKeptCalls();
                    printed = true;
                }

                // The round trips must have done their work all the same.
                EXPECT_NEAR (data[1], (float) (37 % 101) / 101.0f - 0.5f, 1e-4f);
            }
        }
    }
}
