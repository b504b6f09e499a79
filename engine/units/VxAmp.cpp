/*
 * Runs one amplifier channel at a time: a bass low shelf and a middle peak, then the channel's
 * LSTM model, then a treble high shelf and a gliding volume. Parameter changes arrive through
 * parameterChanged into atomic values. Gain has a change flag per channel; the tone and volume
 * controls share one flag. process takes those flags at the start of each block and only then
 * recomputes coefficients or gain targets. Coefficients are kept per channel, while both channels
 * share one set of filter histories. prepare must run before process: it reads every value, sets
 * the sample-rate factors, prepares both models and restarts the volume ramps.
 */
#include "VxAmp.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr double twoPi = 2.0 * 3.14159265358979323846;

// At or below -100 dB the gain is exactly 0; otherwise it is 10^(dB/20), so 6 dB gives about
// 1.995.
float decibelsToGain (float dB) noexcept { return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; }

// Channel voicing: offsets in dB added to the knob values of each channel.
constexpr float volumeOffset[2] = { 2.5f, 3.2f };
constexpr float trebleOffset[2] = { 1.3f, 0.0f };
constexpr float middleOffset[2] = { -0.8f, 0.0f };
constexpr float bassOffset[2] = { -1.3f, 0.0f };
} // namespace

// The destructor walks this list to remove the listener for each id.
const char* const VxAmp::parameterIds[VxAmp::numParameters] = {
    "ch1orCh2", "gain_1", "volume_1", "treble_1", "middle_1", "bass_1",
    "gain_2", "volume_2", "treble_2", "middle_2", "bass_2",
};

VxAmp::VxAmp (juce::AudioProcessorValueTreeState* treeToUse) : tree (treeToUse)
{
    // Factors are computed at the default sample rate so coefficients exist before the first
    // prepare.
    computeFactors();
    if (tree != nullptr)
        readRawValues();
}

VxAmp::~VxAmp()
{
    if (tree != nullptr)
        for (const char* id : parameterIds)
            tree->removeParameterListener (id, this);
}

// Adds the channel's offset first: channel 0 at -2.5 dB lands on 0 dB, a gain of 1.0.
float VxAmp::volumeTargetFor (int channel, float dB) noexcept
{
    return decibelsToGain (dB + volumeOffset[channel]);
}

void VxAmp::readRawValues() noexcept
{
    // A parameter missing from the tree keeps the fallback: its current value, or channel 1 for
    // the switch. No change flag is raised here; prepare recomputes from these values itself.
    auto raw = [this] (const char* id, float fallback)
    {
        const auto* value = tree->getRawParameterValue (id);
        return value != nullptr ? value->load() : fallback;
    };

    useChannel2.store (raw ("ch1orCh2", 0.0f) != 0.0f);
    const char* suffix[2] = { "_1", "_2" };
    for (int c = 0; c < 2; ++c)
    {
        // Ids are built as name plus suffix, for example gain_1 and gain_2.
        gainValue[c].store (raw ((juce::String ("gain") + suffix[c]).toRawUTF8(), gainValue[c].load()));
        volumeValue[c].store (raw ((juce::String ("volume") + suffix[c]).toRawUTF8(), volumeValue[c].load()));
        trebleValue[c].store (raw ((juce::String ("treble") + suffix[c]).toRawUTF8(), trebleValue[c].load()));
        middleValue[c].store (raw ((juce::String ("middle") + suffix[c]).toRawUTF8(), middleValue[c].load()));
        bassValue[c].store (raw ((juce::String ("bass") + suffix[c]).toRawUTF8(), bassValue[c].load()));
    }
}

void VxAmp::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "ch1orCh2")
    {
        useChannel2.store (newValue != 0.0f);
        return;
    }

    // Any id ending in _2 is channel 2 and every other id is channel 1, so treble_2 gives c = 1.
    const int c = parameterID.endsWith ("_2") ? 1 : 0;
    if (parameterID.startsWith ("gain_"))
    {
        // Gain has its own per-channel flag because it glides inside the model rather than
        // changing filter coefficients.
        gainValue[c].store (newValue);
        gainChange[c].markChanged();
        return;
    }

    if (parameterID.startsWith ("volume_"))
        volumeValue[c].store (newValue);
    else if (parameterID.startsWith ("treble_"))
        trebleValue[c].store (newValue);
    else if (parameterID.startsWith ("middle_"))
        middleValue[c].store (newValue);
    else if (parameterID.startsWith ("bass_"))
        bassValue[c].store (newValue);
    else
        return;
    // One flag covers volume, treble, middle and bass of both channels; unrecognised ids have
    // already returned without raising it.
    toneChange.markChanged();
}

//==============================================================================
void VxAmp::computeFactors() noexcept
{
    // The bilinear factor is k = 2 pi f / fs. At 48 kHz the bass shelf has k = 0.01963 and a1 = (k
    // - 2) / (k + 2) = -0.9806. The pole depends only on the corner, so a1 is the same for both
    // channels and only b0 and b1 follow the knobs.
    bassShelf.factor = (float) (twoPi * 150.0 / sampleRate);
    bassShelf.inverse = 1.0f / (bassShelf.factor + 2.0f);
    bassShelf.a1[0] = bassShelf.a1[1] = (bassShelf.factor - 2.0f) * bassShelf.inverse;

    middlePeak.angularStep = (float) (twoPi / sampleRate);
    // The middle peak is centred at 500 Hz; its cosine term is shared by b1 and a1.
    middlePeak.w0 = (float) (500.0 * twoPi / sampleRate);
    middlePeak.minusTwoCos = -2.0f * std::cos (middlePeak.w0);

    trebleShelf.factor = (float) (twoPi * 1000.0 / sampleRate);
    trebleShelf.inverse = 1.0f / (trebleShelf.factor + 2.0f);
    trebleShelf.a1[0] = trebleShelf.a1[1] = (trebleShelf.factor - 2.0f) * trebleShelf.inverse;
}

void VxAmp::computeChannel (int c) noexcept
{
    {
        // Low shelf: bilinear transform of (s + G wc) / (s + wc).
        const float g = decibelsToGain (bassValue[c].load (std::memory_order_relaxed) + bassOffset[c]);
        const float k = bassShelf.factor;
        // DC gain (b0 + b1) / (1 + a1) works out to g and the gain at Nyquist to 1, so bass moves
        // only the low end.
        bassShelf.b0[c] = (g * k + 2.0f) * bassShelf.inverse;
        bassShelf.b1[c] = (g * k - 2.0f) * bassShelf.inverse;
    }
    {
        const float v = middleValue[c].load (std::memory_order_relaxed);
        const float amplitude = std::pow (10.0f, (v + middleOffset[c]) / 40.0f);
        // The bandwidth follows the knob alone, without the channel offset.
        const float d = 0.8f * (std::abs (v) + 9.0f) / 18.0f + 0.8f;
        const float alpha = std::sin (middlePeak.w0) / d;
        // A peaking section with amplitude 10^(dB/40). At a total of 0 dB the amplitude is 1, the
        // b coefficients equal the a coefficients, and the section passes the signal unchanged.
        const float inverseA0 = 1.0f / (1.0f + alpha / amplitude);
        middlePeak.inverseA0[c] = inverseA0;
        middlePeak.b0[c] = (1.0f + alpha * amplitude) * inverseA0;
        middlePeak.b1[c] = middlePeak.minusTwoCos * inverseA0;
        middlePeak.b2[c] = (1.0f - alpha * amplitude) * inverseA0;
        middlePeak.a1[c] = middlePeak.minusTwoCos * inverseA0;
        middlePeak.a2[c] = (1.0f - alpha / amplitude) * inverseA0;
    }
    {
        // High shelf: bilinear transform of (G s + wc) / (s + wc).
        const float g = decibelsToGain (trebleValue[c].load (std::memory_order_relaxed) + trebleOffset[c]);
        const float k = trebleShelf.factor;
        // The mirror of the bass shelf: gain 1 at DC and g at Nyquist.
        trebleShelf.b0[c] = (2.0f * g + k) * trebleShelf.inverse;
        trebleShelf.b1[c] = (k - 2.0f * g) * trebleShelf.inverse;
    }
    // The volume target is refreshed whenever tone is, since they share a flag.
    setVolumeTarget (c, volumeTargetFor (c, volumeValue[c].load (std::memory_order_relaxed)));
}

void VxAmp::setVolumeTarget (int c, float target) noexcept
{
    // The framework compares targets exactly; a recomputed target that differs only by rounding
    // must not restart the glide.
    const float current = channelVolume[c].getTargetValue();
    // Example: a target of 1.0 tolerates a difference of up to about 4.8e-7.
    const float tolerance = 4.0f * FLT_EPSILON * std::max (std::abs (target), std::abs (current));
    if (std::abs (target - current) <= tolerance)
        return;
    channelVolume[c].setTargetValue (target);
}

void VxAmp::applyParameterChanges() noexcept
{
    // Gain flags are taken per channel, so each model's glide starts only for its own knob.
    for (int c = 0; c < 2; ++c)
        if (gainChange[c].takeChange())
            modelFor (c).setConditioningTarget (gainValue[c].load (std::memory_order_relaxed));

    if (toneChange.takeChange())
    {
        // Both channels are recomputed because the shared flag does not say which one changed.
        computeChannel (0);
        computeChannel (1);
    }
}

//==============================================================================
void VxAmp::prepare (double newSampleRate)
{
    // Whatever is pending now is read below; a change after this point raises the flags again.
    toneChange.takeChange();
    gainChange[0].takeChange();
    gainChange[1].takeChange();
    if (tree != nullptr)
        readRawValues();

    // Stored before computeFactors, which reads it.
    sampleRate = newSampleRate;
    computeFactors();
    channel1Model.prepareChannelModel (newSampleRate);
    channel2Model.prepareChannelModel (newSampleRate);

    // A quarter second of samples: 12000 at 48 kHz.
    const int rampLength = (int) std::floor (newSampleRate / 4.0);
    for (auto& volume : channelVolume)
        volume.reset (rampLength);

    for (int c = 0; c < 2; ++c)
    {
        // Gain targets are set after the models are prepared, and volume targets after the ramps
        // are reset.
        modelFor (c).setConditioningTarget (gainValue[c].load());
        computeChannel (c);
    }
}

void VxAmp::reset() noexcept
{
    // Only histories are cleared; coefficients and targets stay, and each model's gain ramp snaps
    // to its target.
    bassShelf.x1 = bassShelf.y1 = 0.0f;
    middlePeak.x1 = middlePeak.y1 = middlePeak.x2 = middlePeak.y2 = 0.0f;
    trebleShelf.x1 = trebleShelf.y1 = 0.0f;
    channel1Model.resetForPlayback();
    channel2Model.resetForPlayback();
    const int rampLength = (int) std::floor (sampleRate / 4.0);
    for (auto& volume : channelVolume)
        volume.reset (rampLength);
}

void VxAmp::clearState() noexcept
{
    // Same as reset, except that the models also lose their recurrent state, not only the gain
    // ramp and limiter.
    bassShelf.x1 = bassShelf.y1 = 0.0f;
    middlePeak.x1 = middlePeak.y1 = middlePeak.x2 = middlePeak.y2 = 0.0f;
    trebleShelf.x1 = trebleShelf.y1 = 0.0f;
    channel1Model.clearState();
    channel2Model.clearState();
    const int rampLength = (int) std::floor (sampleRate / 4.0);
    for (auto& volume : channelVolume)
        volume.reset (rampLength);
}

//==============================================================================
void VxAmp::processBassAndMiddle (float* samples, int numSamples, int c) noexcept
{
    // Coefficients of the active channel, applied to the history shared by both channels.
    const float bb0 = bassShelf.b0[c], bb1 = bassShelf.b1[c], ba1 = bassShelf.a1[c];
    const float mb0 = middlePeak.b0[c], mb1 = middlePeak.b1[c], mb2 = middlePeak.b2[c];
    const float ma1 = middlePeak.a1[c], ma2 = middlePeak.a2[c];
    float bx1 = bassShelf.x1, by1 = bassShelf.y1;
    float mx1 = middlePeak.x1, mx2 = middlePeak.x2, my1 = middlePeak.y1, my2 = middlePeak.y2;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float bass = bb0 * x + bb1 * bx1 - ba1 * by1;
        bx1 = x;
        by1 = bass;
        const float middle = mb0 * bass + mb1 * mx1 + mb2 * mx2 - ma1 * my1 - ma2 * my2;
        mx2 = mx1;
        mx1 = bass;
        my2 = my1;
        my1 = middle;
        samples[i] = middle;
    }

    bassShelf.x1 = bx1;
    bassShelf.y1 = by1;
    middlePeak.x1 = mx1;
    middlePeak.x2 = mx2;
    middlePeak.y1 = my1;
    middlePeak.y2 = my2;
}

// Treble shelf, then one step of the active channel's volume ramp per sample; the other channel's
// ramp does not advance.
void VxAmp::processTrebleAndVolume (float* samples, int numSamples, int c) noexcept
{
    const float b0 = trebleShelf.b0[c], b1 = trebleShelf.b1[c], a1 = trebleShelf.a1[c];
    float x1 = trebleShelf.x1, y1 = trebleShelf.y1;
    auto& volume = channelVolume[c];

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        samples[i] = y * volume.getNextValue();
    }

    trebleShelf.x1 = x1;
    trebleShelf.y1 = y1;
}

void VxAmp::process (float* samples, int numSamples) noexcept
{
    applyParameterChanges();

    // The channel is chosen once per block, after pending changes are applied.
    const int c = useChannel2.load (std::memory_order_relaxed) ? 1 : 0;
    auto& model = modelFor (c);

    // A channel without weights has nothing to play: silence is safer than an unshaped signal at
    // amplifier level.
    if (! model.isLoaded())
    {
        juce::FloatVectorOperations::clear (samples, numSamples);
        return;
    }

    processBassAndMiddle (samples, numSamples, c);
    // The model sits between the bass/middle sections and the treble shelf, working in place on
    // the same buffer.
    model.processChannelModel (samples, numSamples);
    processTrebleAndVolume (samples, numSamples, c);
}
