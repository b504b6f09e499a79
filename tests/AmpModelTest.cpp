/*
 * Checks LstmChannelModel against fixture files and against a double-precision re-implementation
 * of its recurrence, and checks its vectorised activations, input limiter, gain ramp, start-up
 * fade, silence decay and document loader. Helpers load the fixture document, run the model past
 * its start-up fade and clear its state (settle), and feed a sample vector through
 * processChannelModel in blocks (run). The numerical tests repeat for the four-lane kernel and,
 * where wideKernelAvailable says so, the wide kernel. The tests read and write the model's
 * internals directly: gate matrix, delayed-state rings, interpolation weights and high-pass
 * coefficients.
 */
#include "LstmChannelModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::string fixturePath (const char* name) { return std::string (TOLVEN_TEST_DATA_DIR) + "/amp_parity/" + name; }

std::string readText (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // Reads the whole file as bytes; a missing file yields an empty string, which the callers'
    // size assertions then catch.
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::vector<float> readFloats (const std::string& path)
{
    const auto bytes = readText (path);
    // Only whole floats are kept, and trailing bytes are dropped; the bytes are copied as they
    // are, in the host's byte order.
    std::vector<float> out (bytes.size() / sizeof (float));
    std::memcpy (out.data(), bytes.data(), out.size() * sizeof (float));
    return out;
}

std::unique_ptr<LstmChannelModel> loadFixtureModel()
{
    auto model = std::make_unique<LstmChannelModel>();
    const auto text = readText (fixturePath ("model.json"));
    model->loadChannelModel (text.data(), text.size());
    return model;
}

// Runs the start-up mute and fade to the end on silence, then clears the recurrent state, so the
// next sample starts from the state a plain LSTM starts from.
void settle (LstmChannelModel& model, float gain)
{
    model.setConditioningTarget (gain);
    std::vector<float> silence (128);
    // Stops after 1000 blocks (128000 samples), so a fade that never ends fails the assertion
    // below instead of looping; the buffer is refilled each time because processing overwrites it.
    for (int i = 0; i < 1000 && model.startupFadeActive; ++i)
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        model.processChannelModel (silence.data(), (int) silence.size());
    }
    ASSERT_FALSE (model.startupFadeActive);
    // Clearing after the fade means the next sample starts from zero state, as the fixture outputs
    // and ReferenceModel do.
    model.clearState();
}

std::vector<float> run (LstmChannelModel& model, std::vector<float> samples, int block = 128)
{
    // The last block may be short: 3000 samples in blocks of 64 give 46 full blocks and a final
    // one of 56.
    for (size_t start = 0; start < samples.size(); start += (size_t) block)
        model.processChannelModel (samples.data() + start, (int) std::min<size_t> ((size_t) block, samples.size() - start));
    // The vector is taken by value and processed in place, so the caller's input stays unchanged
    // for later runs.
    return samples;
}

std::vector<LstmChannelModel::Kernel> kernelsHere()
{
    std::vector<LstmChannelModel::Kernel> kernels { LstmChannelModel::Kernel::fourLane };
    if (LstmChannelModel::wideKernelAvailable())
        kernels.push_back (LstmChannelModel::Kernel::wide);
    return kernels;
}

const char* kernelName (LstmChannelModel::Kernel k) { return k == LstmChannelModel::Kernel::wide ? "wide" : "four-lane"; }

//==============================================================================
// The recurrence with its delayed-state rings, in double precision, with library tanh and exp.
struct ReferenceModel
{
    explicit ReferenceModel (const LstmChannelModel& m)
        : delay (m.stateDelay), w0 (m.interpolationWeights[0]), w1 (m.interpolationWeights[1]),
          cellRing ((size_t) delay + 1, std::vector<double> (20, 0.0)), hiddenRing (cellRing)
    {
        // gateWeights is indexed [input][gate row]; the reference transposes it to one row of 23
        // per gate: column 0 the sample, 1 the gain, 2 to 21 the hidden state, 22 the bias, which
        // multiplies the constant 1.0 put at input[22].
        for (int r = 0; r < 80; ++r)
            for (int j = 0; j < 23; ++j)
                weights[r][j] = m.gateWeights[j][r];
        for (int k = 0; k < 20; ++k)
            out[k] = m.outputWeights[k];
        bias = m.outputBias;
        const auto& hp = m.outputHighPass;
        // The feedback terms are added in step, so they are stored with the sign ready to add, as
        // the coefficient check at the end of the first test shows.
        b0 = hp.b0; b1 = hp.b1; b2 = hp.b2; c1 = hp.feedback1; c2 = hp.feedback2;
    }

    static double logistic (double x) { return 1.0 / (1.0 + std::exp (-x)); }

    double step (double x, double gain)
    {
        double input[23];
        input[0] = x;
        input[1] = gain;
        for (int k = 0; k < 20; ++k)
            input[2 + k] = h[k];
        input[22] = 1.0;

        double gates[80];
        for (int r = 0; r < 80; ++r)
        {
            gates[r] = 0.0;
            for (int j = 0; j < 23; ++j)
                gates[r] += weights[r][j] * input[j];
        }
        for (int k = 0; k < 20; ++k)
        {
            // Gate rows come in the order forget, input, output, candidate, 20 units each.
            const double f = logistic (gates[k]), i = logistic (gates[20 + k]), o = logistic (gates[40 + k]);
            const double g = std::tanh (gates[60 + k]);
            // Each new state goes into the newest slot, index delay.
            cellRing[(size_t) delay][(size_t) k] = f * c[k] + i * g;
            hiddenRing[(size_t) delay][(size_t) k] = o * std::tanh (cellRing[(size_t) delay][(size_t) k]);
        }
        for (int k = 0; k < 20; ++k)
        {
            // The state fed into the next step blends slots 1 and 0 with weights w0 and w1; with
            // delay 1 and w0 = 1, slot 1 is the state just computed, giving a plain LSTM, while at
            // 88200 Hz the fed-back state is 0.1625 of the new state and 0.8375 of the one before.
            c[k] = w0 * cellRing[1][(size_t) k] + w1 * cellRing[0][(size_t) k];
            h[k] = w0 * hiddenRing[1][(size_t) k] + w1 * hiddenRing[0][(size_t) k];
        }
        // Shifts every slot down by one and drops the oldest, so with delay 2 slot 1 then holds
        // the state computed one step before the next step runs.
        for (int slot = 0; slot < delay; ++slot)
        {
            cellRing[(size_t) slot] = cellRing[(size_t) slot + 1];
            hiddenRing[(size_t) slot] = hiddenRing[(size_t) slot + 1];
        }
        double y = bias;
        for (int k = 0; k < 20; ++k)
            y += out[k] * h[k];
        // The input sample is added to the network output before the high-pass.
        y += x;

        // Direct-form biquad on y, keeping two past inputs and two past outputs.
        const double filtered = b0 * y + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2;
        x2 = x1; x1 = y; y2 = y1; y1 = filtered;
        return filtered;
    }

    int delay;
    double w0, w1;
    std::vector<std::vector<double>> cellRing, hiddenRing;
    double weights[80][23] {}, out[20] {}, bias = 0.0;
    double c[20] {}, h[20] {};
    double b0, b1, b2, c1, c2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};
} // namespace

//==============================================================================
// With the output high-pass set to pass samples through unchanged, what is left is the network.
void bypassHighPass (LstmChannelModel& model)
{
    auto& hp = model.outputHighPass;
    // With b0 = 1 and all other terms 0 the section outputs y unchanged.
    hp.b0 = 1.0f;
    hp.b1 = hp.b2 = hp.feedback1 = hp.feedback2 = 0.0f;
}

TEST (AmpModel, MatchesPyTorchAfterTheFade)
{
    const auto input = readFloats (fixturePath ("input.f32"));
    const auto network = readFloats (fixturePath ("network_output.f32"));
    const auto expected = readFloats (fixturePath ("output.f32"));
    ASSERT_EQ (input.size(), 4096u);
    ASSERT_EQ (network.size(), input.size());
    ASSERT_EQ (expected.size(), input.size());

    for (const auto kernel : kernelsHere())
    {
        SCOPED_TRACE (kernelName (kernel));
        auto model = loadFixtureModel();
        model->setKernel (kernel);
        model->prepareChannelModel (48000.0);
        settle (*model, 0.37f);

        const auto withHighPass = run (*model, input);
        double worst = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
            worst = std::max (worst, (double) std::abs (withHighPass[i] - expected[i]));
        // The single-precision 30 Hz section has a round-off floor near -75 dB of the signal it
        // removes (its poles sit close to 1); the network itself is checked exactly below.
        EXPECT_LT (worst, 5e-4);

        // The same input is run again from a cleared state with the filter bypassed and compared
        // with the network-only fixture, at a tolerance twenty times tighter.
        model->clearState();
        bypassHighPass (*model);
        const auto actual = run (*model, input);
        worst = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
            worst = std::max (worst, (double) std::abs (actual[i] - network[i]));
        EXPECT_LT (worst, 1e-5);
    }

    // The section is the RBJ high-pass at 30 Hz with Q 0.707.
    LstmChannelModel model;
    model.prepareChannelModel (48000.0);
    // At 48 kHz w0 is about 0.003927 rad; a high-pass has b1 = -2 b0 and b2 = b0, and the feedback
    // terms are negated and divided by a0.
    const double w0 = 2.0 * 3.14159265358979323846 * 30.0 / 48000.0;
    const double alpha = std::sin (w0) * 0.5 / 0.707, a0 = 1.0 + alpha;
    const double b0 = (1.0 + std::cos (w0)) / 2.0 / a0;
    EXPECT_NEAR (model.outputHighPass.b0, b0, 1e-6 * b0);
    EXPECT_NEAR (model.outputHighPass.b1, -2.0 * b0, 2e-6 * b0);
    EXPECT_NEAR (model.outputHighPass.b2, b0, 1e-6 * b0);
    EXPECT_NEAR (model.outputHighPass.feedback1, 2.0 * std::cos (w0) / a0, 1e-6);
    EXPECT_NEAR (model.outputHighPass.feedback2, -(1.0 - alpha) / a0, 1e-6);
}

TEST (AmpModel, RateTableAndDelayedStateParity)
{
    struct Row { double rate; int delay; float w0, w1; };
    // At 44.1 and 48 kHz the model is a plain LSTM (delay 1, weights 1 and 0); the other rows
    // lengthen the delay or blend two slots, and the weights in each row sum to 1.
    const Row rows[] = {
        { 44100.0, 1, 1.0f, 0.0f },    { 48000.0, 1, 1.0f, 0.0f },    { 88200.0, 1, 0.1625f, 0.8375f },
        { 96000.0, 2, 1.0f, 0.0f },    { 176400.0, 3, 0.325f, 0.675f },
    };

    // A signal that stays below the limiter's threshold, so both sides see the same input.
    std::vector<float> input (3000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.7f * std::sin (0.013f * (float) i) * std::exp (-0.0004f * (float) i) + 0.2f * std::sin (0.31f * (float) i);

    for (const auto& row : rows)
    {
        for (const auto kernel : kernelsHere())
        {
            SCOPED_TRACE (std::to_string (row.rate) + " Hz, " + kernelName (kernel));
            auto model = loadFixtureModel();
            model->setKernel (kernel);
            model->prepareChannelModel (row.rate);
            EXPECT_EQ (model->stateDelay, row.delay);
            EXPECT_NEAR (model->interpolationWeights[0], row.w0, 1e-5f);
            EXPECT_NEAR (model->interpolationWeights[1], row.w1, 1e-5f);
            EXPECT_EQ (model->cellStateRing.size(), (size_t) row.delay + 1);
            EXPECT_EQ (model->hiddenStateRing.size(), (size_t) row.delay + 1);

            settle (*model, 0.6f);
            bypassHighPass (*model);
            // Built after settle and bypass, so it copies the cleared state's settings and starts
            // from zero state just as the model does.
            ReferenceModel reference (*model);
            // Blocks of 64 against the reference's per-sample steps check that block boundaries
            // change nothing; 2e-5 leaves room for float against double.
            const auto actual = run (*model, input, 64);
            double worst = 0.0;
            for (size_t i = 0; i < input.size(); ++i)
                worst = std::max (worst, std::abs ((double) actual[i] - reference.step (input[i], 0.6)));
            EXPECT_LT (worst, 2e-5);
        }
    }
}

TEST (AmpModel, ActivationsAgainstDoublePrecision)
{
    std::vector<float> x;
    // The step 2^-10 is exact in binary, so v accumulates without drift: 245761 values from -120
    // to 120.
    for (double v = -120.0; v <= 120.0; v += 0.0009765625)
        x.push_back ((float) v);
    // edges of the clamps and of the small-argument and saturation branches
    for (float v : { 0.0f, -0.0f, 0.0003999f, -0.0003999f, 0.0004f, 7.905311f, -7.905311f, 87.0f, 88.723f, 88.8f, 95.0f,
                     103.99f, 104.0f, 104.00001f, -87.0f, -88.723f, -88.8f, -104.0f, -104.00001f, 1e30f, -1e30f })
        x.push_back (v);
    // With the 21 edge values there are 245782; two 0.5 values pad the count to 245784, a multiple
    // of 8, so both the four-lane and the wide functions get whole groups.
    while (x.size() % 8 != 0)
        x.push_back (0.5f);

    std::vector<float> t4 (x.size()), s4 (x.size());
    LstmChannelModel::tanhFourLanes (x.data(), t4.data(), (int) x.size());
    // Beyond the clamp every argument gives the value at the clamp.
    float clampedTanh = 0.0f;
    {
        // Computes the tanh value at the clamp, which every larger argument must reproduce
        // exactly.
        const float edge[4] = { 7.905311f, 7.905311f, 7.905311f, 7.905311f };
        float out[4];
        LstmChannelModel::tanhFourLanes (edge, out, 4);
        clampedTanh = out[0];
        EXPECT_NEAR (clampedTanh, 1.0f, 1e-6f);
    }
    LstmChannelModel::logisticFourLanes (x.data(), s4.data(), (int) x.size());

    double worstTanh = 0.0, worstLogistic = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double v = x[i];
        worstTanh = std::max (worstTanh, std::abs (t4[i] - std::tanh (v)));
        const double l = 1.0 / (1.0 + std::exp (-v));
        worstLogistic = std::max (worstLogistic, std::abs (s4[i] - l));
        ASSERT_TRUE (std::isfinite (t4[i]) && std::isfinite (s4[i])) << v;
        ASSERT_GE (s4[i], 0.0f) << v;
        ASSERT_LE (s4[i], 1.0f) << v;
        ASSERT_LE (std::abs (t4[i]), 1.0f) << v;

        // Below 0.0004 in magnitude, tanh must return its argument bit for bit.
        if (std::abs (x[i]) < 0.0004f)
        {
            EXPECT_EQ (t4[i], x[i]) << v;
        }
        // Above 104 the logistic must be exactly 1.
        if (v > 104.0)
        {
            EXPECT_EQ (s4[i], 1.0f) << v;
        }
        // At or beyond the clamp, in either direction, the magnitude must equal the value at the
        // clamp.
        if (std::abs (v) >= 7.905311)
        {
            EXPECT_EQ (std::abs (t4[i]), clampedTanh) << v;
        }
    }
    EXPECT_LT (worstTanh, 4e-7);
    EXPECT_LT (worstLogistic, 4e-7);

    // The wide functions must agree with the four-lane ones and with double precision, and give
    // exactly 1 above 104.
    if (LstmChannelModel::wideKernelAvailable())
    {
        std::vector<float> t8 (x.size()), s8 (x.size());
        LstmChannelModel::tanhWide (x.data(), t8.data(), (int) x.size());
        LstmChannelModel::logisticWide (x.data(), s8.data(), (int) x.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            EXPECT_NEAR (t8[i], t4[i], 5e-7f) << x[i];
            EXPECT_NEAR (t8[i], std::tanh ((double) x[i]), 5e-7) << x[i];
            EXPECT_NEAR (s8[i], s4[i], 5e-7f) << x[i];
            EXPECT_NEAR (s8[i], 1.0 / (1.0 + std::exp (-(double) x[i])), 5e-7) << x[i];
            if (x[i] > 104.0f)
            {
                EXPECT_EQ (s8[i], 1.0f);
            }
        }
    }
}

TEST (AmpModel, LimiterRampAndStartupFade)
{
    auto model = loadFixtureModel();
    model->prepareChannelModel (48000.0);

    // Input 2.0: the model sees 1.0 from the first sample on.
    for (int i = 0; i < 200; ++i)
    {
        // The input 2.0 is limited so that the model's first input is exactly 1.0.
        float x = 2.0f;
        model->processChannelModel (&x, 1);
        ASSERT_EQ (model->modelInput[0], 1.0f) << i;
    }

    // Gain 0.2 -> 0.8 at 48 kHz: 12000 samples, 0.00005 a sample.
    model->setConditioningTarget (0.2f);
    // Resetting at 0.2 makes the ramp start from 0.2; the step to 0.8 covers 0.6 in 12000 samples,
    // which is 0.25 s at 48 kHz.
    model->resetForPlayback();
    model->setConditioningTarget (0.8f);
    EXPECT_EQ (model->conditioningStepsLeft, 12000);
    float previous = 0.2f;
    for (int i = 1; i <= 12000; ++i)
    {
        float x = 0.0f;
        model->processChannelModel (&x, 1);
        ASSERT_NEAR (model->modelInput[1] - previous, 0.00005f, 1e-6f) << i;
        previous = model->modelInput[1];
        if (i < 12000)
        {
            ASSERT_LT (model->modelInput[1], 0.8f) << i;
        }
    }
    EXPECT_EQ (model->modelInput[1], 0.8f);

    // Start-up: whole blocks silent until 0.3 s have passed, then a linear 0.3 s rise. A twin
    // without the fade gives the unfaded output.
    auto faded = loadFixtureModel();
    auto plain = loadFixtureModel();
    // The twin has its fade switched off, so the ratio a / b below isolates the fade gain.
    plain->startupFadeActive = false;
    for (auto* m : { faded.get(), plain.get() })
    {
        m->prepareChannelModel (48000.0);
        m->setConditioningTarget (0.5f);
        m->resetForPlayback();
    }
    std::vector<float> input (48000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * std::sin (2.0f * 3.14159265f * 440.0f * (float) i / 48000.0f);
    const auto a = run (*faded, input);
    const auto b = run (*plain, input);

    // 0.3 s is 14400 samples; block 112 starts at 14336, before that point, so block 113 at 14464
    // is the first to start at or after it, and all 14464 samples before it are silent.
    const int mutedBlocks = 113; // the first block that starts at or after 0.3 s is block 113
    for (int i = 0; i < mutedBlocks * 128; ++i)
        ASSERT_EQ (a[(size_t) i], 0.0f) << i;
    const int riseStart = mutedBlocks * 128;
    const int riseLength = 14400;
    // Every 37th sample of the rise is checked against the gain k / 14400; samples where b is
    // below 0.05 are skipped so that a small divisor does not blow up the ratio.
    for (int k = 1; k < riseLength - 1; k += 37)
    {
        const size_t i = (size_t) (riseStart + k);
        if (std::abs (b[i]) > 0.05f)
        {
            ASSERT_NEAR (a[i] / b[i], (float) k / (float) riseLength, 2e-4f) << k;
        }
    }
    // After the rise the faded output must equal the plain one exactly.
    for (size_t i = (size_t) (riseStart + riseLength + 1); i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << i;
    EXPECT_FALSE (faded->startupFadeActive);

    // A new preparation does not arm the fade again.
    faded->prepareChannelModel (44100.0);
    EXPECT_FALSE (faded->startupFadeActive);
}

TEST (AmpModel, SilenceSettlesToZero)
{
    auto model = loadFixtureModel();
    model->prepareChannelModel (48000.0);
    // Four seconds of silence from start-up must decay to below 1e-4.
    std::vector<float> silence ((size_t) 48000 * 4, 0.0f);
    const auto out = run (*model, silence);
    EXPECT_LT (std::abs (out.back()), 1e-4f);
}

TEST (AmpModel, RejectsMalformedDocuments)
{
    const auto good = readText (fixturePath ("model.json"));
    auto replace = [&] (const std::string& from, const std::string& to)
    {
        // Each case changes a copy of the good text; EXPECT_NE fails if the pattern is not found
        // in the fixture.
        auto text = good;
        const auto at = text.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return text.replace (at, from.size(), to);
    };

    // Drops the last number of the first row of a matrix: 80 rows, one of them short.
    auto shortenFirstRow = [&] (const std::string& key)
    {
        auto text = good;
        // For a key such as rec.weight_ih_l0 this finds the start of its first row; removing from
        // the last comma up to the first closing bracket drops that row's final number.
        const auto rowStart = text.find ("\"" + key + "\":[[");
        const auto rowEnd = text.find ("]", rowStart);
        const auto lastComma = text.rfind (",", rowEnd);
        return text.erase (lastComma, rowEnd - lastComma);
    };

    struct Case { const char* what; std::string text; const char* mentions; };
    const Case cases[] = {
        { "not JSON", "{\"state_dict\": [", "" },
        { "missing input weights", replace ("\"rec.weight_ih_l0\"", "\"rec.weight_xx\""), "rec.weight_ih_l0" },
        { "missing recurrent weights", replace ("\"rec.weight_hh_l0\"", "\"x\""), "rec.weight_hh_l0" },
        { "missing input bias", replace ("\"rec.bias_ih_l0\"", "\"x\""), "rec.bias_ih_l0" },
        { "missing recurrent bias", replace ("\"rec.bias_hh_l0\"", "\"x\""), "rec.bias_hh_l0" },
        { "missing dense weights", replace ("\"lin.weight\"", "\"x\""), "lin.weight" },
        { "missing dense bias", replace ("\"lin.bias\"", "\"x\""), "lin.bias" },
        { "short input row", shortenFirstRow ("rec.weight_ih_l0"), "rec.weight_ih_l0" },
        { "short recurrent row", shortenFirstRow ("rec.weight_hh_l0"), "rec.weight_hh_l0" },
        { "rows missing", replace ("\"rec.weight_hh_l0\":[[", "\"rec.weight_hh_l0\":[[0]],\"y\":[["), "rec.weight_hh_l0" },
        { "extra input row", replace ("\"rec.weight_ih_l0\":[[", "\"rec.weight_ih_l0\":[[0.5,0.5],["), "rec.weight_ih_l0" },
        { "short bias", replace ("\"rec.bias_hh_l0\":[", "\"rec.bias_hh_l0\":[[]],\"z\":["), "rec.bias_hh_l0" },
        { "dense row of 21", replace ("\"lin.weight\":[[", "\"lin.weight\":[[0.1,"), "lin.weight" },
        { "two dense biases", replace ("\"lin.bias\":[", "\"lin.bias\":[0.1,"), "lin.bias" },
        { "text for a number", replace ("\"lin.bias\":[", "\"lin.bias\":[\"a\"],\"w\":["), "lin.bias" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LstmChannelModel model;
        // A sentinel bias shows that a rejected document leaves the model's existing values
        // unchanged, not partly overwritten.
        model.outputBias = 0.25f;
        try
        {
            model.loadChannelModel (c.text.data(), c.text.size());
            ADD_FAILURE() << "accepted";
        }
        catch (const std::exception& e)
        {
            // The "not JSON" case mentions an empty string, which find matches at position 0, so
            // any message passes.
            EXPECT_NE (std::string (e.what()).find (c.mentions), std::string::npos) << e.what();
        }
        EXPECT_FALSE (model.isLoaded());
        EXPECT_EQ (model.outputBias, 0.25f);
    }

    // The length is explicit: text after it is not read.
    LstmChannelModel model;
    const auto padded = good + "garbage";
    // Only good.size() bytes are passed, so the trailing text is never parsed.
    EXPECT_NO_THROW (model.loadChannelModel (padded.data(), good.size()));
    EXPECT_TRUE (model.isLoaded());
}

TEST (AmpModel, GateRowsReorderedAndBiasesSummed)
{
    auto model = loadFixtureModel();
    const auto text = readText (fixturePath ("model.json"));
    const auto at = [&] (const std::string& key, int row, int column)
    {
        // Finds the one value the long way round, independent of the loader.
        auto start = text.find ("\"" + key + "\":") + key.size() + 4; // just inside the outer bracket
        // A negative column means a plain vector: skip that many commas to reach the wanted
        // element.
        if (column < 0)
        {
            for (int r = 0; r < row; ++r)
                start = text.find (",", start) + 1;
            return std::stof (text.substr (start));
        }
        // For a matrix, skip one closing bracket per earlier row, then step inside the wanted
        // row's opening bracket.
        for (int r = 0; r < row; ++r)
            start = text.find ("]", start) + 1;
        start = text.find ("[", start) + 1;
        for (int c = 0; c < column; ++c)
            start = text.find (",", start) + 1;
        return std::stof (text.substr (start));
    };
    // document order input, forget, cell, output; matrix order forget, input, output, candidate
    const int documentRow[4] = { 20, 0, 60, 40 };
    for (int gate = 0; gate < 4; ++gate)
    {
        for (int unit : { 0, 7, 19 })
        {
            const int from = documentRow[gate] + unit;
            const int to = gate * 20 + unit;
            EXPECT_EQ (model->gateWeights[0][to], at ("rec.weight_ih_l0", from, 0));
            EXPECT_EQ (model->gateWeights[1][to], at ("rec.weight_ih_l0", from, 1));
            // Row 2 + 5 of gateWeights is the column for hidden unit 5.
            EXPECT_EQ (model->gateWeights[2 + 5][to], at ("rec.weight_hh_l0", from, 5));
            // The bias row holds the two document biases already summed, compared for exact float
            // equality.
            EXPECT_EQ (model->gateWeights[22][to], at ("rec.bias_ih_l0", from, -1) + at ("rec.bias_hh_l0", from, -1));
        }
    }
}
