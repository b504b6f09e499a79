#include "../bench/PluckedStrings.h"
#include "RecordedOutput.h"
#include "VxComp_I.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Output level of a DC input once the envelope has settled.
double staticOutputDb (VxComp_I& comp, double inputDb)
{
    comp.reset();
    const float x = (float) std::pow (10.0, inputDb / 20.0);
    std::vector<float> block (128);
    for (int b = 0; b < 48000 / 128; ++b)
    {
        std::fill (block.begin(), block.end(), x);
        comp.process (block.data(), (int) block.size());
    }
    return 20.0 * std::log10 (block.back());
}
} // namespace

TEST (Compressor, StaticCurveFollowsTheKnob)
{
    const juce::ScopedNoDenormals noDenormals;
    struct Knob
    {
        float value;
        double thresholdDb, makeupDb;
    };
    const Knob knobs[] = { { 0.0f, -8.3333, 0.0 }, { 0.5f, -21.75, 3.0 }, { 0.6f, -26.05, 4.9 }, { 1.0f, -40.3333, 17.0 } };

    VxComp_I comp;
    comp.prepare (48000.0, 0.6f);
    EXPECT_NEAR (comp.ratio, 5.6f, 1e-5f);
    EXPECT_NEAR (comp.attackMs, 30.0f, 1e-4f);
    EXPECT_NEAR (comp.releaseMs, 700.0f, 1e-3f);

    for (const auto& knob : knobs)
    {
        comp.parameterChanged ("compCompression", knob.value);
        for (const double inputDb : { -60.0, -45.0, -30.0, -20.0, -10.0, -3.0, 0.0 })
        {
            SCOPED_TRACE (testing::Message() << "knob " << knob.value << ", input " << inputDb << " dB");
            const double out = staticOutputDb (comp, inputDb);
            const double expected = inputDb < knob.thresholdDb
                                        ? inputDb + knob.makeupDb
                                        : knob.thresholdDb + (inputDb - knob.thresholdDb) / 5.6 + knob.makeupDb;
            EXPECT_NEAR (out, expected, 0.02);
        }
        EXPECT_NEAR (comp.thresholdDb, knob.thresholdDb, 1e-3);
        EXPECT_NEAR (20.0 * std::log10 (comp.makeupGain), knob.makeupDb, 1e-3);
    }
}

TEST (Compressor, EnvelopeAttackAndReleaseTimes)
{
    const juce::ScopedNoDenormals noDenormals;
    VxComp_I comp;
    comp.prepare (48000.0, 0.6f);
    comp.reset();

    // A full-scale step: 63 % of the way after one time constant, 30 ms / 2 pi.
    int attackSamples = -1;
    for (int i = 0; i < 48000; ++i)
    {
        float x = 1.0f;
        comp.process (&x, 1);
        if (attackSamples < 0 && comp.envelope >= 1.0f - std::exp (-1.0f))
            attackSamples = i + 1;
    }
    EXPECT_NEAR (attackSamples / 48.0, 4.77, 0.05);
    ASSERT_GT (comp.envelope, 0.9999f);

    // Release from full scale down to 1 % (-40 dB): 700 ms / 2 pi x ln 100.
    int releaseSamples = -1;
    for (int i = 0; i < 96000 && releaseSamples < 0; ++i)
    {
        float x = 0.0f;
        comp.process (&x, 1);
        if (comp.envelope <= 0.01f)
            releaseSamples = i + 1;
    }
    EXPECT_NEAR (releaseSamples / 48.0, 513.0, 2.0);
}

// The output over a fixed scenario at three rates against a recording made before the sample loop
// was reworked for speed: plucked strings raised by 12 dB (the envelope far above the threshold at
// times), the knob moved, a stretch of silence the envelope falls through, a reset, odd block sizes
// (one of a single sample). Every 8th sample is kept.
TEST (Compressor, OutputMatchesTheRecording)
{
    const juce::ScopedNoDenormals noDenormals;
    const int blockSizes[] = { 128, 61, 512, 1, 300 };

    std::vector<float> kept;
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        auto at = [fs] (double seconds) { return (size_t) (seconds * fs); };
        std::vector<float> signal = makePluckedStrings (fs, 0.6, 5);
        for (auto& x : signal)
            x *= 4.0f;
        std::fill (signal.begin() + (std::ptrdiff_t) at (0.3), signal.begin() + (std::ptrdiff_t) at (0.42), 0.0f);

        VxComp_I comp;
        comp.prepare (fs, 0.6f);
        comp.reset();
        size_t start = 0;
        int stage = 0;
        for (int block = 0; start < signal.size(); ++block)
        {
            if (stage == 0 && start >= at (0.15))
                comp.parameterChanged ("compCompression", 1.0f), ++stage;
            else if (stage == 1 && start >= at (0.25))
                comp.parameterChanged ("compCompression", 0.2f), ++stage;
            else if (stage == 2 && start >= at (0.45))
                comp.reset(), ++stage;
            const int size = (int) std::min ((size_t) blockSizes[block % 5], signal.size() - start);
            comp.process (signal.data() + start, size);
            start += (size_t) size;
        }
        recordedoutput::keepEvery (kept, signal, 8);
    }
    recordedoutput::expectMatchesRecording ("compressor_recording.f32", kept, 1e-6f);
}
