#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_osc/juce_osc.h>

#include "MidiMappingTable.h"
#include "VxAmp.h"
#include "VxControlGate.h"
#include "VxFileHandover.h"
#include "VxHandOverTimer.h"
#include "VxSharedFile.h"
#include "VxOrderedListenerList.h"
#include "VxOscReceiver.h"
#include "VxOutputLimiter.h"
#include "VxChorus_I.h"
#include "VxDelay_I.h"
#include "VxDynamicControl_I.h"
#include "VxPhaser_I.h"
#include "VxReverb_I.h"
#include "VxTuner.h"
#include "VxComp_I.h"
#include "VxNoiseGate_I.h"
#include "VxOverdrive_I.h"
#include "VxPrePostEQ_I.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

class VxPluginAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public juce::Timer,
                               public juce::AsyncUpdater
{
    // Declared first, so destroyed last: the destructor takes the message thread into this and
    // keeps it until every member is gone (see holdMessageThread).
    std::unique_ptr<juce::MessageManagerLock> destructionHold;
    // Stage control and the dynamic control's morph act only while it is open (see VxControlGate).
    VxControlGate controlGate;

public:
    // Views that show the current scene or slot.
    class StageModeListener
    {
    public:
        virtual ~StageModeListener() = default;
        virtual void stageModeStateChanged() = 0;
    };

    VxPluginAudioProcessor();
    ~VxPluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;
    // An OSC message on the message thread: only its address counts.
    void oscMessageReceived (const juce::OSCMessage& message);
    void handleAsyncUpdate() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void bindParameters();

    void resetAllProcessing();
    // From outside the audio thread: the next block starts with resetAllProcessing(), so no unit's
    // state is cleared while the audio thread is inside it.
    void requestResetAllProcessing() noexcept { resetAllRequested.store (true, std::memory_order_release); }
    bool hasBeenPrepared() const noexcept { return hasPrepared; }
    // Whether stage control and the dynamic control's morph may act: not while a host that works
    // from a thread of its own is still building or has released this instance.
    bool isControlOpen() const noexcept { return controlGate.isOpen(); }
    void resetTimeBasedEffects();

    // Presets (engine/VxPluginAudioProcessorPresets.cpp)
    // True when `load` was set and the file's settings are now the parameters'.
    bool loadPresetFile (const juce::File& file, bool load, bool clearSlot);
    // Writes only into the library: the default preset file, or a file directly inside the Factory
    // or User folder. False for anything else, and when the write fails.
    bool savePresetFile (const juce::File& file);
    // The library's own file for a path that names the default preset file or a file directly
    // inside the Factory or User folder; empty for any other path. The folder the path names is
    // judged as the file system resolves it ("..", links), so a library kept behind a link works
    // while a path that only looks as if it were inside does not.
    juce::File presetFileInLibrary (const juce::String& path) const;
    void markPresetModified();
    // Copies the host's tempo into "delayBpm" (within its range). Following the host is not a
    // change by the player, so it leaves the preset unmarked.
    void followHostTempo (int bpm);
    // The bytes savePresetFile writes, carrying the given version text.
    juce::MemoryBlock createPresetData (const juce::String& verId);

    // Stage mode (engine/VxPluginAudioProcessorStageMode.cpp)
    void loadStageModeConfig();
    void dispatchStageModeAction (int action);
    void nextScene();
    void previousScene();
    void loadSceneSlot (int slot);
    void saveSceneSlot (const juce::String& presetName, int slot);
    void addStageModeListener (StageModeListener* listener);
    void removeStageModeListener (StageModeListener* listener);
    juce::String formatMappingText (const MidiMappingTable& mappings, int row, bool full) const;
    static int findMidiAction (const MidiMappingTable& mappings, const juce::MidiMessage& message);
    void setParameterNotifyingHost (const juce::String& parameterId, float normalisedValue);
    // Writes the whole stage-mode document; the overlay calls it after editing names in place.
    bool writeStageModeDocument();

    //==============================================================================
    // Editor size and scalar values
    // Read by the saved state from any thread.
    std::atomic<int> savedEditorWidth { 910 };
    std::atomic<int> savedEditorHeight { 700 };
    std::atomic<float>* inputGaindBValue = nullptr;
    std::atomic<float> inputGain { 1.0f };
    std::atomic<float>* outputGaindBValue = nullptr;
    std::atomic<float> outputGain { 1.0f };
    int visiblePage = 1;
    std::atomic<int> hostBpm { 80 };
    // Set once block processing has seen a tempo from the host; until then hostBpm is only the
    // value it starts with.
    std::atomic<bool> hostTempoReported { false };
    juce::StringArray presetParameterIds;

    // Parameter tree and first hook
    juce::AudioProcessorValueTreeState apvts;
    std::function<void()> onPresetModified;

    // Units, each with the raw values that block processing and the panels read.
    // tuner
    VxTuner tunerUnit { apvts };
    std::atomic<float>* isTunerMutedValue = nullptr;
    std::atomic<float>* tunerPitchValue = nullptr;
    std::atomic<float>* fxVisibleValue = nullptr;
    // dynamic control
    VxDynamicControl_I dynamicControlUnit;
    std::atomic<float>* isDynControlOnValue = nullptr;
    std::atomic<float>* dynBalValue = nullptr;
    std::atomic<float>* dynSmoothValue = nullptr;
    // low and high cut
    VxPrePostEQ_I prePostEqUnit { &apvts };
    std::atomic<float>* isLowCutOnValue = nullptr;
    std::atomic<float>* isHighCutOnValue = nullptr;
    std::atomic<float>* lowCutFreqValue = nullptr;
    std::atomic<float>* highCutFreqValue = nullptr;
    // noise gate
    VxNoiseGate_I noiseGateUnit { &apvts };
    std::atomic<float>* isGateOnValue = nullptr;
    std::atomic<float>* gateThresholdValue = nullptr;
    // compressor
    VxComp_I compUnit { &apvts };
    std::atomic<float>* isCompOnValue = nullptr;
    std::atomic<float>* compCompressionValue = nullptr;
    // overdrive
    VxOverdrive_I overdriveUnit { &apvts };
    std::atomic<float>* isOverdriveOnValue = nullptr;
    std::atomic<float>* odDriveValue = nullptr;
    std::atomic<float>* odToneValue = nullptr;
    std::atomic<float>* odLevelValue = nullptr;
    // chorus
    VxChorus_I chorusUnit { apvts };
    std::atomic<float>* isChorusOnValue = nullptr;
    std::atomic<float>* isChorusMonoStereoValue = nullptr;
    std::atomic<float>* chorusLevelValue = nullptr;
    std::atomic<float>* chorusRateValue = nullptr;
    std::atomic<float>* chorusDepthValue = nullptr;
    // phaser
    VxPhaser_I phaserUnit { apvts };
    std::atomic<float>* isPhaserOnValue = nullptr;
    std::atomic<float>* isPhaserMonoStereoValue = nullptr;
    std::atomic<float>* phaserLevelValue = nullptr;
    std::atomic<float>* phaserRateValue = nullptr;
    std::atomic<float>* phaserDepthValue = nullptr;
    // amplifier
    VxAmp ampUnit { &apvts };
    std::atomic<float>* isAmpOnValue = nullptr;
    std::atomic<float>* ch1orCh2Value = nullptr;
    std::atomic<float>* gain_1Value = nullptr;
    std::atomic<float>* volume_1Value = nullptr;
    std::atomic<float>* treble_1Value = nullptr;
    std::atomic<float>* middle_1Value = nullptr;
    std::atomic<float>* bass_1Value = nullptr;
    std::atomic<float>* gain_2Value = nullptr;
    std::atomic<float>* volume_2Value = nullptr;
    std::atomic<float>* treble_2Value = nullptr;
    std::atomic<float>* middle_2Value = nullptr;
    std::atomic<float>* bass_2Value = nullptr;
    // cabinet group
    std::function<void()> onIrChanged;
    juce::File defaultIrFile;
    // Written on the message thread, read by the audio thread and preparation.
    VxFileHandover currentIrFile;
    juce::dsp::Convolution cabConvolution { juce::dsp::Convolution::NonUniform { 512 } };
    std::atomic<bool> irReloadPending { false };
    float cabGain = 2.8f;
    std::atomic<float>* isCabOnValue = nullptr;
    /** Message thread: makes `file` the cabinet response, or the default response when the file
        is missing or fails the probe; queues the load for the audio thread. Returns the file chosen,
        or no file when neither is loadable (the cabinet then keeps its current response). */
    juce::File selectImpulseResponse (const juce::File& file);
    // delay
    VxDelay_I delayUnit { apvts };
    std::atomic<float>* isDelayOnValue = nullptr;
    std::atomic<float>* isDelaySyncOnValue = nullptr;
    std::atomic<float>* isDelayDigitalAnalogValue = nullptr;
    std::atomic<float>* isDelayMonoStereoValue = nullptr;
    std::atomic<float>* isDelaySpillOverOnValue = nullptr;
    std::atomic<float>* delayLevelValue = nullptr;
    std::atomic<float>* delayFeedbackValue = nullptr;
    std::atomic<float>* delayTimeDivisionValue = nullptr;
    std::atomic<float>* delayBpmValue = nullptr;
    double tapTimes[2] { 0.0, 0.0 };
    // reverb
    VxReverb_I reverbUnit { apvts };
    std::atomic<float>* isReverbOnValue = nullptr;
    std::atomic<float>* isReverbSpillOverOnValue = nullptr;
    std::atomic<float>* reverbLevelValue = nullptr;

    // Playback values
    std::atomic<float> meterLevels[4] { { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f } };
    double currentSampleRate = 48000.0;
    int currentBlockSize = 1;
    std::atomic<bool> stateLoadInProgress { false };

    // Library folders and files
    juce::File dataFolder, irFolder, presetFolder, stageModeFile;

    // Stage-mode state
    juce::var stageModeData;
    int currentScene = 0;
    int currentSlot = -1;
    juce::StringArray oscAddresses, oscAddressTexts;
    // Whether each address keeps the OSC address rules; one that breaks them is reached by nothing.
    juce::Array<bool> oscAddressUsable;
    static bool isUsableOscAddress (const juce::String& address);
    // Receives stage-mode OSC on UDP port 9093; its addresses are handled by handleAsyncUpdate().
    VxOscReceiver oscReceiver;
    // False when the port could not be bound (another program holds it): OSC control is off.
    bool isOscAvailable() const noexcept { return oscReceiver.isConnected(); }
    MidiMappingTable midiMappings;
    juce::StringArray actionIds, actionNames;
    VxOrderedListenerList<StageModeListener> stageModeListeners;
    juce::MidiBuffer pendingMidi;
    std::atomic<bool> midiQueueBusy { false };
    // Set by the audio side when pendingMidi holds events the message thread has not read yet;
    // changed only by the side that holds midiQueueBusy.
    std::atomic<bool> midiPending { false };
    int midiLearnIndex = -1;
    // Milliseconds of a monotonic clock for tap tempo; tests put their own clock here.
    std::function<double()> tapClock;

    // Preset state
    std::atomic<bool> trackModifications { true };
    std::atomic<bool> presetModified { false };
    juce::File defaultPresetFile;
    // Read by the saved state, which hosts may ask for from any thread.
    VxSharedFile activePresetFile;
    // True until a preset file is made active (the default one when the editor first opens) or a
    // state is restored that was saved after such a start: only then does opening the editor put
    // the default preset in place, never over a sound that was restored or chosen, even when its
    // preset file has gone since. A state saved before the editor ever opened carries that, so the
    // instance it is restored into still starts on the default preset.
    bool isFirstStart() const noexcept { return ! firstStartDone.load(); }

    // Output stage
    VxOutputLimiter outputLimiter;
    bool wasPlaying = false;
    // Whether the previous block ran offline, as in a host's render.
    bool wasRenderingOffline = false;
    juce::AudioPlayHead::PositionInfo lastPosition;

    // Global parameters
    juce::StringArray globalParameterIds;

    //==============================================================================
    // The most MIDI events one block hands to the message thread, and the bytes reserved for them.
    static constexpr int maxPendingMidiEvents = 256;
    static constexpr int pendingMidiCapacityBytes = maxPendingMidiEvents * 16;

private:
    static BusesProperties makeBusesProperties();
    // Some hosts run the framework's message thread beside their own (the LV2 wrapper on Linux)
    // and build, restore and destroy the processor on their own thread. OSC control, async
    // updates and timers run on the message thread and must not meet a half-built or half-gone
    // processor: those steps hold the message thread. Nothing to hold on the message thread itself.
    static std::unique_ptr<juce::MessageManagerLock> holdMessageThread();
    static float decibelsToGain (float dB) noexcept { return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f; }
    static void runMeter (const float* samples, int numSamples, std::atomic<float>& level) noexcept;

    void handOverMidi (const juce::MidiBuffer& midi) noexcept;
    void readHostPosition() noexcept;
    void processSlice (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void handleMidiFromAudioThread();
    void startCabinetLoad (const juce::File& file);
    void setUpStageModeControls();
    void learnMidiEvent (const juce::MidiMessage& message);
    void tapTempo();
    void notifyStageModeListeners();

    // Library folders (engine/VxPluginAudioProcessorLibrary.cpp)
    void installLibrary();
    // State (engine/VxPluginAudioProcessorState.cpp)
    void restoreState (juce::XmlElement& xml);
    bool stateMatchesActivePreset();

    // True once a full preparation has run; the first one may not be skipped even when the
    // initial values happen to match.
    bool hasPrepared = false;
    // Set by the first preset load and by restoring a state of a started instance (see
    // isFirstStart); hosts restore states from their own threads.
    std::atomic<bool> firstStartDone { false };
    // Set where the preset-modified hook could not run at once (off the message thread).
    std::atomic<bool> presetModifiedHookPending { false };
    // Set while followHostTempo writes the tempo (message thread); read by parameterChanged on any thread.
    std::atomic<bool> followingHostTempo { false };
    // A host program change made off the message thread, waiting to be dispatched there.
    std::atomic<int> pendingProgramAction { -1 };
    std::atomic<bool> resetAllRequested { false };
    // The user's stage-mode file could not be used; the first write moves it aside first.
    bool stageModeFileInvalid = false;
    void bindRawValues();
    // The page a raw "fxVisible" value stands for; a value that is not finite shows page 1.
    static int pageOf (float fxVisible) noexcept { return std::isfinite (fxVisible) ? (int) juce::jlimit (0.0f, 3.0f, fxVisible) : 1; }
    bool parametersBound = false;
    void handleOscAddresses();
    void dispatchLatestOscSlotLoad();
    void handleOscAddress (const juce::String& address);
    int findOscAction (const juce::String& address) const;

    // Declared last, so that it stops before any member its handler reads is gone.
    VxHandOverTimer handOverTimer { [this] { handleAsyncUpdate(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxPluginAudioProcessor)
};
