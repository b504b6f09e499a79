#include "VxPluginAudioProcessor.h"
#include "VxMessageThread.h"

#include "VxConstants.h"
#include "VxFiniteRange.h"

#include <BinaryData.h>

namespace
{
} // namespace

juce::AudioProcessor::BusesProperties VxPluginAudioProcessor::makeBusesProperties()
{
    // The guitar arrives on one channel. VST3 hosts read the input's channel count before they
    // choose an arrangement; one that then picks mono for a mono track but still passes the count
    // it read gets silence from the framework's wrapper, so the VST3 starts mono (stereo is still
    // accepted). The LV2 keeps its stereo default: its port list is made from it, and saved
    // sessions connect those ports.
    const bool monoInput = juce::JUCEApplicationBase::isStandaloneApp()
                           || juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_VST3;
    const auto input = monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    return BusesProperties()
        .withInput ("Input", input, true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

namespace
{
const char* const stageModeActionKeys[] = {
    "next_scene", "prev_scene", "slot_1", "slot_2", "slot_3", "slot_4", "slot_5",
    "slot_6", "next_slot", "prev_slot", "tuner", "compressor", "overdrive", "amp_ch",
    "delay", "reverb", "chorus", "phaser", "dyn_control", "tap_tempo",
};

const char* const stageModeActionNames[] = {
    "Next Scene", "Prev Scene", "Slot 1", "Slot 2", "Slot 3", "Slot 4", "Slot 5",
    "Slot 6", "Next Slot", "Prev Slot", "Tuner", "Compressor", "Overdrive", "Amp Ch",
    "Delay", "Reverb", "Chorus", "Phaser", "Dyn Control", "Tap Tempo",
};
} // namespace

//==============================================================================
VxPluginAudioProcessor::VxPluginAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      apvts (*this, nullptr, "STATE", createParameterLayout())
{
    // The OSC receiver starts below; its messages wait until the processor is complete.
    const auto hold = holdMessageThread();

    // Units are built by their member initialisers, in declaration order.

    // The built-in amplifier models. A channel whose model is not part of this build stays
    // without one and the amplifier is silent on it.
#ifdef TOLVEN_HAS_TOLVEN_CH_1_json
    ampUnit.channel1Model.loadChannelModel (BinaryData::TOLVEN_CH_1_json, (size_t) BinaryData::TOLVEN_CH_1_jsonSize);
#endif
#ifdef TOLVEN_HAS_TOLVEN_CH_2_json
    ampUnit.channel2Model.loadChannelModel (BinaryData::TOLVEN_CH_2_json, (size_t) BinaryData::TOLVEN_CH_2_jsonSize);
#endif

    tapClock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    tapTimes[0] = 0.0;
    tapTimes[1] = tapClock();

    dataFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (productName);
    irFolder = dataFolder.getChildFile ("IRs");
    presetFolder = dataFolder.getChildFile ("Presets");
    stageModeFile = presetFolder.getChildFile ("StageMode.json");

    const juce::String typeTexts[] = { "PC ", "CC ", "CC ", "CC " };
    const juce::String subTypeTexts[] = { "", "CTRL ", "ON ", "OFF " };
    for (int i = 0; i < 4; ++i)
    {
        midiMappings.typePrefixes[i] = typeTexts[i];
        midiMappings.subTypePrefixes[i] = subTypeTexts[i];
    }
    for (int i = 0; i < MidiMappingTable::numActions; ++i)
    {
        actionIds.add (stageModeActionKeys[i]);
        actionNames.add (stageModeActionNames[i]);
    }
    // Reserved once here so the audio thread never has to grow it.
    pendingMidi.ensureSize ((size_t) pendingMidiCapacityBytes);

    defaultPresetFile = presetFolder.getChildFile ("Default.xml");

    outputLimiter.prepare (currentSampleRate);

    globalParameterIds.addArray ({ "inputGaindB", "outputGaindB", "fxVisible", "isTunerMuted", "tunerPitch" });

    installLibrary();
    loadStageModeConfig();

    // From here on every state and preset document has this root tag.
    apvts.replaceState (juce::ValueTree (productName + "_STATE"));

    bindParameters();

    for (const auto& id : presetParameterIds)
        apvts.addParameterListener (id, this);
    apvts.addParameterListener ("inputGaindB", this);
    apvts.addParameterListener ("outputGaindB", this);

    // The dynamic control's timer writes its targets through the tree.
    dynamicControlUnit.targetIds = { "gain_1", "volume_1", "gain_2", "volume_2", "odDrive",
                                     "odLevel", "chorusLevel", "phaserLevel", "delayLevel", "reverbLevel" };
    dynamicControlUnit.setParameterTree (&apvts);
    dynamicControlUnit.controlGate = &controlGate;

    // What the audio thread and hosts' threads leave for the message thread is picked up from here
    // on, for as long as the processor exists.
    handOverTimer.start();

    // Built on the message thread, no host can be building anything beside it; built elsewhere,
    // the instance is whole once the host prepares it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        controlGate.openGate();
}

VxPluginAudioProcessor::~VxPluginAudioProcessor()
{
    destructionHold = holdMessageThread();

    for (const auto& id : presetParameterIds)
        apvts.removeParameterListener (id, this);
    apvts.removeParameterListener ("inputGaindB", this);
    apvts.removeParameterListener ("outputGaindB", this);
    // Stop receiving before the members the OSC hand-over reads go away.
    oscReceiver.disconnect();
    handOverTimer.stop();
    cancelPendingUpdate();
    // The units' own timers stop here, while the message thread is held, not one by one later.
    stopTimer();
    delayUnit.stopTimer();
    reverbUnit.stopTimer();
    dynamicControlUnit.stopTimer();
}

std::unique_ptr<juce::MessageManagerLock> VxPluginAudioProcessor::holdMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->isThisTheMessageThread())
        return {};
    return std::make_unique<juce::MessageManagerLock>();
}

//==============================================================================
const juce::String VxPluginAudioProcessor::getName() const { return productName; }
void VxPluginAudioProcessor::releaseResources()
{
    // A host working from its own thread releases an instance before it takes its wrapper apart;
    // what arrives from then on waits for the next preparation. On the message thread nothing can
    // run beside the host. The application builds and destroys its processor on the message thread
    // itself, and a device that stops from its own thread (a JACK server gone) must neither leave
    // stage control off nor wait there for the message thread.
    if (! juce::JUCEApplicationBase::isStandaloneApp() && ! VxMessageThread::isCurrent())
        controlGate.shut();
}
double VxPluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VxPluginAudioProcessor::acceptsMidi() const { return true; }
bool VxPluginAudioProcessor::producesMidi() const { return false; }
bool VxPluginAudioProcessor::isMidiEffect() const { return false; }
bool VxPluginAudioProcessor::hasEditor() const { return true; }
int VxPluginAudioProcessor::getNumPrograms() { return 21; }
int VxPluginAudioProcessor::getCurrentProgram() { return 0; }

void VxPluginAudioProcessor::setCurrentProgram (int index)
{
    if (index == 0)
        return;

    // Hosts may change programs from any thread, the audio thread included; stage-mode actions
    // load files and touch the document, which belongs to the message thread. Elsewhere the action
    // waits for the message thread's next tick.
    if (VxMessageThread::isCurrent() && controlGate.isOpen())
    {
        dispatchStageModeAction (index - 1);
        return;
    }

    pendingProgramAction.store (index - 1);
}

const juce::String VxPluginAudioProcessor::getProgramName (int index)
{
    if (index == 0)
        return "Default";
    if (index >= 1 && index <= 20 && index - 1 < actionNames.size())
        return actionNames[index - 1];
    return {};
}

void VxPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

bool VxPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;

    const int nIn = layouts.getMainInputChannelSet().size();
    const int nOut = layouts.getMainOutputChannelSet().size();

    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        if (nIn != 1)
            return false;
    }
    else if (nIn != 1 && nIn != 2)
    {
        return false;
    }

    return nOut == 2 && nIn <= nOut;
}

//==============================================================================
void VxPluginAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "inputGaindB")
        inputGain.store (decibelsToGain (newValue), std::memory_order_relaxed);
    else if (parameterID == "outputGaindB")
        outputGain.store (decibelsToGain (newValue), std::memory_order_relaxed);
    else if (! (parameterID == "delayBpm" && followingHostTempo.load()))
        markPresetModified();
}

void VxPluginAudioProcessor::handleAsyncUpdate()
{
    // Everything below may change parameters or reach the host; it waits, untouched, until the
    // instance is whole.
    if (! controlGate.isOpen())
        return;

    if (presetModifiedHookPending.exchange (false) && presetModified.load())
        if (onPresetModified && getActiveEditor() != nullptr)
            onPresetModified();

    const int programAction = pendingProgramAction.exchange (-1);
    if (programAction >= 0)
        dispatchStageModeAction (programAction);

    handleMidiFromAudioThread();
    handleOscAddresses();

    delayUnit.carryOutTimerRequest();
    reverbUnit.carryOutTimerRequest();
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout VxPluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto displayName = [] (const juce::String& id) { return id.substring (0, 1).toUpperCase() + id.substring (1); };

    auto isGlobal = [] (const juce::String& id)
    {
        return id == "inputGaindB" || id == "outputGaindB" || id == "fxVisible" || id == "isTunerMuted" || id == "tunerPitch";
    };

    auto addFloat = [&] (const juce::String& id, float minimum, float maximum, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (id, 1), displayName (id),
                                                                 VxFiniteRange::make (minimum, maximum, defaultValue, 0.01f), defaultValue));
        if (! isGlobal (id))
            presetParameterIds.add (id);
    };

    auto addBool = [&] (const juce::String& id, bool defaultValue)
    {
        layout.add (std::make_unique<VxBoolParameter> (juce::ParameterID (id, 1), displayName (id), defaultValue));
        if (! isGlobal (id))
            presetParameterIds.add (id);
    };

    addFloat ("inputGaindB", -20.0f, 20.0f, 0.0f);
    addFloat ("outputGaindB", -20.0f, 20.0f, 0.0f);
    addFloat ("fxVisible", 0.0f, 3.0f, 1.0f);
    addBool ("isTunerMuted", true);
    addFloat ("tunerPitch", 432.0f, 445.0f, 440.0f);
    addBool ("isDynControlOn", true);
    addFloat ("dynBal", 0.0f, 1.0f, 0.5f);
    addFloat ("dynSmooth", 0.0f, 1.0f, 0.5f);

    struct Slot { float minimum, maximum, rhythm, lead; };
    const Slot slots[10] = {
        { 0.0f, 1.0f, 0.25f, 0.75f }, { -12.0f, 12.0f, -3.0f, 1.0f }, { 0.0f, 1.0f, 0.25f, 0.75f },
        { -12.0f, 12.0f, -3.0f, 1.0f }, { 0.0f, 1.0f, 0.25f, 0.75f }, { 0.0f, 1.0f, 0.5f, 0.8f },
        { 0.0f, 1.0f, 0.2f, 0.9f }, { 0.0f, 1.0f, 0.2f, 0.9f }, { 0.0f, 1.0f, 0.1f, 0.5f },
        { 0.0f, 1.0f, 0.1f, 0.5f },
    };
    for (int i = 0; i < 10; ++i)
    {
        const auto n = juce::String (i);
        addBool ("isDynOn_" + n, false);
        addFloat ("dynRhytmVal_" + n, slots[i].minimum, slots[i].maximum, slots[i].rhythm);
        addFloat ("dynLeadVal_" + n, slots[i].minimum, slots[i].maximum, slots[i].lead);
    }

    addBool ("isLowCutOn", false);
    addFloat ("lowCutFreq", 50.0f, 150.0f, 60.0f);
    addBool ("isHighCutOn", false);
    addFloat ("highCutFreq", 6000.0f, 20000.0f, 16000.0f);
    addBool ("isGateOn", false);
    addFloat ("gateThreshold", -90.0f, -40.0f, -80.0f);
    addBool ("isCompOn", false);
    addFloat ("compCompression", 0.0f, 1.0f, 0.6f);
    addBool ("isOverdriveOn", false);
    addFloat ("odDrive", 0.0f, 1.0f, 0.5f);
    addFloat ("odTone", 0.0f, 1.0f, 0.5f);
    addFloat ("odLevel", 0.0f, 1.0f, 0.5f);
    addBool ("isAmpOn", false);
    addBool ("ch1orCh2", false);
    for (const char* channel : { "1", "2" })
    {
        addFloat (juce::String ("gain_") + channel, 0.0f, 1.0f, 0.5f);
        addFloat (juce::String ("volume_") + channel, -12.0f, 12.0f, 0.0f);
        addFloat (juce::String ("treble_") + channel, -9.0f, 9.0f, 0.0f);
        addFloat (juce::String ("middle_") + channel, -9.0f, 9.0f, 0.0f);
        addFloat (juce::String ("bass_") + channel, -9.0f, 9.0f, 0.0f);
    }
    addBool ("isCabOn", false);
    addBool ("isChorusOn", false);
    addFloat ("isChorusMonoStereo", 0.0f, 2.0f, 0.0f);
    addFloat ("chorusLevel", 0.0f, 1.0f, 0.8f);
    addFloat ("chorusRate", 0.0f, 1.0f, 0.3f);
    addFloat ("chorusDepth", 0.0f, 1.0f, 0.4f);
    addBool ("isPhaserOn", false);
    addFloat ("isPhaserMonoStereo", 0.0f, 2.0f, 0.0f);
    addFloat ("phaserLevel", 0.0f, 1.0f, 0.8f);
    addFloat ("phaserRate", 0.0f, 1.0f, 0.5f);
    addFloat ("phaserDepth", 0.0f, 1.0f, 0.5f);
    addBool ("isDelayOn", false);
    addBool ("isDelaySyncOn", true);
    addBool ("isDelayDigitalAnalog", false);
    addBool ("isDelayMonoStereo", true);
    addBool ("isDelaySpillOverOn", false);
    addFloat ("delayLevel", 0.0f, 1.0f, 0.2f);
    addFloat ("delayFeedback", 0.0f, 1.0f, 0.25f);
    addFloat ("delayTimeDivision", 0.0f, 14.0f, 8.0f);
    addFloat ("delayBpm", 40.0f, 180.0f, 80.0f);
    addBool ("isReverbOn", false);
    addBool ("isReverbSpillOverOn", false);
    addFloat ("reverbLevel", 0.0f, 1.0f, 0.25f);

    return layout;
}

void VxPluginAudioProcessor::bindParameters()
{
    // The pointers are read by the audio thread without a lock: they are set once and never
    // written again, not even with the same values.
    if (! parametersBound)
    {
        bindRawValues();
        parametersBound = true;
    }
    visiblePage = pageOf (fxVisibleValue->load());
}

void VxPluginAudioProcessor::bindRawValues()
{
    auto raw = [this] (const char* id) { return apvts.getRawParameterValue (id); };

    inputGaindBValue = raw ("inputGaindB");
    outputGaindBValue = raw ("outputGaindB");

    fxVisibleValue = raw ("fxVisible");

    // tuner
    isTunerMutedValue = raw ("isTunerMuted");
    tunerPitchValue = raw ("tunerPitch");
    for (const char* id : { "fxVisible", "isTunerMuted", "tunerPitch" })
        apvts.addParameterListener (id, &tunerUnit);
    // dynamic control
    isDynControlOnValue = raw ("isDynControlOn");
    dynBalValue = raw ("dynBal");
    dynSmoothValue = raw ("dynSmooth");
    apvts.addParameterListener ("dynBal", &dynamicControlUnit);
    apvts.addParameterListener ("dynSmooth", &dynamicControlUnit);
    for (int i = 0; i < 10; ++i)
    {
        const auto n = juce::String (i);
        apvts.addParameterListener ("isDynOn_" + n, &dynamicControlUnit);
        apvts.addParameterListener ("dynRhytmVal_" + n, &dynamicControlUnit);
        apvts.addParameterListener ("dynLeadVal_" + n, &dynamicControlUnit);
    }
    // low and high cut
    isLowCutOnValue = raw ("isLowCutOn");
    isHighCutOnValue = raw ("isHighCutOn");
    lowCutFreqValue = raw ("lowCutFreq");
    highCutFreqValue = raw ("highCutFreq");
    apvts.addParameterListener ("lowCutFreq", &prePostEqUnit);
    apvts.addParameterListener ("highCutFreq", &prePostEqUnit);
    // noise gate
    isGateOnValue = raw ("isGateOn");
    gateThresholdValue = raw ("gateThreshold");
    apvts.addParameterListener ("gateThreshold", &noiseGateUnit);
    // compressor
    isCompOnValue = raw ("isCompOn");
    compCompressionValue = raw ("compCompression");
    apvts.addParameterListener ("compCompression", &compUnit);
    // overdrive
    isOverdriveOnValue = raw ("isOverdriveOn");
    odDriveValue = raw ("odDrive");
    odToneValue = raw ("odTone");
    odLevelValue = raw ("odLevel");
    apvts.addParameterListener ("odDrive", &overdriveUnit);
    apvts.addParameterListener ("odTone", &overdriveUnit);
    apvts.addParameterListener ("odLevel", &overdriveUnit);
    // amplifier
    isAmpOnValue = raw ("isAmpOn");
    ch1orCh2Value = raw ("ch1orCh2");
    gain_1Value = raw ("gain_1");
    volume_1Value = raw ("volume_1");
    treble_1Value = raw ("treble_1");
    middle_1Value = raw ("middle_1");
    bass_1Value = raw ("bass_1");
    gain_2Value = raw ("gain_2");
    volume_2Value = raw ("volume_2");
    treble_2Value = raw ("treble_2");
    middle_2Value = raw ("middle_2");
    bass_2Value = raw ("bass_2");
    for (const char* id : VxAmp::parameterIds)
        apvts.addParameterListener (id, &ampUnit);
    // cabinet group
    isCabOnValue = raw ("isCabOn");
    // chorus
    apvts.addParameterListener ("isChorusOn", &chorusUnit);
    apvts.addParameterListener ("chorusLevel", &chorusUnit);
    apvts.addParameterListener ("chorusRate", &chorusUnit);
    apvts.addParameterListener ("chorusDepth", &chorusUnit);
    isChorusOnValue = raw ("isChorusOn");
    isChorusMonoStereoValue = raw ("isChorusMonoStereo");
    chorusLevelValue = raw ("chorusLevel");
    chorusRateValue = raw ("chorusRate");
    chorusDepthValue = raw ("chorusDepth");
    // phaser
    apvts.addParameterListener ("isPhaserOn", &phaserUnit);
    apvts.addParameterListener ("phaserLevel", &phaserUnit);
    apvts.addParameterListener ("phaserRate", &phaserUnit);
    apvts.addParameterListener ("phaserDepth", &phaserUnit);
    isPhaserOnValue = raw ("isPhaserOn");
    isPhaserMonoStereoValue = raw ("isPhaserMonoStereo");
    phaserLevelValue = raw ("phaserLevel");
    phaserRateValue = raw ("phaserRate");
    phaserDepthValue = raw ("phaserDepth");
    // delay
    apvts.addParameterListener ("isDelayOn", &delayUnit);
    apvts.addParameterListener ("delayLevel", &delayUnit);
    apvts.addParameterListener ("delayFeedback", &delayUnit);
    apvts.addParameterListener ("delayTimeDivision", &delayUnit);
    apvts.addParameterListener ("delayBpm", &delayUnit);
    apvts.addParameterListener ("isDelayMonoStereo", &delayUnit);
    apvts.addParameterListener ("isDelayDigitalAnalog", &delayUnit);
    apvts.addParameterListener ("isDelaySpillOverOn", &delayUnit);
    isDelayOnValue = raw ("isDelayOn");
    isDelaySyncOnValue = raw ("isDelaySyncOn");
    isDelayDigitalAnalogValue = raw ("isDelayDigitalAnalog");
    isDelayMonoStereoValue = raw ("isDelayMonoStereo");
    isDelaySpillOverOnValue = raw ("isDelaySpillOverOn");
    delayLevelValue = raw ("delayLevel");
    delayFeedbackValue = raw ("delayFeedback");
    delayTimeDivisionValue = raw ("delayTimeDivision");
    delayBpmValue = raw ("delayBpm");
    // reverb
    apvts.addParameterListener ("isReverbOn", &reverbUnit);
    apvts.addParameterListener ("reverbLevel", &reverbUnit);
    apvts.addParameterListener ("isReverbSpillOverOn", &reverbUnit);
    isReverbOnValue = raw ("isReverbOn");
    isReverbSpillOverOnValue = raw ("isReverbSpillOverOn");
    reverbLevelValue = raw ("reverbLevel");
}
