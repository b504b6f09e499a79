/*
 * Checks the amp's tone stack and channel handling against closed-form results and expected
 * internal state. analyticResponse builds the expected bass shelf, middle peak, treble shelf and
 * volume as functions of z^-1, and measuredDb evaluates the amp's own impulse response at one
 * frequency, so the first test can compare the two in dB. The other tests look at the volume
 * smoothers, the two per-channel models' state across channel switches, and the whole processor
 * chain. Tests that run the models load the same JSON fixture into the channels they use.
 */
#include "TestSupport.h"
#include "VxAmp.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Knob settings for one channel; channel indexes the offset arrays in analyticResponse and picks
// the parameter suffix in setKnobs.
struct Knobs
{
    int channel; // 0 = channel 1, 1 = channel 2
    float bass, middle, treble, volume;
};

// The response the formulas give, in double precision, at frequency f.
std::complex<double> analyticResponse (const Knobs& k, double f, double fs)
{
    // Per-channel dB offsets added to each knob before conversion: channel 1 shifts every stage,
    // while channel 2 has only its +3.2 dB volume.
    const double bassOffset[2] = { -1.3, 0.0 }, middleOffset[2] = { -0.8, 0.0 };
    const double trebleOffset[2] = { 1.3, 0.0 }, volumeOffset[2] = { 2.5, 3.2 };
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * f / fs); // z^-1
    const std::complex<double> z2 = z1 * z1;

    // First-order shelf at 150 Hz: at DC (z1 = 1) it reduces to 2·gBass·kb / 2·kb = gBass, and at
    // Nyquist (z1 = -1) to 4/4 = 1, so only the lows take the bass gain.
    const double gBass = std::pow (10.0, (k.bass + bassOffset[k.channel]) / 20.0);
    const double kb = 2.0 * pi * 150.0 / fs;
    const auto bass = ((gBass * kb + 2.0) + (gBass * kb - 2.0) * z1) / ((kb + 2.0) + (kb - 2.0) * z1);

    // Peak at 500 Hz with a = 10^(dB/40), so its centre gain is a² = 10^(dB/20). The width term d
    // grows with the knob's size: it is 1.2 at 0 dB and 1.6 at ±9 dB.
    const double a = std::pow (10.0, (k.middle + middleOffset[k.channel]) / 40.0);
    const double w0 = 2.0 * pi * 500.0 / fs;
    const double d = 0.8 * (std::abs (k.middle) + 9.0) / 18.0 + 0.8;
    const double alpha = std::sin (w0) / d;
    const auto middle = ((1.0 + alpha * a) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha * a) * z2)
                        / ((1.0 + alpha / a) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha / a) * z2);

    const double gTreble = std::pow (10.0, (k.treble + trebleOffset[k.channel]) / 20.0);
    const double kt = 2.0 * pi * 1000.0 / fs;
    // Mirror of the bass shelf: unity at DC (2·kt / 2·kt) and gTreble at Nyquist (4·gTreble / 4),
    // with the corner at 1 kHz.
    const auto treble = ((2.0 * gTreble + kt) + (kt - 2.0 * gTreble) * z1) / ((kt + 2.0) + (kt - 2.0) * z1);

    return bass * middle * treble * std::pow (10.0, (k.volume + volumeOffset[k.channel]) / 20.0);
}

void setKnobs (VxAmp& amp, const Knobs& k)
{
    const juce::String suffix = k.channel == 0 ? "_1" : "_2";
    amp.parameterChanged ("bass" + suffix, k.bass);
    amp.parameterChanged ("middle" + suffix, k.middle);
    amp.parameterChanged ("treble" + suffix, k.treble);
    amp.parameterChanged ("volume" + suffix, k.volume);
}

// Direct DFT of the impulse response at f. With one second of samples the response has died away,
// so the sum stands in for the filter's true response.
double measuredDb (const std::vector<float>& impulseResponse, double f, double fs)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += (double) impulseResponse[n] * std::polar (1.0, -2.0 * pi * f * (double) n / fs);
    return 20.0 * std::log10 (std::abs (sum));
}

// Returns an empty string if the fixture cannot be opened.
std::string fixtureText()
{
    std::ifstream in (std::string (TOLVEN_TEST_DATA_DIR) + "/amp_parity/model.json", std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}
} // namespace

TEST (AmpToneStack, ResponseMatchesTheFormulas)
{
    // Includes a flat channel 2 and channel 1 with middle at ±9 and the other tone knobs at 0; the
    // two extra checks below look for exactly these cases.
    const Knobs cases[] = {
        { 1, 0, 0, 0, 0 },     { 0, 0, 0, 0, 0 },       { 0, 0, 9, 0, 0 },      { 0, 0, -9, 0, 0 },
        { 1, 9, 4.5f, -9, -12 }, { 1, -9, -9, 9, 12 },  { 0, 6, -3, 3, 5 },     { 0, -9, 9, -9, -6 },
    };
    for (const double fs : { 48000.0, 44100.0, 96000.0 })
    {
        for (const auto& k : cases)
        {
            SCOPED_TRACE (juce::String::formatted ("fs %.0f channel %d bass %.1f middle %.1f treble %.1f volume %.1f", fs,
                                                   k.channel + 1, k.bass, k.middle, k.treble, k.volume).toStdString());
            VxAmp amp;
            setKnobs (amp, k);
            amp.prepare (fs);
            amp.reset();

            // One second of samples holding a unit impulse, so after both stages h is the combined
            // tone-stack and volume response.
            std::vector<float> h ((size_t) fs, 0.0f);
            h[0] = 1.0f;
            amp.processBassAndMiddle (h.data(), (int) h.size(), k.channel);
            amp.processTrebleAndVolume (h.data(), (int) h.size(), k.channel);

            for (const double f : { 30.0, 150.0, 500.0, 1000.0, 10000.0 })
                EXPECT_NEAR (measuredDb (h, f, fs), 20.0 * std::log10 (std::abs (analyticResponse (k, f, fs))), 0.05) << f << " Hz";

            // Channel 2 at 0 dB is flat apart from its volume.
            if (k.channel == 1 && k.bass == 0 && k.middle == 0 && k.treble == 0 && k.volume == 0)
            {
                // With every knob at 0, channel 2's stages are all unity, which leaves only its
                // +3.2 dB volume.
                for (const double f : { 30.0, 150.0, 500.0, 1000.0, 10000.0 })
                    EXPECT_NEAR (measuredDb (h, f, fs), 3.2, 0.01) << f << " Hz";
            }

            // At its centre the middle peak gives the square of its amplitude: the knob plus the offset.
            if (k.channel == 0 && std::abs (k.middle) == 9.0f && k.bass == 0 && k.treble == 0)
            {
                // A second amp runs only bass and middle, so treble and volume cannot mix into the
                // 500 Hz reading.
                std::vector<float> peak ((size_t) fs, 0.0f);
                peak[0] = 1.0f;
                VxAmp alone;
                setKnobs (alone, k);
                alone.prepare (fs);
                alone.reset();
                alone.processBassAndMiddle (peak.data(), (int) peak.size(), 0);
                // the bass shelf with its knob at 0 dB still carries the channel's -1.3 dB; take it out
                const double bassAt500 = [&]
                {
                    const double g = std::pow (10.0, -1.3 / 20.0), kb = 2.0 * pi * 150.0 / fs;
                    const auto z1 = std::polar (1.0, -2.0 * pi * 500.0 / fs);
                    return 20.0 * std::log10 (std::abs (((g * kb + 2.0) + (g * kb - 2.0) * z1) / ((kb + 2.0) + (kb - 2.0) * z1)));
                }();
                // The peak equals the knob plus channel 1's -0.8 dB offset: 9 gives 8.2 dB and -9
                // gives -9.8 dB.
                EXPECT_NEAR (measuredDb (peak, 500.0, fs) - bassAt500, k.middle - 0.8, 0.02);
            }
        }
    }
}

TEST (AmpToneStack, VolumesAndTheirRamps)
{
    VxAmp amp;
    amp.prepare (48000.0);
    amp.reset();
    // These are 10^(2.5/20) ≈ 1.334 and 10^(3.2/20) ≈ 1.445, the channels' volume offsets with the
    // knob at 0.
    EXPECT_NEAR (amp.channelVolume[0].getTargetValue(), 1.334f, 0.0005f);
    EXPECT_NEAR (amp.channelVolume[1].getTargetValue(), 1.445f, 0.0005f);
    EXPECT_FLOAT_EQ (amp.channelVolume[0].getCurrentValue(), amp.channelVolume[0].getTargetValue());

    // 0 dB to +12 dB at 48 kHz: the target is reached after 12000 samples, linearly.
    amp.parameterChanged ("volume_1", 12.0f);
    // Applied before checking, so the smoother already holds the new target.
    amp.applyParameterChanges();
    const float target = VxAmp::volumeTargetFor (0, 12.0f);
    EXPECT_FLOAT_EQ (amp.channelVolume[0].getTargetValue(), target);
    std::vector<float> ones (6000, 1.0f);
    amp.processTrebleAndVolume (ones.data(), (int) ones.size(), 0);
    EXPECT_LT (amp.channelVolume[0].getCurrentValue(), target);

    // Half way, a recomputation that lands on the same target (another knob moved, the same volume
    // sent again) must not restart the glide.
    amp.parameterChanged ("treble_1", 3.0f);
    amp.parameterChanged ("volume_1", 12.0f);
    amp.applyParameterChanges();
    // 6000 + 5999 samples leave the glide one short of its 12000, and the single sample below
    // completes it exactly.
    std::vector<float> more (5999, 1.0f);
    amp.processTrebleAndVolume (more.data(), (int) more.size(), 0);
    EXPECT_LT (amp.channelVolume[0].getCurrentValue(), target);
    float last = 1.0f;
    amp.processTrebleAndVolume (&last, 1, 0);
    EXPECT_EQ (amp.channelVolume[0].getCurrentValue(), target);
    EXPECT_FALSE (amp.channelVolume[0].isSmoothing());

    // Preparation and reset snap both volumes to their targets.
    amp.parameterChanged ("volume_2", -12.0f);
    amp.applyParameterChanges();
    EXPECT_TRUE (amp.channelVolume[1].isSmoothing());
    amp.reset();
    EXPECT_FALSE (amp.channelVolume[1].isSmoothing());
    EXPECT_FLOAT_EQ (amp.channelVolume[1].getCurrentValue(), VxAmp::volumeTargetFor (1, -12.0f));
}

// After channel 1 plays, a gain change on it followed by a switch to channel 2 must leave channel
// 1's state frozen; switching back must then freeze channel 2 and resume channel 1's glide.
TEST (AmpToneStack, ChannelSwitchKeepsTheOtherModelWhereItStopped)
{
    const auto text = fixtureText();
    auto amp = std::make_unique<VxAmp>();
    amp->channel1Model.loadChannelModel (text.data(), text.size());
    amp->channel2Model.loadChannelModel (text.data(), text.size());
    amp->prepare (48000.0);
    amp->reset();

    std::vector<float> block (128);
    auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = 0.4f * std::sin (0.05f * (float) (b * 128 + (int) i));
            amp->process (block.data(), (int) block.size());
        }
    };

    play (20);
    auto& one = amp->channel1Model;
    auto& two = amp->channel2Model;
    // Only channel 1 has run, so only its start-up time has advanced.
    EXPECT_GT (one.startupMuteTime, 0.0f);
    EXPECT_EQ (two.startupMuteTime, 0.0f); // not processed yet: its fade is still pending

    // 20 hidden values, then 20 cell values, then the seven scalars, 47 in all; index 42 (40 + 2)
    // is conditioningStepsLeft.
    const auto snapshot = [] (const LstmChannelModel& m)
    {
        std::vector<float> s (m.hiddenState, m.hiddenState + 20);
        s.insert (s.end(), m.cellState, m.cellState + 20);
        s.insert (s.end(), { m.inputLimiter.envelope, m.conditioningValue, (float) m.conditioningStepsLeft,
                             m.outputHighPass.x1, m.outputHighPass.y1, m.startupMuteTime, m.startupFadeGain });
        return s;
    };
    const auto oneBefore = snapshot (one);

    // A gain change on the channel not playing sets its glide but does not run it.
    amp->parameterChanged ("gain_1", 0.9f);
    amp->parameterChanged ("ch1orCh2", 1.0f);
    play (30);
    auto oneAfter = snapshot (one);
    EXPECT_EQ (one.conditioningTarget, 0.9f);
    // None of the 12000 glide steps is used up while channel 2 plays.
    EXPECT_EQ (one.conditioningStepsLeft, 12000);
    oneAfter[42] = oneBefore[42]; // the glide's length was restarted by the change, as it must be
    EXPECT_EQ (oneAfter, oneBefore);
    EXPECT_GT (two.startupMuteTime, 0.0f);

    const auto twoBefore = snapshot (two);
    amp->parameterChanged ("ch1orCh2", 0.0f);
    play (5);
    EXPECT_EQ (snapshot (two), twoBefore);
    // Five blocks of 128 use 640 steps, leaving 11360.
    EXPECT_EQ (one.conditioningStepsLeft, 12000 - 5 * 128);
}

TEST (AmpToneStack, ChainRunsTheSelectedChannel)
{
    VxPluginAudioProcessor processor;
    const auto text = fixtureText();
    processor.ampUnit.channel1Model.loadChannelModel (text.data(), text.size());
    testsupport::setParameter (processor.apvts, "isAmpOn", 1.0f);
    testsupport::setParameter (processor.apvts, "gain_1", 0.3f);
    processor.prepareToPlay (48000.0, 128);
    // prepareToPlay puts the gain parameter straight into the model's conditioning value, without
    // a glide.
    EXPECT_EQ (processor.ampUnit.channel1Model.conditioningValue, processor.gain_1Value->load());

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    auto play = [&] (int blocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 128; ++i)
                buffer.setSample (0, i, 0.3f * std::sin (0.06f * (float) (b * 128 + i)));
            buffer.clear (1, 0, 128);
            processor.processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, 0, 128));
        }
        return peak;
    };

    // 100 blocks of 128 at 48 kHz, about 0.27 s, all silent.
    EXPECT_EQ (play (100), 0.0f);   // the start-up mute
    EXPECT_GT (play (300), 0.05f);  // then the model plays

    // One gain change reaches the model with its full glide at the next block.
    testsupport::setParameter (processor.apvts, "gain_1", 0.8f);
    play (1);
    EXPECT_EQ (processor.ampUnit.channel1Model.conditioningTarget, processor.gain_1Value->load());
    EXPECT_FLOAT_EQ (processor.ampUnit.channel1Model.conditioningTarget, 0.8f);
    // One block has used 128 of the 12000 glide steps.
    EXPECT_EQ (processor.ampUnit.channel1Model.conditioningStepsLeft, 12000 - 128);

    // Channel 2 has never played, so its model is in its start-up mute; only the shared tone
    // stack's tail from channel 1 is heard, and it dies away.
    testsupport::setParameter (processor.apvts, "ch1orCh2", 1.0f);
    play (10);
    EXPECT_TRUE (processor.ampUnit.channel2Model.startupFadeActive);
    // After ten blocks the tail is below -80 dB; switching back to channel 1 brings the level up
    // again within ten blocks.
    EXPECT_LT (play (1), 1.0e-4f);
    testsupport::setParameter (processor.apvts, "ch1orCh2", 0.0f);
    EXPECT_GT (play (10), 0.05f);
}
