// The built-in amplifier models, run by the engine's own channel model on a held-out clip: the
// output must be what the training tools computed for the same document, and it must stay as close
// to the reference amplifier as the model card says.
//
// tests/data/amp_clip_input.wav: 0.7 s of silence (longer than the start-up mute and fade), then
// 2.0 s of plucked-string phrases the models never saw in training; amp_clip_ch<c>_reference.wav is
// the project's reference amplifier at gain 0.5 and amp_clip_ch<c>_model.wav the model as the
// tools run it, from a cleared state at the first sample (tools/ampmodel/evaluate.py).

#include "BinaryData.h"
#include "LstmChannelModel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int preRollSamples = 33600; // 0.7 s at 48 kHz
constexpr float clipGain = 0.5f;

std::vector<float> readClip (const char* name)
{
    const juce::File file (juce::String (TOLVEN_TEST_DATA_DIR) + "/" + name);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// Error-to-signal ratio over the samples after the silent pre-roll.
double esrAfterPreRoll (const std::vector<float>& target, const std::vector<float>& output)
{
    double error = 0.0, energy = 0.0;
    for (size_t i = preRollSamples; i < target.size(); ++i)
    {
        error += ((double) target[i] - output[i]) * ((double) target[i] - output[i]);
        energy += (double) target[i] * target[i];
    }
    return error / energy;
}

struct Channel
{
    const char* document;
    int documentSize;
    const char* referenceClip;
    const char* modelClip;
    double maximumEsr; // against the reference; the model card states the measured figure
};
} // namespace

TEST (AmpBuiltInModel, HeldOutClipMatchesTheToolsAndTheReference)
{
    const auto input = readClip ("amp_clip_input.wav");
    ASSERT_EQ (input.size(), 129600u);

    const Channel channels[] = {
        // measured 0.124 % and 1.076 %
        { BinaryData::TOLVEN_CH_1_json, BinaryData::TOLVEN_CH_1_jsonSize, "amp_clip_ch1_reference.wav", "amp_clip_ch1_model.wav", 0.0014 },
        { BinaryData::TOLVEN_CH_2_json, BinaryData::TOLVEN_CH_2_jsonSize, "amp_clip_ch2_reference.wav", "amp_clip_ch2_model.wav", 0.0118 },
    };

    std::vector<LstmChannelModel::Kernel> kernels { LstmChannelModel::Kernel::fourLane };
    if (LstmChannelModel::wideKernelAvailable())
        kernels.push_back (LstmChannelModel::Kernel::wide);

    for (const auto& channel : channels)
    {
        SCOPED_TRACE (channel.modelClip);
        const auto reference = readClip (channel.referenceClip);
        const auto expected = readClip (channel.modelClip);
        ASSERT_EQ (reference.size(), input.size());
        ASSERT_EQ (expected.size(), input.size());

        for (const auto kernel : kernels)
        {
            SCOPED_TRACE (kernel == LstmChannelModel::Kernel::wide ? "wide" : "four-lane");
            auto model = std::make_unique<LstmChannelModel>();
            model->loadChannelModel (channel.document, (size_t) channel.documentSize);
            model->setKernel (kernel);
            model->prepareChannelModel (48000.0);
            model->setConditioningTarget (clipGain);
            model->resetForPlayback();

            auto output = input;
            for (size_t start = 0; start < output.size(); start += 512)
                model->processChannelModel (output.data() + start, (int) std::min<size_t> (512, output.size() - start));
            ASSERT_FALSE (model->startupFadeActive);

            // the tools' own run of the same document: only float round-off apart
            EXPECT_LT (esrAfterPreRoll (expected, output), 1e-5);
            // the quality the model card reports
            EXPECT_LT (esrAfterPreRoll (reference, output), channel.maximumEsr);
        }
    }
}
