// Saved state of the processor: what the host (or the application's settings file) keeps between runs.
#include "VxPluginAudioProcessor.h"

#include "VxConstants.h"
#include "VxStateDocument.h"

namespace
{
constexpr int defaultEditorWidth = 910, defaultEditorHeight = 700;
constexpr int minEditorWidth = 806, maxEditorWidth = 1560;
constexpr int minEditorHeight = 620, maxEditorHeight = 1200;
} // namespace

void VxPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState() first writes the latest parameter values into the tree; the tree alone may still
    // lack a change made within the last moments.
    auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return;

    int width = savedEditorWidth, height = savedEditorHeight;
    if (juce::JUCEApplicationBase::isStandaloneApp())
        if (auto* editor = getActiveEditor())
        {
            width = editor->getWidth();
            height = editor->getHeight();
        }

    // Set in place: attributes the tree already carries keep their position.
    xml->setAttribute ("windowWidth", width);
    xml->setAttribute ("windowHeight", height);
    xml->setAttribute ("cab_IRid", currentIrFile.getLatest().getFullPathName());
    xml->setAttribute ("activePreset", activePresetFile.get().getFullPathName());
    xml->setAttribute ("verId", versionText);
    // Restored into another instance (a reopened session, a host's copy), a state of an instance
    // that never started lets that one start on the default preset as a new one does.
    if (isFirstStart())
        xml->setAttribute (VxStateDocument::firstStartPendingAttribute, 1);

    destData = VxStateDocument::encode (*xml);
}

void VxPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host thread restoring the state must not meet an OSC action loading a preset.
    const auto hold = holdMessageThread();
    stateLoadInProgress.store (true);
    trackModifications.store (false);
    startTimer (300);

    try
    {
        auto xml = sizeInBytes > 0 ? VxStateDocument::decode (data, (size_t) sizeInBytes) : nullptr;
        if (xml != nullptr && xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
            restoreState (*xml);
    }
    catch (...)
    {
        requestResetAllProcessing();
    }

    stateLoadInProgress.store (false);
}

void VxPluginAudioProcessor::restoreState (juce::XmlElement& xml)
{
    // A missing or broken size would open a window too small to use.
    savedEditorWidth = VxStateDocument::parseEditorSize (xml.getStringAttribute ("windowWidth"), defaultEditorWidth,
                                                         minEditorWidth, maxEditorWidth);
    savedEditorHeight = VxStateDocument::parseEditorSize (xml.getStringAttribute ("windowHeight"), defaultEditorHeight,
                                                          minEditorHeight, maxEditorHeight);
    xml.removeAttribute ("windowWidth");
    xml.removeAttribute ("windowHeight");

    // Save writes over the active preset: a session from someone else may name any file at all, and
    // only a preset of this library is taken. Anything else leaves no preset active, as a Delete does.
    activePresetFile = presetFileInLibrary (xml.getStringAttribute ("activePreset"));
    currentSlot = -1;
    xml.removeAttribute ("activePreset");

    // Only a state saved before its instance ever started leaves this one as it is; a state of a
    // started instance, and one written before states carried the mark, holds a sound of the
    // player's that the default preset must not replace.
    if (xml.getStringAttribute (VxStateDocument::firstStartPendingAttribute) != "1")
        firstStartDone.store (true);
    xml.removeAttribute (VxStateDocument::firstStartPendingAttribute);

    VxStateDocument::dropNonFiniteValues (xml);
    apvts.replaceState (juce::ValueTree::fromXml (xml));

    const auto irReference = xml.getStringAttribute ("cab_IRid");
    if (irReference != currentIrFile.getLatest().getFullPathName())
    {
        const auto named = VxStateDocument::resolveImpulseResponse (irReference, irFolder);
        selectImpulseResponse (VxStateDocument::isRegularFile (named) ? named : defaultIrFile);
    }

    presetModified.store (! stateMatchesActivePreset());

    bindParameters();
}

bool VxPluginAudioProcessor::stateMatchesActivePreset()
{
    auto preset = VxStateDocument::decodeFile (activePresetFile.get());
    if (preset == nullptr || ! preset->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return true;

    // Prepared as a load would prepare it, so that a preset compares equal to what loading it gave.
    preset->removeAttribute (VxStateDocument::firstStartPendingAttribute);
    VxStateDocument::dropNonFiniteValues (*preset);
    VxStateDocument::keepCurrentValues (*preset, globalParameterIds, apvts);
    // Inside a plug-in host the delay follows the host's tempo while sync is on: that tempo is the
    // host's, not a change by the player.
    if (! juce::JUCEApplicationBase::isStandaloneApp() && isDelaySyncOnValue->load() != 0.0f)
        VxStateDocument::keepCurrentValues (*preset, { "delayBpm" }, apvts);
    preset->setAttribute ("verId", apvts.state.getProperty ("verId").toString());

    const auto irReference = preset->getStringAttribute ("cab_IRid");
    const auto named = VxStateDocument::resolveImpulseResponse (irReference, irFolder);
    const auto presetIrPath = named != juce::File() ? named.getFullPathName() : irReference;
    preset->setAttribute ("cab_IRid", presetIrPath);

    // A PARAM without a value stands for the default. Loading such a preset over other settings
    // moves the parameter back to its default, and the tree then records the value: the same
    // setting must not read as a change.
    auto presetTree = juce::ValueTree::fromXml (*preset);
    auto current = apvts.state.createCopy();
    VxStateDocument::fillInDefaults (presetTree, apvts);
    VxStateDocument::fillInDefaults (current, apvts);
    if (! presetTree.isEquivalentTo (current))
        return false;

    return currentIrFile.getLatest().getFullPathName().equalsIgnoreCase (presetIrPath);
}
