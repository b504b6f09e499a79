// The built-in cabinet impulse responses, read back from the embedded resources the way the
// library installation gets them: format, length, and the shape of a miked speaker cabinet
// (resonance above the deep bass, presence peak, steep top end), and five audibly different voicings.

#include "BinaryData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
struct BuiltInIr
{
    const char* fileName;
    const char* data;
    int size;
    bool hasJunkChunk;
};

const std::vector<BuiltInIr>& builtInIrs()
{
    static const std::vector<BuiltInIr> irs = {
        { "KRL_AmericanClassic.wav", BinaryData::KRL_AmericanClassic_wav, BinaryData::KRL_AmericanClassic_wavSize, false },
        { "KRL_AmericanModern.wav", BinaryData::KRL_AmericanModern_wav, BinaryData::KRL_AmericanModern_wavSize, true },
        { "KRL_BritClassic.wav", BinaryData::KRL_BritClassic_wav, BinaryData::KRL_BritClassic_wavSize, false },
        { "KRL_TweedClassic.wav", BinaryData::KRL_TweedClassic_wav, BinaryData::KRL_TweedClassic_wavSize, false },
        { "KRL_VocsClassic.wav", BinaryData::KRL_VocsClassic_wav, BinaryData::KRL_VocsClassic_wavSize, false },
    };
    return irs;
}

struct Decoded
{
    double sampleRate = 0;
    unsigned int channels = 0, bitsPerSample = 0;
    std::vector<double> samples;
};

Decoded decode (const BuiltInIr& ir)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (ir.data, (size_t) ir.size, false), true));
    Decoded d;
    if (reader == nullptr)
        return d;
    d.sampleRate = reader->sampleRate;
    d.channels = reader->numChannels;
    d.bitsPerSample = reader->bitsPerSample;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    d.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    return d;
}

// |H(f)| in dB: the response's transfer function evaluated exactly at f (a one-bin DFT).
double responseDb (const std::vector<double>& h, double f)
{
    const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / 48000.0);
    std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += h[n] * phasor;
        phasor *= step;
        if ((n & 1023) == 1023) // keep the rotating phasor on the unit circle
            phasor /= std::abs (phasor);
    }
    return 20.0 * std::log10 (std::abs (sum) + 1e-30);
}

double maxDb (const std::vector<double>& h, double from, double to, double step)
{
    double best = -1e9;
    for (double f = from; f <= to + 1e-9; f += step)
        best = std::max (best, responseDb (h, f));
    return best;
}

// Mean level over the midrange, the reference the other figures are taken against.
double midReferenceDb (const std::vector<double>& h)
{
    double sum = 0;
    int count = 0;
    for (double f = 500; f <= 3000; f += 50, ++count)
        sum += responseDb (h, f);
    return sum / count;
}

// The response relative to its midrange on 100 log-spaced points from 80 Hz to 6 kHz.
std::vector<double> profile (const std::vector<double>& h)
{
    const auto reference = midReferenceDb (h);
    std::vector<double> p;
    for (int i = 0; i < 100; ++i)
        p.push_back (responseDb (h, 80.0 * std::pow (6000.0 / 80.0, i / 99.0)) - reference);
    return p;
}
} // namespace

TEST (CabinetImpulseResponse, FormatAndLength)
{
    for (const auto& ir : builtInIrs())
    {
        SCOPED_TRACE (ir.fileName);
        ASSERT_GT (ir.size, 44);
        EXPECT_EQ (juce::String (ir.data, 4), "RIFF");
        EXPECT_EQ (juce::String (ir.data + 8, 4), "WAVE");
        EXPECT_EQ (juce::String (ir.data + 12, 4), ir.hasJunkChunk ? "JUNK" : "fmt ");

        const auto d = decode (ir);
        EXPECT_EQ (d.sampleRate, 48000.0);
        EXPECT_EQ (d.channels, 1u);
        EXPECT_EQ (d.bitsPerSample, 24u);
        EXPECT_GE (d.samples.size(), 9596u);
        EXPECT_LE (d.samples.size(), 9619u);
    }
}

TEST (CabinetImpulseResponse, SpeakerCabinetShape)
{
    for (const auto& ir : builtInIrs())
    {
        SCOPED_TRACE (ir.fileName);
        const auto h = decode (ir).samples;
        ASSERT_FALSE (h.empty());
        const auto reference = midReferenceDb (h);

        // the cone resonance stands out above the deep bass
        EXPECT_GE (maxDb (h, 70, 130, 1), responseDb (h, 40) + 6.0);
        // the steep top end of a guitar speaker
        EXPECT_LE (responseDb (h, 8000) - reference, -20.0);
        EXPECT_LE (responseDb (h, 10000) - reference, -30.0);
        // a presence peak between 2 and 4 kHz rises above 1 kHz
        EXPECT_GT (maxDb (h, 2000, 4000, 10), responseDb (h, 1000));
    }
}

TEST (CabinetImpulseResponse, VoicingsDifferAudibly)
{
    std::vector<std::vector<double>> profiles;
    for (const auto& ir : builtInIrs())
        profiles.push_back (profile (decode (ir).samples));

    for (size_t a = 0; a < profiles.size(); ++a)
        for (size_t b = a + 1; b < profiles.size(); ++b)
        {
            double sum = 0;
            for (size_t i = 0; i < profiles[a].size(); ++i)
                sum += std::pow (profiles[a][i] - profiles[b][i], 2.0);
            const auto rms = std::sqrt (sum / (double) profiles[a].size());
            EXPECT_GE (rms, 3.0) << builtInIrs()[a].fileName << " vs " << builtInIrs()[b].fileName;
        }
}
