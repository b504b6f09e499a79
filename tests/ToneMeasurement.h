#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tonemeasurement
{
constexpr double pi = 3.14159265358979323846;

// Runs a sine through `process` in blocks and returns the gain in dB at its frequency, measured
// over the last second (a whole number of cycles for integer frequencies, so no window is needed).
inline double sineGainDb (const std::function<void (float*, int)>& process, double sampleRate, double frequency,
                          float amplitude, double settleSeconds = 0.5, int blockSize = 128)
{
    const int window = (int) sampleRate;
    const int total = (int) (sampleRate * settleSeconds) + window;
    std::vector<float> signal ((size_t) total);
    for (int i = 0; i < total; ++i)
        signal[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * i / sampleRate);

    for (int start = 0; start < total; start += blockSize)
        process (signal.data() + start, std::min (blockSize, total - start));

    double re = 0.0, im = 0.0;
    for (int i = total - window; i < total; ++i)
    {
        const double phase = 2.0 * pi * frequency * i / sampleRate;
        re += signal[(size_t) i] * std::cos (phase);
        im += signal[(size_t) i] * std::sin (phase);
    }
    const double measured = 2.0 * std::sqrt (re * re + im * im) / window;
    return 20.0 * std::log10 (measured / amplitude);
}
} // namespace tonemeasurement
