// Preset files: loading one into the parameters, saving the parameters as one, and noticing when the
// sound no longer matches the preset that was loaded.
#include "VxPluginAudioProcessor.h"
#include "VxMessageThread.h"

#include "VxAtomicFile.h"
#include "VxConstants.h"
#include "VxImpulseResponseProbe.h"
#include "VxLibraryFile.h"
#include "VxStateDocument.h"

#include <cstdlib>
#include <string>

namespace
{
// A folder as the file system reaches it, with "..", "." and links followed; empty when it cannot
// be reached. Kept as the bytes the system gives: a link's target is outside input.
std::string reachedFolder (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    char* resolved = ::realpath (path.toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result (resolved);
    std::free (resolved);
    return result;
}
} // namespace

juce::File VxPluginAudioProcessor::presetFileInLibrary (const juce::String& path) const
{
    // The text as written, not as juce::File would tidy it: that drops "name/.." without asking
    // where the link "name" leads.
    if (! path.startsWithChar ('/'))
        return {};
    const int slash = path.lastIndexOfChar ('/');
    const auto name = path.substring (slash + 1);
    const auto folder = reachedFolder (slash == 0 ? juce::String ("/") : path.substring (0, slash));
    if (folder.empty())
        return {};

    for (const auto& libraryFolder : { presetFolder.getChildFile ("Factory"), presetFolder.getChildFile ("User") })
        if (reachedFolder (libraryFolder.getFullPathName()) == folder)
            return VxLibraryFile::child (libraryFolder, name);

    if (name == defaultPresetFile.getFileName()
        && reachedFolder (defaultPresetFile.getParentDirectory().getFullPathName()) == folder)
        return defaultPresetFile;
    return {};
}

bool VxPluginAudioProcessor::loadPresetFile (const juce::File& file, bool load, bool clearSlot)
{
    activePresetFile = file;
    firstStartDone.store (true);
    if (clearSlot)
        currentSlot = -1;
    if (! load)
        return false;

    // Parameter changes the load itself causes (also the ones the framework reports later) must
    // not count as the player's changes.
    trackModifications.store (false);
    startTimer (300);

    try
    {
        auto xml = VxStateDocument::decodeFile (file);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        {
            presetModified.store (false);
            return false;
        }

        // Saved states carry it, never presets; a preset that does (a state document copied into
        // the library) must not bring it into the tree and from there into every later save.
        xml->removeAttribute (VxStateDocument::firstStartPendingAttribute);

        // The rig's settings (levels, page, tuner) belong to the player, not to the sound: they are
        // written into the document before it replaces the tree, also where the document lacks them.
        VxStateDocument::dropNonFiniteValues (*xml);
        VxStateDocument::keepCurrentValues (*xml, globalParameterIds, apvts);

        apvts.replaceState (juce::ValueTree::fromXml (*xml));

        // Only a regular file inside the impulse-response folder that the cabinet can load is
        // taken; anything else plays the default response and shows the preset as changed. The
        // probe decides here, as it does when the state is restored, so the mark is the same
        // before and after a restart.
        const auto irReference = xml->getStringAttribute ("cab_IRid");
        const auto named = VxStateDocument::resolveImpulseResponse (irReference, irFolder);
        const bool usable = VxStateDocument::isRegularFile (named) && VxImpulseResponseProbe::isAcceptable (named);
        bool markedModified = false;

        if (! usable)
        {
            trackModifications.store (true);
            markPresetModified();
            markedModified = true;
        }

        const auto namedPath = named != juce::File() ? named.getFullPathName() : irReference;
        if (namedPath != currentIrFile.getLatest().getFullPathName())
        {
            selectImpulseResponse (usable ? named : defaultIrFile);
        }

        bindParameters();

        if (onIrChanged)
            onIrChanged();

        if (auto* editor = getActiveEditor())
            editor->repaint();

        presetModified.store (markedModified);
        return true;
    }
    catch (...)
    {
        requestResetAllProcessing();
    }
    return false;
}

juce::MemoryBlock VxPluginAudioProcessor::createPresetData (const juce::String& verId)
{
    // copyState() carries the latest parameter values; value-less PARAMs stay value-less.
    auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return {};

    // Inside the folder the reference is relative. A response elsewhere has no such name: its
    // path from the folder ("../...") is refused when the preset is loaded, so the default plays.
    const auto& ir = currentIrFile.getLatest();
    const auto irReference = ir.isAChildOf (irFolder) ? ir.getFullPathName().substring (irFolder.getFullPathName().length() + 1)
                                                      : ir.getRelativePathFrom (irFolder);
    xml->setAttribute ("cab_IRid", irReference);
    xml->setAttribute ("verId", verId);

    return VxStateDocument::encode (*xml);
}

bool VxPluginAudioProcessor::savePresetFile (const juce::File& file)
{
    // The active preset may come from a shared session or a stage-mode document: whatever it
    // names, only a preset of the library is ever replaced.
    const auto target = presetFileInLibrary (file.getFullPathName());
    if (target == juce::File())
        return false;

    const auto bytes = createPresetData (versionText);
    if (bytes.isEmpty() || ! VxAtomicFile::write (target, bytes.getData(), bytes.getSize()))
        return false;

    // Only a preset that really is on disk is unmodified.
    presetModified.store (false);
    return true;
}

void VxPluginAudioProcessor::markPresetModified()
{
    if (! trackModifications.load())
        return;

    // Under a VST3 host automation arrives on the audio thread: there the user-interface hook must
    // not run, so it is left to the message thread's next tick.
    if (! VxMessageThread::isCurrent())
    {
        presetModified.store (true);
        presetModifiedHookPending.store (true);
        return;
    }

    if (onPresetModified && getActiveEditor() != nullptr)
        onPresetModified();

    presetModified.store (true);
}

void VxPluginAudioProcessor::followHostTempo (int bpm)
{
    auto* parameter = apvts.getParameter ("delayBpm");
    const auto& range = parameter->getNormalisableRange();
    const float tempo = juce::jlimit (range.start, range.end, (float) bpm);
    // A host whose tempo lies outside the range would otherwise be written again every second.
    if (delayBpmValue->load() == tempo)
        return;

    followingHostTempo.store (true);
    setParameterNotifyingHost ("delayBpm", parameter->convertTo0to1 (tempo));
    followingHostTempo.store (false);
}

void VxPluginAudioProcessor::timerCallback()
{
    trackModifications.store (true);
    stopTimer();
}
