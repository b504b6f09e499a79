#include "VxPluginAudioProcessor.h"

#include "VxAtomicFile.h"
#include "VxConstants.h"
#include "VxFolderListing.h"
#include "VxLibraryFile.h"
#include "VxStageModeDocument.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace
{
constexpr int oscPort = 9093;
constexpr int numScenes = 64;
constexpr int numSlots = 6;

// Action numbers, in the fixed order of actionIds.
enum StageModeAction
{
    nextSceneAction = 0,
    previousSceneAction = 1,
    firstSlotAction = 2,
    lastSlotAction = 7,
    nextSlotAction = 8,
    previousSlotAction = 9,
    tunerAction = 10,
    firstSwitchAction = 11,
    lastSwitchAction = 18,
    tapTempoAction = 19,
};

// The switch each of the actions 11 to 18 toggles.
const char* const switchParameterIds[] = {
    "isCompOn", "isOverdriveOn", "ch1orCh2", "isDelayOn", "isReverbOn", "isChorusOn", "isPhaserOn", "isDynControlOn",
};

juce::String sceneKey (int scene) { return "scene_" + juce::String (scene + 1); }
juce::String slotPresetKey (int slot) { return "slot_" + juce::String (slot + 1) + "_preset"; }

// The MIDI type a message would be bound as, or noBinding.
int classifyMidiMessage (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (size < 2)
        return MidiMappingTable::noBinding;

    const int status = data[0] & 0xf0;
    if (status == 0xc0)
        return 0;
    if (size < 3)
        return MidiMappingTable::noBinding;
    if (status == 0xb0)
        return 1;
    if (status == 0x90)
        return data[2] > 0 ? 2 : 3;
    if (status == 0x80)
        return 3;
    return MidiMappingTable::noBinding;
}
} // namespace

//==============================================================================
// The stage-mode document

void VxPluginAudioProcessor::loadStageModeConfig()
{
    auto loaded = VxStageModeDocument::read (stageModeFile);
    stageModeData = loaded.document;
    stageModeFileInvalid = loaded.source == VxStageModeDocument::Source::invalid;

    // Upgraded once, in memory, and written once; whether or not the write succeeds the program
    // carries on with the upgraded document. The console only reports a file actually upgraded.
    const int upgradeSteps = VxStageModeDocument::upgrade (stageModeData);
    if (upgradeSteps > 0 && loaded.source == VxStageModeDocument::Source::file && writeStageModeDocument())
        for (int i = 0; i < upgradeSteps; ++i)
            std::cout << "--- UPDATE STAGE MODE JSON FILE DONE ---" << std::endl;

    setUpStageModeControls();
}

bool VxPluginAudioProcessor::writeStageModeDocument()
{
    if (! VxStageModeDocument::isUsable (stageModeData))
        return false;

    if (stageModeFileInvalid)
    {
        // The user's file could not be read as a map; keep it for them instead of writing over it,
        // beside any copy kept earlier ("StageMode.json.invalid", then ".invalid.2" and so on).
        if (stageModeFile.existsAsFile() && VxLibraryFile::setAside (stageModeFile) == juce::File())
            return false;
        stageModeFileInvalid = false;
    }

    return VxAtomicFile::writeText (stageModeFile, VxStageModeDocument::toText (stageModeData));
}

//==============================================================================
// MIDI and OSC control

void VxPluginAudioProcessor::setUpStageModeControls()
{
    // Listens on every interface, without any check of the sender: stage controllers on the local
    // network send plain OSC. The hand-over to the message thread is in place before the first
    // datagram can arrive.
    oscReceiver.disconnect();

    oscAddresses.clear();
    oscAddressTexts.clear();
    oscAddressUsable.clear();

    const auto midiTexts = VxStageModeDocument::member (stageModeData, "MIDI");
    const auto oscTexts = VxStageModeDocument::member (stageModeData, "OSC");

    for (int i = 0; i < MidiMappingTable::numActions; ++i)
    {
        const juce::Identifier key (actionIds[i]);
        const auto address = "/" + productName + VxStageModeDocument::member (oscTexts, key).toString();

        // An address that breaks the OSC rules is listed but reachable by no message.
        oscAddresses.add (address);
        oscAddressUsable.add (isUsableOscAddress (address));
        oscAddressTexts.add (address + " " + "1");

        midiMappings.setFromText (i, VxStageModeDocument::member (midiTexts, key).toString());
    }

    // A flood of slot loads must not queue a preset load per message: the newest one wins.
    juce::StringArray slotAddresses;
    for (int i = firstSlotAction; i <= lastSlotAction; ++i)
        slotAddresses.add (oscAddressUsable[i] && findOscAction (oscAddresses[i]) == i ? oscAddresses[i] : juce::String());

    oscReceiver.onAddressesQueued = [this] { triggerAsyncUpdate(); };
    if (! oscReceiver.connect (oscPort, slotAddresses))
        std::cout << "OSC unavailable: UDP port " << oscPort << " is in use" << std::endl;
}

bool VxPluginAudioProcessor::isUsableOscAddress (const juce::String& address)
{
    if (! address.startsWithChar ('/'))
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < ' ' || c > '~' || juce::String (" #*,?[]{}").containsChar (c))
            return false;
    }
    return true;
}

juce::String VxPluginAudioProcessor::formatMappingText (const MidiMappingTable& mappings, int row, bool full) const
{
    if (row < 0 || row >= MidiMappingTable::numActions)
        return {};

    const int type = mappings.actionTypes[row];
    if (type < 0 || type > 3)
        return {}; // no binding

    return mappings.typePrefixes[type] + (full ? mappings.subTypePrefixes[type] : juce::String())
         + juce::String (mappings.actionNumbers[row]);
}

int VxPluginAudioProcessor::findMidiAction (const MidiMappingTable& mappings, const juce::MidiMessage& message)
{
    const int type = classifyMidiMessage (message);
    if (type == MidiMappingTable::noBinding)
        return -1;

    const int number = message.getRawData()[1];
    for (int i = 0; i < MidiMappingTable::numActions; ++i)
        if (mappings.actionTypes[i] == type && mappings.actionNumbers[i] == number)
            return i;
    return -1;
}

void VxPluginAudioProcessor::handleMidiFromAudioThread()
{
    // Most ticks find nothing; they leave the hand-off alone, so no block loses MIDI to them.
    if (! midiPending.load())
        return;

    bool expected = false;
    if (! midiQueueBusy.compare_exchange_strong (expected, true))
        return; // the audio side is filling it: the next tick reads it

    midiPending.store (false);
    juce::MidiBuffer events;
    events.swapWith (pendingMidi);
    // The audio side may refill only once the flag is released; swapping left it empty with its
    // reserved size gone, so reserve again before releasing.
    pendingMidi.ensureSize ((size_t) pendingMidiCapacityBytes);
    midiQueueBusy.store (false);

    for (const auto metadata : events)
    {
        const auto message = metadata.getMessage();

        if (midiLearnIndex >= 0 && midiLearnIndex < MidiMappingTable::numActions)
        {
            learnMidiEvent (message);
            continue;
        }

        midiLearnIndex = -1;
        const int action = findMidiAction (midiMappings, message);
        if (action != -1)
            dispatchStageModeAction (action);
    }
}

void VxPluginAudioProcessor::learnMidiEvent (const juce::MidiMessage& message)
{
    const int target = midiLearnIndex;
    midiLearnIndex = -1;

    const int type = classifyMidiMessage (message);
    int conflict = -1;

    if (type != MidiMappingTable::noBinding)
    {
        conflict = findMidiAction (midiMappings, message);
        if (conflict != -1)
        {
            // The action that answered this message moves to the first free number of its type.
            int largest = std::numeric_limits<int>::min();
            for (int i = 0; i < MidiMappingTable::numActions; ++i)
                if (midiMappings.actionTypes[i] == type)
                    largest = juce::jmax (largest, midiMappings.actionNumbers[i]);

            midiMappings.actionNumbers[conflict] = largest < std::numeric_limits<int>::max() ? largest + 1 : largest;
            midiMappings.actionTypes[conflict] = type;
        }

        midiMappings.actionNumbers[target] = message.getRawData()[1];
        midiMappings.actionTypes[target] = type;
    }

    if (auto* midiTexts = VxStageModeDocument::member (stageModeData, "MIDI").getDynamicObject())
    {
        midiTexts->setProperty (juce::Identifier (actionIds[target]), formatMappingText (midiMappings, target, true));
        if (conflict != -1 && conflict != target)
            midiTexts->setProperty (juce::Identifier (actionIds[conflict]), formatMappingText (midiMappings, conflict, true));
    }
    writeStageModeDocument();

    if (auto* editor = getActiveEditor())
        editor->repaint();
}

void VxPluginAudioProcessor::oscMessageReceived (const juce::OSCMessage& message)
{
    handleOscAddress (message.getAddressPattern().toString());
}

void VxPluginAudioProcessor::handleOscAddress (const juce::String& address)
{
    const int action = findOscAction (address);
    if (action >= 0)
        dispatchStageModeAction (action);
}

int VxPluginAudioProcessor::findOscAction (const juce::String& address) const
{
    // Only the exact address text counts: a wildcard pattern reaches no action. Trailing slashes
    // do not make an address different.
    const auto text = address.trimCharactersAtEnd ("/");
    for (int i = 0; i < oscAddresses.size(); ++i)
        if (oscAddressUsable[i] && oscAddresses[i] == text)
            return i;
    return -1;
}

void VxPluginAudioProcessor::handleOscAddresses()
{
    // One pass takes at most a queue's worth, so a flood cannot hold the message thread here.
    juce::String address;
    for (int taken = 0; taken < VxOscReceiver::queueCapacity && oscReceiver.popAddress (address); ++taken)
    {
        if (address.isEmpty())
            dispatchLatestOscSlotLoad();
        else
            handleOscAddress (address);
    }
    // A slot load whose marker found the queue full.
    dispatchLatestOscSlotLoad();

    if (oscReceiver.hasQueuedAddresses())
        triggerAsyncUpdate();
}

void VxPluginAudioProcessor::dispatchLatestOscSlotLoad()
{
    const int slot = oscReceiver.takeLatest();
    if (slot >= 0)
        dispatchStageModeAction (firstSlotAction + slot);
}

void VxPluginAudioProcessor::setParameterNotifyingHost (const juce::String& parameterId, float normalisedValue)
{
    auto* parameter = apvts.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}

void VxPluginAudioProcessor::dispatchStageModeAction (int action)
{
    if (action < 0 || action >= MidiMappingTable::numActions)
        return;

    if (action == nextSceneAction)
    {
        nextScene();
    }
    else if (action == previousSceneAction)
    {
        previousScene();
    }
    else if (action >= firstSlotAction && action <= lastSlotAction)
    {
        loadSceneSlot (action - firstSlotAction);
    }
    else if (action == nextSlotAction)
    {
        if (currentSlot != -1)
            loadSceneSlot ((currentSlot + 1) % numSlots);
    }
    else if (action == previousSlotAction)
    {
        if (currentSlot != -1)
            loadSceneSlot (currentSlot <= 0 ? numSlots - 1 : currentSlot - 1);
    }
    else if (action == tunerAction)
    {
        if (visiblePage != 0)
        {
            visiblePage = 0;
            setParameterNotifyingHost ("fxVisible", 0.0f);
        }
        else
        {
            visiblePage = 1;
            setParameterNotifyingHost ("fxVisible", 1.0f / 3.0f);
        }

        if (auto* editor = getActiveEditor())
            editor->repaint();
    }
    else if (action >= firstSwitchAction && action <= lastSwitchAction)
    {
        const juce::String id (switchParameterIds[action - firstSwitchAction]);
        const bool isOn = apvts.getRawParameterValue (id)->load() != 0.0f;
        setParameterNotifyingHost (id, isOn ? 0.0f : 1.0f);
    }
    else if (action == tapTempoAction)
    {
        tapTempo();
    }
}

void VxPluginAudioProcessor::tapTempo()
{
    const double now = tapClock ? tapClock() : juce::Time::getMillisecondCounterHiRes();

    // Floating point throughout: two taps in the same millisecond give an infinite tempo, which
    // ends up as the fastest one rather than a division by zero.
    auto bpmOf = [] (double interval)
    {
        return interval > 0.0 ? 60000.0 / interval : std::numeric_limits<double>::infinity();
    };

    const double bpm1 = bpmOf (tapTimes[1] - tapTimes[0]);
    const double bpm2 = bpmOf (now - tapTimes[1]);
    tapTimes[0] = tapTimes[1];
    tapTimes[1] = now;

    double bpm = std::abs (bpm1 - bpm2) < 10.0 ? (bpm1 + bpm2) * 0.5 : bpm2;
    if (! (bpm >= 40.0))
        return;

    bpm = juce::jmin (bpm, 180.0);
    setParameterNotifyingHost ("delayBpm", (float) ((bpm - 40.0) / 140.0));
}

//==============================================================================
// Scenes and slots

void VxPluginAudioProcessor::notifyStageModeListeners()
{
    stageModeListeners.call ([] (StageModeListener& listener) { listener.stageModeStateChanged(); });
}

void VxPluginAudioProcessor::nextScene()
{
    currentScene = currentScene >= 0 && currentScene < numScenes - 1 ? currentScene + 1 : 0;
    currentSlot = -1;
    notifyStageModeListeners();
}

void VxPluginAudioProcessor::previousScene()
{
    currentScene = currentScene <= 0 || currentScene >= numScenes ? numScenes - 1 : currentScene - 1;
    currentSlot = -1;
    notifyStageModeListeners();
}

void VxPluginAudioProcessor::loadSceneSlot (int slot)
{
    currentSlot = juce::jlimit (-1, numSlots - 1, slot);

    if (currentSlot >= 0)
    {
        const auto scene = VxStageModeDocument::member (VxStageModeDocument::member (stageModeData, "scenes"), sceneKey (currentScene));
        const auto presetName = VxStageModeDocument::member (scene, slotPresetKey (currentSlot)).toString();

        if (presetName.isNotEmpty())
        {
            if (presetName == defaultPresetFile.getFileNameWithoutExtension())
            {
                loadPresetFile (defaultPresetFile, true, false);
            }
            else
            {
                // The name comes from a file the user may edit: it is only ever compared with the
                // names of the presets that exist, never turned into a path.
                juce::File match;
                for (const auto* folder : { "Factory", "User" })
                {
                    for (const auto& file : VxFolderListing (presetFolder.getChildFile (folder), VxFolderListing::Kind::files, "*.xml").entries)
                    {
                        if (file.getFileNameWithoutExtension() == presetName)
                        {
                            match = file;
                            break;
                        }
                    }
                    if (match != juce::File())
                        break;
                }

                if (match != juce::File())
                    loadPresetFile (match, true, false);
            }
        }
    }

    notifyStageModeListeners();
}

void VxPluginAudioProcessor::saveSceneSlot (const juce::String& presetName, int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    auto* scenes = VxStageModeDocument::member (stageModeData, "scenes").getDynamicObject();
    if (scenes == nullptr)
        return;

    const juce::Identifier key (sceneKey (currentScene));
    if (scenes->getProperty (key).getDynamicObject() == nullptr)
        scenes->setProperty (key, juce::var (new juce::DynamicObject()));

    scenes->getProperty (key).getDynamicObject()->setProperty (slotPresetKey (slot), presetName);
    writeStageModeDocument();
}

void VxPluginAudioProcessor::addStageModeListener (StageModeListener* listener)
{
    stageModeListeners.add (listener);
}

void VxPluginAudioProcessor::removeStageModeListener (StageModeListener* listener)
{
    stageModeListeners.remove (listener);
}
