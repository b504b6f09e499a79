#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "VxChangeFlag.h"

#include <atomic>
#include <vector>

/*  Pitch detector behind the tuner page.

    While the page is shown, channel 0 of every block is low-pass filtered into a private copy,
    collected into frames (6 x 1024 samples, 12 x 2048 at 96 kHz and above) that may span blocks,
    decimated by sample picking and analysed with the normalised square difference function,
    computed through an FFT autocorrelation. The result, detectedFrequency, is 1.0 when there is
    no pitch. While the page is shown and the mute switch is on the block is silenced.
*/
class VxTuner : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit VxTuner (juce::AudioProcessorValueTreeState& tree);
    ~VxTuner() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Rebuilds the filters and buffers for a new rate or block size; no block may run meanwhile.
    void prepare (double sampleRate, int blockSize, float muted, float visible);

    // Audio thread, every block; does nothing unless the tuner page is shown.
    void process (juce::AudioBuffer<float>& block) noexcept;

    //==============================================================================
    double analysisRate = 48000.0;
    // Set by the parameter callback, read once per block by the audio thread.
    std::atomic<bool> isMuted { true };
    std::atomic<bool> isActive { false };
    // Written once per frame by the audio thread, polled by the tuner view.
    std::atomic<double> detectedFrequency { 0.0 };

    juce::AudioBuffer<float> scratch;
    double designRate = 48000.0;
    std::vector<juce::dsp::IIR::Filter<float>> antiAliasFilter;
    int decimationFactor = 6;
    int analysisBlockSize = 1024;
    juce::AudioBuffer<float> frameBuffer;
    juce::AudioBuffer<float> decimated;
    int frameFill = 0;
    int lagWindow = 0;
    float clarityThreshold = 0.8f;
    int fftOrder = 11;
    int fftSize = 2048;
    std::vector<float> fftBuffer;
    juce::dsp::FFT fft11 { 11 };
    juce::dsp::FFT fft12 { 12 };
    juce::dsp::FFT* activeFft = &fft11;
    std::vector<float> nsdf;

    // Raised when the page is shown again: the audio thread clears filters and buffers before its
    // next tuner step.
    VxChangeFlag clearRequest;

    static constexpr double noPitch = 1.0;

private:
    void clearAnalysis() noexcept;
    void appendFiltered (const float* samples, int numSamples) noexcept;
    double analyseFrame() noexcept;

    juce::AudioProcessorValueTreeState& parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxTuner)
};
