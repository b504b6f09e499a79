/*
 * Drives VxNoiseGate_I directly with synthetic sines and silence, checking both its open/closed
 * decision and its gain ramp. computeGains runs the detector over a block and fills
 * gateGainBuffer, applyGains multiplies samples by those gains, and gateTarget and gain expose the
 * decision and the gain reached. Each test calls prepare and then reset before feeding audio.
 * Between them, the tests cover the opening and closing levels, the fade time, the closed start
 * after reset, and blocks longer than the gain buffer.
 */
#include "VxNoiseGate_I.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<float> sine (double rate, double frequency, float rms, int length)
{
    std::vector<float> s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = rms * std::sqrt (2.0f) * (float) std::sin (2.0 * pi * frequency * i / rate);
    return s;
}

void detect (VxNoiseGate_I& gate, const std::vector<float>& signal, int blockSize = 256)
{
    // Feeds the signal in blockSize chunks with a shorter last chunk: 48000 samples give 187 full
    // blocks of 256 and one of 128.
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        gate.computeGains (signal.data() + start, (int) std::min ((size_t) blockSize, signal.size() - start));
}

// Converts decibels to linear amplitude: -60 gives 0.001 and -30 about 0.0316.
float dB (float decibels) { return std::pow (10.0f, decibels / 20.0f); }
} // namespace

TEST (NoiseGate, OpensThreeDecibelsAboveTheThresholdAndClosesThreeBelow)
{
    const juce::ScopedNoDenormals noDenormals;
    for (const float thresholdDb : { -90.0f, -80.0f, -60.0f, -40.0f })
    {
        SCOPED_TRACE (thresholdDb);
        VxNoiseGate_I gate;
        gate.prepare (48000.0, -80.0f, 256);
        gate.parameterChanged ("gateThreshold", thresholdDb);

        gate.reset();
        // Each level runs for a full second, so the gain has time to settle after the decision
        // flips.
        detect (gate, sine (48000.0, 1000.0, dB (thresholdDb + 3.0f), 48000));
        EXPECT_EQ (gate.gateTarget, 1.0f);
        EXPECT_GT (gate.gain, 0.999f);

        // The same gate continues from open, so this checks the closing side of the 6 dB band
        // between the two levels.
        detect (gate, sine (48000.0, 1000.0, dB (thresholdDb - 3.0f), 48000));
        EXPECT_EQ (gate.gateTarget, 0.0f);
        EXPECT_LT (gate.gain, 1e-3f);
    }
}

TEST (NoiseGate, ClosingFadesToMinus60dBInAbout110ms)
{
    const juce::ScopedNoDenormals noDenormals;
    VxNoiseGate_I gate;
    gate.prepare (48000.0, -60.0f, 512);
    gate.reset();
    detect (gate, sine (48000.0, 440.0, dB (-30.0f), 48000));
    ASSERT_GT (gate.gain, 0.999f);

    // Silence, one sample at a time so the moment the decision flips is seen.
    int closedAt = -1, quietAt = -1;
    float previous = gate.gain;
    const float zero = 0.0f;
    for (int i = 0; i < 48000 && quietAt < 0; ++i)
    {
        gate.computeGains (&zero, 1);
        if (closedAt < 0 && gate.gateTarget == 0.0f)
            closedAt = i;
        if (closedAt >= 0 && gate.gain <= 1e-3f)
            quietAt = i;
        ASSERT_LE (gate.gain, previous); // a fade, never a jump back up
        previous = gate.gain;
    }
    ASSERT_GE (closedAt, 0);
    ASSERT_GE (quietAt, 0);
    // Converts samples to milliseconds at 48 kHz: 5280 samples between the flip and -60 dB give
    // 110 ms, with 3 ms allowed either way.
    EXPECT_NEAR ((quietAt - closedAt) / 48.0, 110.0, 3.0);
}

TEST (NoiseGate, StartsClosedAfterReset)
{
    const juce::ScopedNoDenormals noDenormals;
    VxNoiseGate_I gate;
    gate.prepare (48000.0, -80.0f, 128);
    gate.reset();

    auto loud = sine (48000.0, 440.0, 0.5f, 128);
    gate.computeGains (loud.data(), 128);
    gate.applyGains (loud.data(), 128);
    // The first gain is near zero and the last is higher, so reset leaves the gate closed and
    // opening is a ramp, not a jump.
    EXPECT_LT (gate.gateGainBuffer[0], 0.01f);
    EXPECT_LT (std::abs (loud[10]), 0.01f);
    EXPECT_GT (gate.gateGainBuffer[127], gate.gateGainBuffer[0]);
}

// Long blocks are most useful under AddressSanitizer, which sees any write past the gains.
TEST (NoiseGate, LongBlocksStayInsideTheGainBuffer)
{
    const juce::ScopedNoDenormals noDenormals;
    {
        VxNoiseGate_I gate;
        gate.prepare (48000.0, -60.0f, 16384);
        gate.reset();
        // The gain buffer holds at least the prepared block size.
        EXPECT_GE (gate.getGainCapacity(), 16384);

        auto block = sine (48000.0, 440.0, 0.1f, 16384);
        const auto input = block;
        gate.computeGains (block.data(), 16384);
        gate.applyGains (block.data(), 16384);
        for (int i : { 0, 8191, 8192, 16383 })
            EXPECT_FLOAT_EQ (block[(size_t) i], input[(size_t) i] * gate.gateGainBuffer[(size_t) i]) << i;
        EXPECT_GT (gate.gateGainBuffer[16383], 0.99f);
    }
    {
        // Prepared for less than it is handed: the detector still runs to the end and the samples
        // without a stored gain get the gain the detector ended on.
        VxNoiseGate_I gate;
        gate.prepare (48000.0, -60.0f, 512);
        gate.reset();
        const int length = VxNoiseGate_I::minimumGainCapacity + 3000;
        std::vector<float> block ((size_t) length, 0.5f);
        gate.computeGains (block.data(), length);
        gate.applyGains (block.data(), length);
        EXPECT_FLOAT_EQ (block[(size_t) length - 1], 0.5f * gate.gain);
        // The constant loud input only raises the gain, so the final gain is at least the last
        // stored one.
        EXPECT_GE (gate.gain, gate.gateGainBuffer.back());
    }
}

// Without gains computed for this block, applyGains must not reuse an older block's ramp.
TEST (NoiseGate, ApplyingWithoutFreshGainsHoldsTheCurrentGain)
{
    const juce::ScopedNoDenormals noDenormals;
    VxNoiseGate_I gate;
    gate.prepare (48000.0, -60.0f, 256);
    gate.reset();

    auto opening = sine (48000.0, 440.0, 0.1f, 256);
    gate.computeGains (opening.data(), 256); // a ramp up from 0
    gate.applyGains (opening.data(), 256);

    std::vector<float> ones (256, 1.0f);
    // A second applyGains without computeGains must scale every sample by the held gain.
    gate.applyGains (ones.data(), 256);
    for (float g : ones)
        EXPECT_FLOAT_EQ (g, gate.gain);
}
