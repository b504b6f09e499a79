/*
 * Exercises the processor's preset files on disk: loading, re-saving, rejecting paths outside the
 * library, falling back to the default impulse response, and keeping the old file when a save
 * fails. The helpers build the preset container by hand: a four-byte tag, the UTF-8 byte count,
 * the XML text and a closing zero byte. The tests compare saved files byte for byte against it.
 * The tests write real files under the user's documents folder and read the processor's shared
 * state after each load: presetModified, trackModifications, irReloadPending, currentIrFile and
 * activePresetFile. Modification tracking resumes only after a load settles, so several tests pump
 * the message loop before changing parameters.
 */
#include "BinaryData.h"
#include "ChainTestSupport.h"
#include "TestSupport.h"
#include "VxConstants.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using testsupport::setParameter;

namespace
{
// The library folder; the impulse-response and user-preset folders below it are the ones the
// processor resolves names against.
juce::File library() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TOLVEN"); }
juce::File irFolder() { return library().getChildFile ("IRs"); }
juce::File userFolder() { return library().getChildFile ("Presets/User"); }

// Reads the parameter's live atomic value, so it reflects a setParameter call at once.
float valueOf (VxPluginAudioProcessor& processor, const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }
// The expected re-saved document embeds this text. The byte comparison therefore relies on the
// save writing values in the form juce::var gives a double.
juce::String valueText (VxPluginAudioProcessor& processor, const juce::String& id) { return juce::var ((double) valueOf (processor, id)).toString(); }

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Skips the 8-byte header and drops the final zero byte. For example, 10 bytes of XML give a
// 19-byte container, from which 19 - 9 = 10 bytes are read at offset 8. Anything under 9 bytes
// gives an empty string.
juce::String textOf (const juce::MemoryBlock& bytes)
{
    return bytes.getSize() < 9 ? juce::String() : juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 8, (int) bytes.getSize() - 9);
}

// The count written is UTF-8 bytes, not characters. "<a/>" gives 4 tag bytes, 4 count bytes, 4
// text bytes and 1 zero byte, 13 in all.
juce::MemoryBlock container (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Each call replaces any file of the same name, so the tests can reuse one name row after row.
juce::File writePreset (const juce::String& name, const juce::String& xmlText)
{
    const auto file = userFolder().getChildFile (name);
    const auto bytes = container (xmlText);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

juce::File makeIr (const juce::File& file)
{
    // The parent folder is created first, because the writer is handed a path whose folders may
    // not exist yet.
    file.getParentDirectory().createDirectory();
    // A response the cabinet accepts: the probe refuses files that are not audio.
    testsupport::writeTestImpulseResponse (file, 48000.0, 64);
    return file;
}

std::vector<juce::String> allParameterIds (VxPluginAudioProcessor& processor)
{
    // Collects the IDs in the processor's own parameter order; the callers sort or filter them as
    // they need.
    std::vector<juce::String> ids;
    for (auto* parameter : processor.getParameters())
        ids.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID);
    return ids;
}
} // namespace

// Global parameters set before a load must survive it, while the preset's own parameters are taken
// from the file.
TEST (PresetFile, LoadKeepsTheGlobalsAndAnOlderPresetResavesAsExpected)
{
    VxPluginAudioProcessor processor;
    setParameter (processor.apvts, "inputGaindB", 6.0f);
    setParameter (processor.apvts, "outputGaindB", -3.0f);
    setParameter (processor.apvts, "tunerPitch", 442.0f);
    const auto input = valueText (processor, "inputGaindB");
    const auto output = valueText (processor, "outputGaindB");
    const auto pitch = valueText (processor, "tunerPitch");
    // The older preset names this response, so it must exist for the load to keep it rather than
    // fall back.
    makeIr (irFolder().getChildFile ("KRL_BritClassic.wav"));

    // Made by an older parameter set: an obsolete parameter, value-less ones, most parameters and
    // four of the five globals missing, and the input level stored as 0 dB.
    const auto older = userFolder().getChildFile ("Older.xml");
    // TOLVEN_TEST_DATA_DIR is joined with the literal by string concatenation; the fixture is
    // copied into the user folder before loading.
    ASSERT_TRUE (juce::File (TOLVEN_TEST_DATA_DIR "/OlderPreset.xml").copyFileTo (older));
    processor.loadPresetFile (older, true, true);

    EXPECT_FLOAT_EQ (valueOf (processor, "inputGaindB"), 6.0f);
    EXPECT_NEAR (valueOf (processor, "outputGaindB"), -3.0f, 1e-5f);
    EXPECT_NEAR (valueOf (processor, "tunerPitch"), 442.0f, 1e-3f);
    // gain_1 and isAmpOn come from the file, while the three globals above keep their earlier
    // values.
    EXPECT_FLOAT_EQ (valueOf (processor, "gain_1"), 0.75f);
    EXPECT_FLOAT_EQ (valueOf (processor, "isAmpOn"), 1.0f);
    // A load that only finds missing globals and value-less entries leaves the preset unmarked.
    EXPECT_FALSE (processor.presetModified.load());
    EXPECT_EQ (processor.currentIrFile.getLatest(), irFolder().getChildFile ("KRL_BritClassic.wav"));

    // The document's order first, the globals it lacked next, then the parameters it did not name,
    // value-less, in identifier order.
    juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TOLVEN_STATE cab_IRid=\"KRL_BritClassic.wav\" verId=\"1.3.4\">"
                            "<PARAM id=\"isAmpOn\" value=\"1.0\"/><PARAM id=\"isRoomOn\" value=\"1.0\"/><PARAM id=\"gain_1\" value=\"0.75\"/>"
                            "<PARAM id=\"inputGaindB\" value=\"" + input + "\"/><PARAM id=\"odDrive\"/>"
                            "<PARAM id=\"tunerPitch\" value=\"" + pitch + "\"/>"
                            "<PARAM id=\"outputGaindB\" value=\"" + output + "\"/><PARAM id=\"fxVisible\" value=\"1.0\"/>"
                            "<PARAM id=\"isTunerMuted\" value=\"1.0\"/>";
    // These are the IDs the expected text already lists. isRoomOn is absent because it is no
    // parameter, so allParameterIds never yields it and nothing needs removing.
    const std::vector<juce::String> named { "isAmpOn", "gain_1", "inputGaindB", "odDrive", "tunerPitch", "outputGaindB", "fxVisible", "isTunerMuted" };
    auto rest = allParameterIds (processor);
    rest.erase (std::remove_if (rest.begin(), rest.end(), [&] (auto& id) { return std::find (named.begin(), named.end(), id) != named.end(); }), rest.end());
    // Compared as std::string, so the order is plain byte order; for example "bass_1" comes before
    // "bass_2", matching the order the save is expected to use.
    std::sort (rest.begin(), rest.end(), [] (auto& a, auto& b) { return a.toStdString() < b.toStdString(); });
    for (const auto& id : rest)
        expected << "<PARAM id=\"" << id << "\"/>";
    expected << "</TOLVEN_STATE>";

    const auto saved = userFolder().getChildFile ("Resaved.xml");
    ASSERT_TRUE (processor.savePresetFile (saved));
    // Comparing with container(expected) also checks the header's byte count and the closing zero;
    // on failure both texts are printed.
    EXPECT_TRUE (bytesOf (saved) == container (expected)) << textOf (bytesOf (saved)) << "\n" << expected;

    // And once more: loading what was saved and saving it again gives the same bytes.
    processor.loadPresetFile (saved, true, true);
    const auto again = userFolder().getChildFile ("Again.xml");
    ASSERT_TRUE (processor.savePresetFile (again));
    // Loading the re-saved file and saving again must reproduce it exactly, so a save followed by
    // a load loses nothing.
    EXPECT_TRUE (bytesOf (again) == bytesOf (saved));
}

// Decides which cab references resolve to a file and which fall back to the default response with
// the preset marked modified.
TEST (PresetFile, ImpulseResponseOutsideTheFolderOrMissingPlaysTheDefaultAndMarksModified)
{
    VxPluginAudioProcessor processor;
    const auto inSub = makeIr (irFolder().getChildFile ("Imported/Room.wav"));
    const auto outside = makeIr (library().getParentDirectory().getChildFile ("Outside.wav"));
    // A folder named like an impulse response, which must not be accepted as a file.
    irFolder().getChildFile ("Folder.wav").createDirectory();
    irFolder().getChildFile ("NotAudio.wav").replaceWithText ("RIFF, but not a wave file");
    const auto empty = irFolder().getChildFile ("Empty.wav");
    // Written with 0 as the last argument, where makeIr uses 64, to give a response the cabinet
    // must refuse.
    testsupport::writeTestImpulseResponse (empty, 48000.0, 0);
    // Names starting with "~" are names in the IR folder, never the home folder.
    const auto tilde = makeIr (juce::File (irFolder().getFullPathName() + "/~Tilde.wav"));
    // Both paths are built as strings, so "~" stays a literal part of a name inside the IR folder.
    const auto inTildeFolder = makeIr (juce::File (irFolder().getFullPathName() + "/~/Tilde.wav"));

    struct Row { juce::String reference; juce::File expected; bool modified; };
    // Relative names resolve inside the IR folder, and absolute ones are accepted only there.
    // Anything that climbs out with "..", starts "~/", lies outside or is a device file falls back
    // to the default.
    const Row rows[] = {
        { "Imported/Room.wav", inSub, false },
        { inSub.getFullPathName(), inSub, false },
        { "Missing.wav", processor.defaultIrFile, true },
        { "", processor.defaultIrFile, true },
        { "Folder.wav", processor.defaultIrFile, true },
        { "NotAudio.wav", processor.defaultIrFile, true },
        { "Empty.wav", processor.defaultIrFile, true },
        { "../../Outside.wav", processor.defaultIrFile, true },
        { "Imported/../../../Outside.wav", processor.defaultIrFile, true },
        { outside.getFullPathName(), processor.defaultIrFile, true },
        { "~/Outside.wav", processor.defaultIrFile, true },
        { "~Tilde.wav", tilde, false },
        { "~/Tilde.wav", inTildeFolder, false },
        { "/dev/zero", processor.defaultIrFile, true },
    };

    int hookCalls = 0;
    processor.onPresetModified = [&] { ++hookCalls; };
    int irChangedCalls = 0;
    processor.onIrChanged = [&] { ++irChangedCalls; };

    for (const auto& row : rows)
    {
        // Every row rewrites the same file with only the reference changed and the cabinet
        // switched on.
        const auto file = writePreset ("Cab.xml", "<?xml version=\"1.0\"?> <TOLVEN_STATE cab_IRid=\"" + row.reference
                                                      + "\"><PARAM id=\"isCabOn\" value=\"1.0\"/></TOLVEN_STATE>");
        // A known earlier value, so a row cannot pass by keeping what the previous row left.
        processor.currentIrFile.set (juce::File ("/previous.wav"));
        processor.loadPresetFile (file, true, true);
        EXPECT_EQ (processor.currentIrFile.getLatest(), row.expected) << row.reference;
        EXPECT_EQ (processor.presetModified.load(), row.modified) << row.reference;
        // exchange both checks that this load asked for a reload and clears the flag for the next
        // row.
        EXPECT_TRUE (processor.irReloadPending.exchange (false)) << row.reference;
        // With a fallback the mark shows at once; tracking is back on.
        EXPECT_EQ (processor.trackModifications.load(), row.modified) << row.reference;
    }
    // The IR-changed callback fires once per load, fallbacks included.
    EXPECT_EQ (irChangedCalls, (int) std::size (rows));
    EXPECT_EQ (hookCalls, 0); // no editor open

    // A save after a fallback names the default response.
    const auto saved = userFolder().getChildFile ("AfterFallback.xml");
    ASSERT_TRUE (processor.savePresetFile (saved));
    // The last row fell back, so the default response is current and its name is what the save
    // writes.
    EXPECT_TRUE (textOf (bytesOf (saved)).contains ("cab_IRid=\"KRL_AmericanClassic.wav\" verId=\"1.3.4\""));

    // The same preset twice: no second reload.
    const auto good = writePreset ("Good.xml", "<?xml version=\"1.0\"?> <TOLVEN_STATE cab_IRid=\"Imported/Room.wav\"/>");
    processor.loadPresetFile (good, true, true);
    // Cleared by hand after the first load, so only the second load's effect is measured.
    processor.irReloadPending.store (false);
    processor.loadPresetFile (good, true, true);
    EXPECT_FALSE (processor.irReloadPending.load());
}

TEST (PresetFile, FailedSaveKeepsTheOldFileAndTheModifiedMark)
{
    VxPluginAudioProcessor processor;
    const auto target = userFolder().getChildFile ("Mine.xml");
    // Creates the target so there are old bytes to protect.
    ASSERT_TRUE (processor.savePresetFile (target));
    const auto oldBytes = bytesOf (target);

    processor.loadPresetFile (target, true, true);
    // Waits until tracking resumes after the load; an edit made earlier would not mark the preset.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return processor.trackModifications.load(); }, 3000));
    setParameter (processor.apvts, "odDrive", 0.9f);
    ASSERT_TRUE (processor.presetModified.load());

    // A disk that fills up halfway through the write (the file-size limit stops root as well).
    {
        // Writing past the size limit raises SIGXFSZ, which ends the process unless it is ignored;
        // ignored, the write just fails.
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit previous {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        // 1000 bytes is less than a full preset, so the save is cut off partway through writing.
        small.rlim_cur = 1000;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
        const bool saved = processor.savePresetFile (target);
        // The limit is restored before saved is checked, so a failing expectation cannot leave the
        // small limit in place for later writes.
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &previous), 0);
        EXPECT_FALSE (saved);
    }
    // The old file is byte-identical, so a failed save does not write over the target in place.
    EXPECT_TRUE (bytesOf (target) == oldBytes);
    EXPECT_TRUE (processor.presetModified.load());

    // A non-empty folder where the file should be.
    const auto blocked = userFolder().getChildFile ("Blocked.xml");
    ASSERT_TRUE (blocked.getChildFile ("inside").create().wasOk());
    // The save must refuse rather than remove the folder or its contents.
    EXPECT_FALSE (processor.savePresetFile (blocked));
    EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());
    EXPECT_TRUE (processor.presetModified.load());

    // Exactly Mine.xml and the Blocked.xml folder: any temporary file left by either failed save
    // would raise the count.
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 2);

    ASSERT_TRUE (processor.savePresetFile (target));
    // Only a successful save clears the mark.
    EXPECT_FALSE (processor.presetModified.load());
}

// A missing file or a foreign root element still becomes the active preset, but no parameter
// changes.
TEST (PresetFile, MissingOrMalformedFileBecomesActiveWithoutChangingParameters)
{
    VxPluginAudioProcessor processor;
    setParameter (processor.apvts, "odDrive", 0.8f);
    processor.currentSlot = 3;
    processor.presetModified.store (true);

    const auto missing = userFolder().getChildFile ("Nowhere.xml");
    // The missing file becomes active, the slot resets to -1 and the mark clears, while odDrive
    // keeps 0.8.
    processor.loadPresetFile (missing, true, true);
    EXPECT_EQ (processor.activePresetFile.get(), missing);
    EXPECT_EQ (processor.currentSlot, -1);
    EXPECT_FALSE (processor.presetModified.load());
    EXPECT_FLOAT_EQ (valueOf (processor, "odDrive"), 0.8f);

    const auto other = writePreset ("Other.xml", "<?xml version=\"1.0\"?> <SOMETHING_ELSE><PARAM id=\"odDrive\" value=\"0.1\"/></SOMETHING_ELSE>");
    processor.currentSlot = 2;
    // With the last argument false the slot stays at 2; the wrong root element means its odDrive
    // entry is ignored.
    processor.loadPresetFile (other, true, false);
    EXPECT_EQ (processor.activePresetFile.get(), other);
    EXPECT_EQ (processor.currentSlot, 2);
    EXPECT_FLOAT_EQ (valueOf (processor, "odDrive"), 0.8f);

    // Without load only the active file changes.
    processor.loadPresetFile (processor.defaultPresetFile, false, true);
    EXPECT_EQ (processor.activePresetFile.get(), processor.defaultPresetFile);
    EXPECT_FLOAT_EQ (valueOf (processor, "odDrive"), 0.8f);

    // A value that is no number takes the default.
    const auto nan = writePreset ("Nan.xml", "<?xml version=\"1.0\"?> <TOLVEN_STATE><PARAM id=\"odDrive\" value=\"nan\"/>"
                                               "<PARAM id=\"odTone\" value=\"0.25\"/></TOLVEN_STATE>");
    processor.loadPresetFile (nan, true, true);
    // 0.5 is odDrive's default, so "nan" is replaced by the default, while odTone's valid value is
    // still taken.
    EXPECT_FLOAT_EQ (valueOf (processor, "odDrive"), 0.5f);
    EXPECT_FLOAT_EQ (valueOf (processor, "odTone"), 0.25f);
}

TEST (PresetFile, ChangesMarkThePresetOnlyAfterTheLoadSettles)
{
    VxPluginAudioProcessor processor;
    int hookCalls = 0;
    processor.onPresetModified = [&] { ++hookCalls; };

    processor.loadPresetFile (processor.defaultPresetFile, true, true);
    // Tracking is off until the load settles, so this edit is not counted.
    setParameter (processor.apvts, "odDrive", 0.9f);
    EXPECT_FALSE (processor.presetModified.load());

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return processor.trackModifications.load(); }, 3000));
    // inputGaindB is a global, so even with tracking on it never marks the preset.
    setParameter (processor.apvts, "inputGaindB", 3.0f);
    EXPECT_FALSE (processor.presetModified.load());
    setParameter (processor.apvts, "odDrive", 0.2f);
    EXPECT_TRUE (processor.presetModified.load());
    EXPECT_EQ (hookCalls, 0); // the hook is for an open editor only

    ASSERT_TRUE (processor.savePresetFile (userFolder().getChildFile ("Saved.xml")));
    // Saving under a new name clears the mark as well.
    EXPECT_FALSE (processor.presetModified.load());
}

// The active preset is what Save writes over, and a restored state may name any path at all: only
// the default preset and files directly inside Factory or User are presets of the library, judged by
// the folder the file system reaches, so a library kept behind a link still is one.
TEST (PresetFile, OnlyPresetsOfTheLibraryAreRestoredAsActiveOrSaved)
{
    VxPluginAudioProcessor processor;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto user = userFolder();
    const auto mine = user.getChildFile ("Mine.xml");
    // Saves Mine.xml to create it, so the rows naming it point at a real file.
    ASSERT_TRUE (processor.savePresetFile (mine));
    const auto jazz = library().getChildFile ("Presets/Factory/Jazz_Clean.xml");
    const auto notes = home.getChildFile ("notes.txt");
    // A folder of the player's inside User that leads out of the library, and the library reached
    // through a link.
    const auto escape = user.getChildFile ("escape");
    // escape lies inside User but leads to the home folder, so paths through it leave the library
    // on disk.
    ASSERT_EQ (::symlink (home.getFullPathName().toRawUTF8(), escape.getFullPathName().toRawUTF8()), 0);
    const auto linked = home.getChildFile ("linked");
    // The whole library reached through a link in the home folder; its presets must still be
    // accepted.
    ASSERT_EQ (::symlink (library().getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);
    // A link file of the player's inside User is a preset of the library: Save replaces the link,
    // never what it points to.
    const auto linkFile = user.getChildFile ("Link.xml");
    // Link.xml points at the player's notes; saving over it must replace the link, not write into
    // notes.txt.
    ASSERT_EQ (::symlink (notes.getFullPathName().toRawUTF8(), linkFile.getFullPathName().toRawUTF8()), 0);

    struct Row
    {
        juce::String path;
        // The file the path becomes; an empty File where the path is rejected.
        juce::File active;
        bool saved; // juce::File drops "name/.." from its path without asking where "name" leads
    };
    // One case shows the split between the two checks: escape/../Mine.xml is judged on disk as the
    // home folder's parent, so it is not active. juce::File reduces it to User/Mine.xml, so the
    // save still succeeds.
    const Row rows[] = {
        { mine.getFullPathName(), mine, true },
        { jazz.getFullPathName(), jazz, true },
        { processor.defaultPresetFile.getFullPathName(), processor.defaultPresetFile, true },
        { user.getFullPathName() + "/../Default.xml", processor.defaultPresetFile, true },
        { user.getFullPathName() + "/../Factory/Jazz_Clean.xml", jazz, true },
        { linked.getFullPathName() + "/Presets/User/Mine.xml", mine, true },
        { linkFile.getFullPathName(), linkFile, true },
        { notes.getFullPathName(), {}, false },
        { user.getFullPathName() + "/../../../notes.txt", {}, false },
        { escape.getFullPathName() + "/notes.txt", {}, false },
        { escape.getFullPathName() + "/../Mine.xml", {}, true },
        { library().getChildFile ("Presets/Other.xml").getFullPathName(), {}, false },
        { user.getFullPathName(), {}, false },
        { user.getFullPathName() + "/", {}, false },
        { user.getFullPathName() + "/..", {}, false },
        { user.getChildFile ("Gone/Mine.xml").getFullPathName(), {}, false },
        { "Presets/User/Mine.xml", {}, false },
        { "", {}, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path.toStdString());
        // Rewritten each row, so a save that followed any link into notes.txt would show at the
        // check below.
        ASSERT_TRUE (notes.replaceWithText ("the player's own notes"));
        EXPECT_EQ (processor.presetFileInLibrary (row.path).getFullPathName(), row.active.getFullPathName());

        // A restored state holding only an activePreset attribute, so the active file depends on
        // that path alone.
        const auto state = container ("<?xml version=\"1.0\"?> <TOLVEN_STATE activePreset=\"" + row.path + "\"/>");
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (processor.activePresetFile.get().getFullPathName(), row.active.getFullPathName());

        // Only absolute paths are handed to juce::File; the relative and empty rows test only the
        // lookups above.
        if (row.path.startsWithChar ('/'))
            EXPECT_EQ (processor.savePresetFile (juce::File (row.path)), row.saved);
        EXPECT_EQ (notes.loadFileAsString(), "the player's own notes");
        EXPECT_TRUE (linked.isSymbolicLink());
    }
    // The save through Link.xml replaced the link with a regular file, so it is no longer a link.
    EXPECT_FALSE (linkFile.isSymbolicLink());
}

TEST (PresetFile, BuiltInPresetsSwitchOnTheirUnitsAndResaveStably)
{
    struct Row
    {
        const char* path;
        const char* cabinet;
        bool channel2;
        std::vector<const char*> on; // besides amplifier, cabinet, low and high cut
        // Indices of the isDynOn_ switches that are on; all ten others must be off.
        std::vector<int> dynSlots;
        // Compared after truncating both the stored value and this one to int.
        float chorusPlace;
    };
    const Row rows[] = {
        { "Default.xml", "KRL_AmericanClassic.wav", false, {}, {}, 0 },
        { "Factory/Funky_Clean.xml", "KRL_TweedClassic.wav", false, { "isCompOn", "isReverbOn" }, {}, 0 },
        { "Factory/Dynamic_Overdrive.xml", "KRL_AmericanClassic.wav", false,
          { "isDelayOn", "isDelaySpillOverOn", "isReverbOn", "isReverbSpillOverOn" }, {}, 0 },
        { "Factory/Jazz_Clean.xml", "KRL_AmericanModern.wav", false, { "isReverbOn", "isReverbSpillOverOn" }, {}, 0 },
        { "Factory/Hard_Rock_Rhythm.xml", "KRL_BritClassic.wav", true, { "isGateOn", "isReverbOn" }, {}, 0 },
        { "Factory/Hard_Rock_Lead.xml", "KRL_AmericanModern.wav", true,
          { "isGateOn", "isDelayOn", "isDelaySpillOverOn", "isReverbOn", "isReverbSpillOverOn" }, {}, 0 },
        { "Factory/Heavy_Crunch.xml", "KRL_AmericanModern.wav", true, { "isGateOn", "isOverdriveOn", "isReverbOn" }, {}, 0 },
        { "Factory/Modern_Metal.xml", "KRL_AmericanModern.wav", true, { "isGateOn", "isOverdriveOn", "isReverbOn" }, {}, 0 },
        { "Factory/Rhytm_and_Lead.xml", "KRL_AmericanModern.wav", true,
          { "isGateOn", "isOverdriveOn", "isChorusOn", "isDelayOn", "isDelaySpillOverOn", "isReverbOn", "isReverbSpillOverOn" },
          { 2, 3, 5, 6, 8, 9 }, 2 },
    };
    // Every switch not listed in a row's on list must be off after the load.
    const juce::StringArray switches { "isGateOn", "isCompOn", "isOverdriveOn", "isChorusOn", "isPhaserOn", "isDelayOn",
                                       "isDelaySpillOverOn", "isReverbOn", "isReverbSpillOverOn" };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        VxPluginAudioProcessor processor;
        const auto file = processor.presetFolder.getChildFile (row.path);
        ASSERT_TRUE (file.existsAsFile());
        // Built-in presets carry version 1.3.3, and re-saving rewrites only this to 1.3.4.
        ASSERT_TRUE (textOf (bytesOf (file)).contains ("verId=\"1.3.3\""));

        processor.loadPresetFile (file, true, true);
        // These four are on in every built-in preset, so they are checked apart from the row
        // lists.
        for (const char* id : { "isAmpOn", "isCabOn", "isLowCutOn", "isHighCutOn" })
            EXPECT_EQ (valueOf (processor, id), 1.0f) << id;
        EXPECT_EQ (valueOf (processor, "ch1orCh2"), row.channel2 ? 1.0f : 0.0f);
        for (const auto& id : switches)
        {
            const bool expected = std::find_if (row.on.begin(), row.on.end(), [&] (const char* s) { return id == s; }) != row.on.end();
            EXPECT_EQ (valueOf (processor, id), expected ? 1.0f : 0.0f) << id;
        }
        for (int i = 0; i < 10; ++i)
        {
            const bool expected = std::find (row.dynSlots.begin(), row.dynSlots.end(), i) != row.dynSlots.end();
            EXPECT_EQ (valueOf (processor, "isDynOn_" + juce::String (i)), expected ? 1.0f : 0.0f) << i;
        }
        EXPECT_EQ ((int) valueOf (processor, "isChorusMonoStereo"), (int) row.chorusPlace);
        EXPECT_EQ (processor.currentIrFile.getLatest(), processor.irFolder.getChildFile (row.cabinet));

        // Re-saved, a built-in preset differs only in the version it names, and stays so.
        const auto saved = userFolder().getChildFile ("Resaved.xml");
        ASSERT_TRUE (processor.savePresetFile (saved));
        // The re-saved text equals the original apart from the version, so the save keeps the
        // file's order and its value-less entries.
        EXPECT_EQ (textOf (bytesOf (saved)), textOf (bytesOf (file)).replace ("verId=\"1.3.3\"", "verId=\"1.3.4\""));
        processor.loadPresetFile (saved, true, true);
        const auto again = userFolder().getChildFile ("Again.xml");
        ASSERT_TRUE (processor.savePresetFile (again));
        EXPECT_TRUE (bytesOf (again) == bytesOf (saved));
    }

    // The default preset leaves 21 parameters to their defaults; the factory presets carry the
    // obsolete room effect except the newest one.
    const auto defaultText = textOf ({ BinaryData::Default_xml, (size_t) BinaryData::Default_xmlSize });
    const auto xml = juce::parseXML (defaultText);
    int valueless = 0;
    // Counts the root's child elements that have no value attribute.
    for (auto* param : xml->getChildIterator())
        valueless += param->hasAttribute ("value") ? 0 : 1;
    EXPECT_EQ (valueless, 21);
    // The default preset still carries the obsolete room switch, while the newest factory preset
    // does not.
    EXPECT_TRUE (defaultText.contains ("id=\"isRoomOn\""));
    EXPECT_FALSE (textOf ({ BinaryData::Rhytm_and_Lead_xml, (size_t) BinaryData::Rhytm_and_Lead_xmlSize }).contains ("isRoomOn"));
}
