// Block processing: preparation, the chain of units in its fixed order, and the resets.
#include "VxPluginAudioProcessor.h"
#include "VxImpulseResponseProbe.h"

#include <cmath>
#include <thread>

namespace
{
bool isOn (const std::atomic<float>* raw) noexcept { return raw->load (std::memory_order_relaxed) != 0.0f; }
int routingOf (const std::atomic<float>* raw) noexcept { return (int) raw->load (std::memory_order_relaxed); }

bool allFinite (const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            return false;
    return true;
}
} // namespace

//==============================================================================
void VxPluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const bool unchanged = hasPrepared
                           && (long long) sampleRate == (long long) currentSampleRate
                           && samplesPerBlock == currentBlockSize;
    if (! unchanged)
    {
        while (stateLoadInProgress.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        currentSampleRate = sampleRate;
        currentBlockSize = juce::jmax (1, samplesPerBlock);
        hasPrepared = true;

        // tuner
        tunerUnit.prepare (sampleRate, currentBlockSize, isTunerMutedValue->load(), fxVisibleValue->load());

        // dynamic control
        dynamicControlUnit.prepare (sampleRate);

        inputGain.store (decibelsToGain (inputGaindBValue->load()), std::memory_order_relaxed);
        outputGain.store (decibelsToGain (outputGaindBValue->load()), std::memory_order_relaxed);

        // low and high cut, noise gate
        prePostEqUnit.prepare (sampleRate, lowCutFreqValue->load(), highCutFreqValue->load());
        noiseGateUnit.prepare (sampleRate, gateThresholdValue->load(), currentBlockSize);

        // compressor
        compUnit.prepare (sampleRate, compCompressionValue->load());

        // overdrive
        overdriveUnit.prepare (sampleRate, odDriveValue->load(), odToneValue->load(), odLevelValue->load());

        // chorus, phaser
        chorusUnit.prepare (sampleRate, chorusLevelValue->load(), chorusRateValue->load(), chorusDepthValue->load());
        phaserUnit.prepare (sampleRate, phaserLevelValue->load(), phaserRateValue->load(), phaserDepthValue->load());

        // amplifier
        ampUnit.prepare (sampleRate);

        // cabinet: whatever the switch says, the current response is loaded now
        cabConvolution.reset();
        cabConvolution.prepare ({ sampleRate, (juce::uint32) currentBlockSize, 1 });
        irReloadPending.store (false);
        {
            // Preparation may read files; a response that arrived without passing the probe
            // gives way to the default here.
            const juce::File& file = currentIrFile.read();
            if (VxImpulseResponseProbe::isAcceptable (file))
                startCabinetLoad (file);
            else if (VxImpulseResponseProbe::isAcceptable (defaultIrFile))
                startCabinetLoad (defaultIrFile);
        }
        cabGain = sampleRate < 96000.0 ? 2.8f : 2.0f;

        // delay
        delayUnit.prepare (sampleRate);

        // reverb
        reverbUnit.prepare (sampleRate);

        outputLimiter.prepare (sampleRate);
    }

    // dynamic control reset
    dynamicControlUnit.reset();

    // noise gate, compressor, overdrive reset
    noiseGateUnit.reset();
    compUnit.reset();
    overdriveUnit.reset();

    // amplifier reset
    ampUnit.reset();

    cabConvolution.reset();

    // low and high cut reset
    prePostEqUnit.reset();

    resetTimeBasedEffects();
    outputLimiter.reset();

    // Wrappers prepare an instance once it is whole.
    controlGate.openGate();
}

// Differs from preparation's reset on purpose: the tuner is never reset, and the dynamic control
// comes last.
void VxPluginAudioProcessor::resetAllProcessing()
{
    // noise gate, compressor, overdrive reset
    noiseGateUnit.reset();
    compUnit.reset();
    overdriveUnit.reset();

    // amplifier reset
    ampUnit.clearState();

    cabConvolution.reset();

    // low and high cut reset
    prePostEqUnit.reset();

    resetTimeBasedEffects();
    outputLimiter.reset();

    // dynamic control reset
    dynamicControlUnit.reset();
}

void VxPluginAudioProcessor::resetTimeBasedEffects()
{
    // chorus
    chorusUnit.reset();

    // phaser
    phaserUnit.reset();

    // delay
    delayUnit.reset();

    // reverb
    reverbUnit.resetReverbState();
}

//==============================================================================
juce::File VxPluginAudioProcessor::selectImpulseResponse (const juce::File& file)
{
    juce::File chosen = file;
    if (! VxImpulseResponseProbe::isAcceptable (chosen))
    {
        chosen = defaultIrFile;
        // Without a loadable default the cabinet keeps the response it has: the loader must never
        // see a file it cannot read (it would divide by a sample rate of 0).
        if (! VxImpulseResponseProbe::isAcceptable (chosen))
            return {};
    }
    currentIrFile.set (chosen);
    irReloadPending.store (true);
    return chosen;
}

// Audio thread or preparation. Mono, untrimmed, normalised; the cap bounds what a header that
// changed after the probe could make the loader allocate.
void VxPluginAudioProcessor::startCabinetLoad (const juce::File& file)
{
    cabConvolution.loadImpulseResponse (file, juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::no,
                                        VxImpulseResponseProbe::maxLoadSamples, juce::dsp::Convolution::Normalise::yes);
}

//==============================================================================
void VxPluginAudioProcessor::runMeter (const float* samples, int numSamples, std::atomic<float>& level) noexcept
{
    float m = level.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        if (x > m)
            m = x;
        else if (m > 0.001f)
            m *= 0.99992f;
        else
            m = 0.0f;
    }
    level.store (m, std::memory_order_relaxed);
}

void VxPluginAudioProcessor::handOverMidi (const juce::MidiBuffer& midi) noexcept
{
    if (midi.isEmpty())
        return;

    bool expected = false;
    if (! midiQueueBusy.compare_exchange_strong (expected, true))
        return; // the message thread is reading the previous hand-off: this block's MIDI is lost

    pendingMidi.clear();
    int position = 0;
    for (const auto metadata : midi)
    {
        if (position >= maxPendingMidiEvents)
            break;

        // Long messages (system exclusive) would outgrow the reserved space; a one-byte stand-in
        // keeps their place, which is all the message thread needs of them.
        if (metadata.numBytes <= 3)
        {
            pendingMidi.addEvent (metadata.data, metadata.numBytes, position);
        }
        else
        {
            const juce::uint8 standIn = 0xf0;
            pendingMidi.addEvent (&standIn, 1, position);
        }
        ++position;
    }

    // No post to the message thread from here: its tick finds the flag.
    midiPending.store (true);
    midiQueueBusy.store (false);
}

void VxPluginAudioProcessor::readHostPosition() noexcept
{
    // A render starts from the same state as playback does. Not every host says so through the
    // play head: Ardour writes an LV2's transport position only into an event input that carries
    // MIDI, so an insert on an audio track never sees the transport start; its render still
    // switches the plug-in to offline processing.
    const bool offline = isNonRealtime();
    if (offline && ! wasRenderingOffline)
        resetTimeBasedEffects();
    wasRenderingOffline = offline;

    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return;

    lastPosition = *position;
    const bool playing = position->getIsPlaying();
    if (playing && ! wasPlaying)
        resetTimeBasedEffects();
    wasPlaying = playing;

    // A host that reports no tempo keeps the last one it did report.
    if (const auto bpm = position->getBpm())
    {
        hostBpm.store ((int) *bpm, std::memory_order_relaxed);
        hostTempoReported.store (true, std::memory_order_release);
    }
}

void VxPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    handOverMidi (midi);

    const juce::ScopedNoDenormals noDenormals;

    if (resetAllRequested.load (std::memory_order_relaxed) && resetAllRequested.exchange (false, std::memory_order_acq_rel))
        resetAllProcessing();

    if (! juce::JUCEApplicationBase::isStandaloneApp())
        readHostPosition();

    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0)
    {
        processSlice (buffer, 0, 0);
        return;
    }

    // Units keep buffers sized for the prepared block; a longer block runs in slices of that size.
    for (int start = 0; start < numSamples; start += currentBlockSize)
        processSlice (buffer, start, juce::jmin (currentBlockSize, numSamples - start));
}

void VxPluginAudioProcessor::processSlice (juce::AudioBuffer<float>& block, int start, int n) noexcept
{
    const int numChannels = block.getNumChannels();
    if (numChannels < 2)
        return;

    juce::AudioBuffer<float> buffer (block.getArrayOfWritePointers(), numChannels, start, n);
    float* ch0 = buffer.getWritePointer (0);
    float* ch1 = buffer.getWritePointer (1);

    // 3. tuner (analysis and mute only while the tuner page is shown)
    tunerUnit.process (buffer);

    // 4. dynamic-control detector
    if (isOn (isDynControlOnValue) && dynamicControlUnit.isReady.load (std::memory_order_acquire) && n > 0)
        dynamicControlUnit.analyse (ch0, n, inputGain.load (std::memory_order_relaxed));

    // 5. low cut
    if (n > 0 && isOn (isLowCutOnValue))
        prePostEqUnit.processLowCut (ch0, n);

    // 6. gate detector (before the input gain)
    // The switch is read once for both halves: switched on in between, the gains would be stale.
    const bool gateOn = n > 0 && isOn (isGateOnValue);
    if (gateOn)
        noiseGateUnit.computeGains (ch0, n);

    // 7. input gain and input meter
    buffer.applyGain (inputGain.load (std::memory_order_relaxed));
    if (n > 0)
        runMeter (ch0, n, meterLevels[0]);
    meterLevels[1].store (meterLevels[0].load (std::memory_order_relaxed), std::memory_order_relaxed);

    // 8. compressor
    if (n > 0 && isOn (isCompOnValue))
        compUnit.process (ch0, n);

    // 9. first modulation position: phaser, then chorus
    if (isOn (isPhaserOnValue) && routingOf (isPhaserMonoStereoValue) == 0)
        phaserUnit.processPhaserBlock (ch0, n);
    if (isOn (isChorusOnValue) && routingOf (isChorusMonoStereoValue) == 0)
        chorusUnit.processChorusBlock (ch0, n);

    // 10. overdrive
    if (n > 0 && isOn (isOverdriveOnValue))
        overdriveUnit.process (ch0, n);

    // 11. amplifier
    if (isOn (isAmpOnValue))
        ampUnit.process (ch0, n);

    // 12. cabinet
    if (isOn (isCabOnValue))
    {
        // Only queues the load: the convolution reads the file on its own thread.
        if (irReloadPending.exchange (false))
            startCabinetLoad (currentIrFile.read());
        float* channels[] = { ch0 };
        juce::dsp::AudioBlock<float> cabBlock (channels, 1, (size_t) n);
        cabConvolution.process (juce::dsp::ProcessContextReplacing<float> (cabBlock));
        buffer.applyGain (cabGain);
    }

    // 13. high cut
    if (n > 0 && isOn (isHighCutOnValue))
        prePostEqUnit.processHighCut (ch0, n);

    // 14. gate gain
    if (gateOn)
        noiseGateUnit.applyGains (ch0, n);

    // 15. second modulation position: phaser, then chorus
    if (isOn (isPhaserOnValue) && routingOf (isPhaserMonoStereoValue) == 1)
        phaserUnit.processPhaserBlock (ch0, n);
    if (isOn (isChorusOnValue) && routingOf (isChorusMonoStereoValue) == 1)
        chorusUnit.processChorusBlock (ch0, n);

    // 16. mono to stereo
    if (n > 0)
        juce::FloatVectorOperations::copy (ch1, ch0, n);

    // 17. stereo phaser
    if (isOn (isPhaserOnValue) && n > 0 && routingOf (isPhaserMonoStereoValue) == 2)
        phaserUnit.processStereo (ch0, ch1, n);

    // 18. stereo chorus
    if (isOn (isChorusOnValue) && n > 0 && routingOf (isChorusMonoStereoValue) == 2)
        chorusUnit.processStereo (ch0, ch1, n);

    // 19. delay (also while off, as long as its spill-over rings)
    {
        const bool delayOn = isOn (isDelayOnValue);
        if (delayOn || delayUnit.spillOverActive.load (std::memory_order_relaxed))
            delayUnit.process (ch0, ch1, n, delayOn);
    }

    // 20. reverb (also while off, as long as its spill-over rings)
    {
        const bool reverbOn = isOn (isReverbOnValue);
        if (reverbOn || reverbUnit.spillOverActive.load (std::memory_order_relaxed))
            reverbUnit.process (ch0, ch1, n, reverbOn);
    }

    // 21. output gain
    buffer.applyGain (outputGain.load (std::memory_order_relaxed));

    if (n == 0)
        return;

    // 22. output meters: after the output gain, before the limiter
    runMeter (ch0, n, meterLevels[2]);
    runMeter (ch1, n, meterLevels[3]);

    // 23. output limiter, in the standalone application only
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        outputLimiter.process (ch0, n, 0);
        outputLimiter.process (ch1, n, 1);
    }

    // 24. guard: one non-finite sample would poison every unit's state
    if (! allFinite (ch0, n) || ! allFinite (ch1, n))
    {
        resetAllProcessing();
        // The reset leaves the tuner alone (its frame survives ordinary resets), but the same
        // input went through its filters: they are cleared before its next step, as when the
        // page is shown again.
        tunerUnit.clearRequest.markChanged();
        buffer.clear();
    }
}
