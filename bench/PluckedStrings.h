/*
 * Builds the benchmarks' input by summing Karplus-Strong plucks at random onsets, drawn from one
 * small generator, then clipping the sum to the range -1 to 1.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A guitar-like test signal: Karplus-Strong plucks of random strings and frets at varied levels,
// with gaps. Deterministic for a given seed.
inline std::vector<float> makePluckedStrings (double sampleRate, double seconds, uint32_t seed = 1)
{
    std::vector<float> out ((size_t) (sampleRate * seconds), 0.0f);
    // A linear congruential generator. Each call keeps the top 24 bits of the 32-bit state and
    // divides by 2^24, giving a float in [0, 1).
    uint32_t state = seed * 2654435761u + 1u;
    auto uniform = [&state] { state = state * 1664525u + 1013904223u; return (float) (state >> 8) / 16777216.0f; };

    const double openStrings[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    size_t start = 0;
    while (start < out.size())
    {
        // A random open string raised by 0 to 11 semitones.
        const double f = openStrings[(int) (uniform() * 6.0f) % 6] * std::pow (2.0, (int) (uniform() * 12.0f) / 12.0);
        // The peak level lies between -30 and -3 dB.
        const float level = std::pow (10.0f, (-30.0f + 27.0f * uniform()) / 20.0f);
        // The delay line is one period long and never shorter than 2 samples; 110 Hz at 48 kHz
        // gives 436.
        const size_t period = (size_t) std::max (2.0, sampleRate / f);
        std::vector<float> line (period);
        for (auto& s : line)
            s = uniform() * 2.0f - 1.0f;

        const size_t length = (size_t) (sampleRate * (0.3 + 1.2 * uniform()));
        size_t index = 0;
        for (size_t i = 0; i < length && start + i < out.size(); ++i)
        {
            const size_t next = (index + 1) % period;
            // Averaging two neighbours with a loss of 0.996 is the low-pass that makes each note
            // decay.
            const float y = 0.996f * 0.5f * (line[index] + line[next]);
            out[start + i] += level * line[index];
            line[index] = y;
            index = next;
        }
        // Onsets come 0.15 to 0.75 s apart while notes last 0.3 to 1.5 s, so notes can overlap and
        // their sum can pass 1, which the clip below bounds.
        start += (size_t) (sampleRate * (0.15 + 0.6 * uniform()));
    }
    for (auto& s : out)
        s = std::max (-1.0f, std::min (1.0f, s));
    return out;
}
