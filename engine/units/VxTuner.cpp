#include "VxTuner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const char* const tunerParameterIds[] = { "isTunerMuted", "tunerPitch", "fxVisible" };

// The page parameter is continuous; only an exact 0 (within the smallest normal float) is the
// tuner page.
bool isTunerPage (float value) noexcept
{
    return std::abs (value) < std::numeric_limits<float>::min();
}
} // namespace

VxTuner::VxTuner (juce::AudioProcessorValueTreeState& tree) : parameters (tree) {}

VxTuner::~VxTuner()
{
    for (const char* id : tunerParameterIds)
        parameters.removeParameterListener (id, this);
}

void VxTuner::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "isTunerMuted")
    {
        isMuted.store (newValue != 0.0f, std::memory_order_relaxed);
    }
    else if (parameterID == "tunerPitch")
    {
        // The reference pitch belongs to the view.
    }
    else if (parameterID == "fxVisible")
    {
        const bool shown = isTunerPage (newValue);
        if (shown && ! isActive.load (std::memory_order_acquire))
        {
            // The request goes first, so that the block that first sees the page shown also
            // sees the request and starts from cleared filters and buffers.
            clearRequest.markChanged();
            isActive.store (true, std::memory_order_release);
        }
        else if (! shown)
        {
            isActive.store (false, std::memory_order_release);
        }
    }
}

void VxTuner::prepare (double sampleRate, int blockSize, float muted, float visible)
{
    designRate = sampleRate;
    const auto designs = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderChebyshev1Method (
        3000.0f, sampleRate, 0.03, -0.05f, -150.0f);
    antiAliasFilter.clear();
    antiAliasFilter.reserve ((size_t) designs.size());
    for (int i = 0; i < designs.size(); ++i)
    {
        antiAliasFilter.emplace_back (designs.getObjectPointer (i));
        antiAliasFilter.back().prepare ({ sampleRate, (juce::uint32) juce::jmax (1, blockSize), 1 });
        antiAliasFilter.back().reset();
    }

    scratch.setSize (1, juce::jmax (1, blockSize));
    scratch.clear();

    if (sampleRate < 96000.0)
    {
        decimationFactor = 6;
        analysisBlockSize = 1024;
        fftOrder = 11;
        activeFft = &fft11;
    }
    else
    {
        decimationFactor = 12;
        analysisBlockSize = 2048;
        fftOrder = 12;
        activeFft = &fft12;
    }
    fftSize = 1 << fftOrder;
    fftBuffer.assign ((size_t) (2 * fftSize), 0.0f);

    analysisRate = sampleRate / decimationFactor;
    frameBuffer.setSize (1, decimationFactor * analysisBlockSize);
    frameBuffer.clear();
    decimated.setSize (1, analysisBlockSize);
    decimated.clear();
    // The frame buffer may have shrunk (96 kHz to 48 kHz): a fill level carried over would write
    // past its end.
    frameFill = 0;

    // Above about 80 kHz (decimation 6) or 320 kHz (decimation 12) the lag window for 26 Hz would
    // be longer than the frame, and the difference function has no data beyond lag N - 1.
    lagWindow = juce::jmin (2 * (int) std::ceil (analysisRate / 26.0) + 1, analysisBlockSize);
    nsdf.assign ((size_t) lagWindow, 0.0f);

    isMuted.store (muted != 0.0f, std::memory_order_relaxed);
    isActive.store ((int) visible == 0, std::memory_order_release);
}

void VxTuner::clearAnalysis() noexcept
{
    for (auto& filter : antiAliasFilter)
        filter.reset();
    scratch.clear();
    frameBuffer.clear();
    decimated.clear();
}

void VxTuner::process (juce::AudioBuffer<float>& block) noexcept
{
    if (! isActive.load (std::memory_order_acquire))
        return;

    if (clearRequest.takeChange())
        clearAnalysis();

    const int numSamples = block.getNumSamples();
    if (block.getNumChannels() > 0 && numSamples > 0)
    {
        // A host may hand over a block longer than the prepared size; the scratch copy takes it
        // in pieces of the prepared size.
        const float* input = block.getReadPointer (0);
        const int chunkSize = scratch.getNumSamples();
        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int length = juce::jmin (chunkSize, numSamples - start);
            float* copy = scratch.getWritePointer (0);
            juce::FloatVectorOperations::copy (copy, input + start, length);
            for (auto& filter : antiAliasFilter)
                for (int i = 0; i < length; ++i)
                    copy[i] = filter.processSample (copy[i]);
            appendFiltered (copy, length);
        }
    }

    if (isMuted.load (std::memory_order_relaxed))
        block.clear();
}

void VxTuner::appendFiltered (const float* samples, int numSamples) noexcept
{
    const int frameLength = frameBuffer.getNumSamples();
    float* frame = frameBuffer.getWritePointer (0);
    int done = 0;
    while (done < numSamples)
    {
        const int length = juce::jmin (frameLength - frameFill, numSamples - done);
        juce::FloatVectorOperations::copy (frame + frameFill, samples + done, length);
        frameFill += length;
        done += length;

        if (frameFill == frameLength)
        {
            const double estimate = analyseFrame();
            detectedFrequency.store (estimate >= 26.0 && estimate <= 1400.0 ? estimate : noPitch,
                                     std::memory_order_relaxed);
            frameFill = 0;
        }
    }
}

double VxTuner::analyseFrame() noexcept
{
    const int n = analysisBlockSize;
    const float* frame = frameBuffer.getReadPointer (0);
    float* x = decimated.getWritePointer (0);
    for (int i = 0; i < n; ++i)
        x[i] = frame[i * decimationFactor];

    double sumOfSquares = 0.0;
    for (int i = 0; i < n; ++i)
        sumOfSquares += (double) (x[i] * x[i]);
    // A non-finite sample stays in the filters for good. While the tuner mutes the block the
    // chain's guard never sees it, so the tuner asks for its own clear before the next block.
    if (! std::isfinite (sumOfSquares))
    {
        clearRequest.markChanged();
        return noPitch;
    }
    const double rms = std::sqrt (sumOfSquares / n);
    if (! (rms > 0.0))
        return noPitch;
    const float level = 20.0f * std::log10 ((float) rms);
    if (! (level > -100.0f) || level < -60.0f)
        return noPitch;

    // Autocorrelation through the power spectrum of the frame, zero-padded to twice its length,
    // so the result is the linear (not circular) autocorrelation r[tau] = sum x[n] x[n + tau].
    float* fft = fftBuffer.data();
    std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
    juce::FloatVectorOperations::copy (fft, x, n);
    activeFft->performRealOnlyForwardTransform (fft, false);
    for (int i = 0; i < 2 * fftSize; ++i)
        fft[i] *= fft[i];
    for (int bin = 0; bin < fftSize; ++bin)
    {
        fft[2 * bin] += fft[2 * bin + 1];
        fft[2 * bin + 1] = 0.0f;
    }
    activeFft->performRealOnlyInverseTransform (fft);
    const float* r = fft;

    float* q = x;
    for (int i = 0; i < n; ++i)
        q[i] = q[i] * q[i];

    // The running sum drops q[tau] rather than q[tau - 1]: the tuning of the whole detector
    // (threshold, refinement) was settled with it.
    float* d = nsdf.data();
    d[0] = 1.0f;
    float m = 2.0f * r[0];
    for (int tau = 1; tau < lagWindow; ++tau)
    {
        m = m - q[tau] - q[n - tau];
        d[tau] = 2.0f * r[tau] / m;
    }

    // The first clear peak, not the highest: the highest is often a multiple of the period.
    for (int tau = 1; tau <= lagWindow - 2; ++tau)
    {
        if (d[tau] > clarityThreshold && d[tau] > d[tau - 1] && d[tau] > d[tau + 1])
        {
            const double a = d[tau - 1], b = d[tau], c = d[tau + 1];
            const double refined = tau + 0.5 * (a - c) / (a - 2.0 * b + c);
            return refined != 0.0 ? analysisRate / refined : noPitch;
        }
    }
    return noPitch;
}
