// Writes the nine built-in presets. Each is made the way a player would have made it: a processor
// is built, the preset's values are set on its parameters and the preset is saved with the code the
// program saves presets with. Run from the source folder:
//   build/tools/presets/tolven_make_presets resources/data

#include "VxAtomicFile.h"
#include "VxConstants.h"
#include "VxPluginAudioProcessor.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>

namespace
{
// The built-in presets were first made with an older parameter set: it still had the room
// effect ("isRoomOn", "roomLevel") and did not yet have these parameters.
const juce::StringArray newerParameters {
    "isPhaserOn", "isPhaserMonoStereo", "phaserLevel", "phaserRate", "phaserDepth",
    "isDynControlOn", "dynBal", "dynSmooth",
    "isDynOn_0", "isDynOn_1", "isDynOn_2", "isDynOn_3", "isDynOn_4",
    "isDynOn_5", "isDynOn_6", "isDynOn_7", "isDynOn_8", "isDynOn_9",
    "isDelaySpillOverOn", "isReverbSpillOverOn", "isDelaySyncOn",
};

using Values = std::map<juce::String, float>;

struct Preset
{
    const char* name;
    const char* cabinet;
    // Made with the older parameter set (and so carrying the room effect), or with the current one.
    bool olderParameterSet;
    // Parameters the preset leaves unset: they carry no value and load as their defaults.
    bool leavesNewerParametersUnset;
    Values values;
};

// The default preset's sound; the factory presets start from it.
Values defaultSound()
{
    return {
        { "isAmpOn", 1 }, { "isCabOn", 1 }, { "isLowCutOn", 1 }, { "isHighCutOn", 1 },
        { "isDelayDigitalAnalog", 1 }, { "lowCutFreq", 70 }, { "highCutFreq", 10972 },
        { "gateThreshold", -84 }, { "odDrive", 0.4f }, { "odTone", 0.6f }, { "reverbLevel", 0.1f },
        { "delayTimeDivision", 7 }, { "delayBpm", 120 },
    };
}

Values withDefaultSound (const Values& changes)
{
    auto values = defaultSound();
    for (const auto& [id, value] : changes)
        values[id] = value;
    return values;
}

std::vector<Preset> presets()
{
    return {
        { "Default", "KRL_AmericanClassic.wav", true, true, defaultSound() },
        { "Funky_Clean", "KRL_TweedClassic.wav", true, false,
          withDefaultSound ({ { "lowCutFreq", 80 }, { "highCutFreq", 12000 }, { "isCompOn", 1 }, { "compCompression", 0.55f },
                              { "gain_1", 0.3f }, { "volume_1", 1 }, { "treble_1", 3 }, { "middle_1", -2 }, { "bass_1", 1 },
                              { "isReverbOn", 1 }, { "reverbLevel", 0.15f } }) },
        { "Dynamic_Overdrive", "KRL_AmericanClassic.wav", true, false,
          withDefaultSound ({ { "gain_1", 0.85f }, { "volume_1", -2 }, { "treble_1", 2 }, { "middle_1", 3 },
                              { "isDelayOn", 1 }, { "isDelaySpillOverOn", 1 }, { "delayLevel", 0.15f }, { "delayFeedback", 0.3f },
                              { "delayBpm", 110 }, { "isReverbOn", 1 }, { "isReverbSpillOverOn", 1 }, { "reverbLevel", 0.15f } }) },
        { "Jazz_Clean", "KRL_AmericanModern.wav", true, false,
          withDefaultSound ({ { "lowCutFreq", 60 }, { "highCutFreq", 8000 }, { "gain_1", 0.2f }, { "volume_1", 2 },
                              { "treble_1", -3 }, { "middle_1", 1 }, { "bass_1", 3 },
                              { "isReverbOn", 1 }, { "isReverbSpillOverOn", 1 }, { "reverbLevel", 0.2f } }) },
        { "Hard_Rock_Rhythm", "KRL_BritClassic.wav", true, false,
          withDefaultSound ({ { "lowCutFreq", 90 }, { "highCutFreq", 9000 }, { "isGateOn", 1 }, { "gateThreshold", -70 },
                              { "ch1orCh2", 1 }, { "gain_2", 0.6f }, { "volume_2", -1 }, { "treble_2", 2 }, { "middle_2", 1 },
                              { "bass_2", 2 }, { "isReverbOn", 1 } }) },
        { "Hard_Rock_Lead", "KRL_AmericanModern.wav", true, false,
          withDefaultSound ({ { "lowCutFreq", 90 }, { "highCutFreq", 9500 }, { "isGateOn", 1 }, { "gateThreshold", -72 },
                              { "ch1orCh2", 1 }, { "gain_2", 0.75f }, { "volume_2", 1 }, { "treble_2", 1 }, { "middle_2", 4 },
                              { "bass_2", 1 }, { "isDelayOn", 1 }, { "isDelaySpillOverOn", 1 }, { "delayLevel", 0.25f },
                              { "delayFeedback", 0.35f }, { "delayTimeDivision", 8 }, { "isReverbOn", 1 },
                              { "isReverbSpillOverOn", 1 }, { "reverbLevel", 0.2f } }) },
        { "Heavy_Crunch", "KRL_AmericanModern.wav", true, false,
          withDefaultSound ({ { "lowCutFreq", 100 }, { "highCutFreq", 8500 }, { "isGateOn", 1 }, { "gateThreshold", -66 },
                              { "isOverdriveOn", 1 }, { "odDrive", 0.3f }, { "odTone", 0.55f }, { "odLevel", 0.7f },
                              { "ch1orCh2", 1 }, { "gain_2", 0.55f }, { "treble_2", 1 }, { "middle_2", -1 }, { "bass_2", 3 },
                              { "isReverbOn", 1 }, { "reverbLevel", 0.08f } }) },
        { "Modern_Metal", "KRL_AmericanModern.wav", true, false,
          withDefaultSound ({ { "lowCutFreq", 110 }, { "highCutFreq", 7500 }, { "isGateOn", 1 }, { "gateThreshold", -60 },
                              { "isOverdriveOn", 1 }, { "odDrive", 0.1f }, { "odTone", 0.7f }, { "odLevel", 0.85f },
                              { "ch1orCh2", 1 }, { "gain_2", 0.7f }, { "treble_2", 2 }, { "middle_2", -4 }, { "bass_2", 4 },
                              { "isReverbOn", 1 }, { "reverbLevel", 0.06f } }) },
        { "Rhytm_and_Lead", "KRL_AmericanModern.wav", false, false,
          withDefaultSound ({ { "lowCutFreq", 90 }, { "highCutFreq", 9000 }, { "isGateOn", 1 }, { "gateThreshold", -68 },
                              { "isOverdriveOn", 1 }, { "odDrive", 0.25f }, { "odTone", 0.5f }, { "odLevel", 0.6f },
                              { "ch1orCh2", 1 }, { "gain_2", 0.5f }, { "treble_2", 1 }, { "middle_2", 2 }, { "bass_2", 1 },
                              { "isChorusOn", 1 }, { "isChorusMonoStereo", 2 }, { "chorusLevel", 0.4f },
                              { "chorusRate", 0.25f }, { "chorusDepth", 0.35f },
                              { "isDelayOn", 1 }, { "isDelaySpillOverOn", 1 }, { "delayLevel", 0.2f }, { "delayFeedback", 0.3f },
                              { "isReverbOn", 1 }, { "isReverbSpillOverOn", 1 }, { "reverbLevel", 0.2f },
                              { "isDynControlOn", 1 },
                              { "isDynOn_2", 1 }, { "dynRhytmVal_2", 0.45f }, { "dynLeadVal_2", 0.8f },
                              { "isDynOn_3", 1 }, { "dynRhytmVal_3", -2 }, { "dynLeadVal_3", 2 },
                              { "isDynOn_5", 1 }, { "dynRhytmVal_5", 0.5f }, { "dynLeadVal_5", 0.8f },
                              { "isDynOn_6", 1 }, { "dynRhytmVal_6", 0.2f }, { "dynLeadVal_6", 0.6f },
                              { "isDynOn_8", 1 }, { "dynRhytmVal_8", 0.05f }, { "dynLeadVal_8", 0.3f },
                              { "isDynOn_9", 1 }, { "dynRhytmVal_9", 0.1f }, { "dynLeadVal_9", 0.3f } }) },
    };
}

// The tree of a document made with the older parameter set, as the framework lists a fresh tree:
// sorted by identifier. Its parameters carry no value yet; the room effect kept its setting.
juce::ValueTree olderDocument (VxPluginAudioProcessor& processor)
{
    juce::StringArray ids { "isRoomOn", "roomLevel" };
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! newerParameters.contains (ranged->paramID))
                ids.add (ranged->paramID);
    ids.sort (false);

    juce::ValueTree tree (processor.apvts.state.getType());
    for (const auto& id : ids)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        if (id == "isRoomOn")
            param.setProperty ("value", 0.0, nullptr);
        else if (id == "roomLevel")
            param.setProperty ("value", 0.3, nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
}

// Sets a parameter the way a control does. A parameter that already holds the value is moved away
// and back first, because the tree records only values that changed.
void setParameter (juce::RangedAudioParameter& parameter, float value)
{
    const float normalised = parameter.convertTo0to1 (value);
    if (parameter.getValue() == normalised)
        parameter.setValueNotifyingHost (normalised < 0.5f ? 1.0f : 0.0f);
    parameter.setValueNotifyingHost (normalised);
}

bool makePreset (const Preset& preset, const juce::File& outputFolder)
{
    VxPluginAudioProcessor processor;

    if (preset.olderParameterSet)
        processor.apvts.replaceState (olderDocument (processor));

    std::set<juce::String> used;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto& id = ranged->paramID;
        if (preset.leavesNewerParametersUnset && newerParameters.contains (id))
            continue;

        const auto found = preset.values.find (id);
        const float value = found != preset.values.end() ? found->second
                                                         : ranged->convertFrom0to1 (ranged->getDefaultValue());
        if (found != preset.values.end())
            used.insert (id);
        setParameter (*ranged, value);
    }

    for (const auto& [id, value] : preset.values)
        if (used.count (id) == 0)
        {
            std::cerr << preset.name << ": no parameter " << id << "\n";
            return false;
        }

    processor.currentIrFile.set (processor.irFolder.getChildFile (preset.cabinet));

    // The built-in presets carry the version they were made for.
    const auto bytes = processor.createPresetData ("1.3.3");
    const auto target = outputFolder.getChildFile (juce::String (preset.name) + ".xml");
    if (bytes.isEmpty() || ! VxAtomicFile::write (target, bytes.getData(), bytes.getSize()))
    {
        std::cerr << "cannot write " << target.getFullPathName() << "\n";
        return false;
    }
    std::cout << target.getFullPathName() << ": " << bytes.getSize() << " bytes\n";
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tolven_make_presets <output folder>\n";
        return 2;
    }
    const auto outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // The processor installs its library in the documents folder: keep the player's own untouched.
    const auto home = juce::File::createTempFile ("tolven-presets-home");
    home.getChildFile ("Documents").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    bool ok = true;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        for (const auto& preset : presets())
            ok = makePreset (preset, outputFolder) && ok;
    }

    home.deleteRecursively();
    return ok ? 0 : 1;
}
