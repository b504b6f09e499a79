/*
 * Exercises the stage-mode side of VxPluginAudioProcessor with GoogleTest. It covers reading,
 * upgrading and rewriting the JSON map in the user's preset folder, parsing and matching MIDI
 * mapping texts, dispatching the twenty actions, scenes, slots and listeners, and OSC and thread
 * hand-offs. Most tests first write StageMode.json with the helpers below and then construct a
 * processor, because construction reads the map. Work that arrives from the audio thread, another
 * thread or the OSC socket lands on the message thread, so those tests pump it with pumpUntil
 * before checking parameters. Stdout is captured around construction to count upgrade lines or to
 * rule them out.
 */
#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"
#include "VxStageModeDocument.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using testsupport::pumpUntil;
using testsupport::setParameter;

namespace
{
// Line the processor prints when it rewrites an older map. Tests count it in captured stdout and
// expect it to be absent whenever nothing reached the file.
const juce::String upgradeLine = "--- UPDATE STAGE MODE JSON FILE DONE ---\n";

// These path helpers rebuild the path on every call, so they follow whatever the documents
// directory is at that moment; the map sits in the Presets folder under the library folder.
juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
juce::File presetFolder() { return documents().getChildFile ("TOLVEN/Presets"); }
juce::File stageFile() { return presetFolder().getChildFile ("StageMode.json"); }

// The map compiled into the binary, decoded as UTF-8 with its stored size, so it is exactly the
// generator's text, LF only as a later test checks.
juce::String builtInText() { return juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize); }

// Raw bytes, for before/after comparisons that ignore encoding and line endings.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

// Creates the preset folder if needed, then overwrites the map; the two false flags mean no UTF-16
// and no byte-order mark. A failed ASSERT returns only from this helper, so the calling test
// continues and fails on later checks.
void writeStageFile (const juce::String& text)
{
    stageFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (stageFile().replaceWithText (text, false, false, nullptr));
}

// The built-in map with the given action keys taken out of "MIDI" and "OSC".
juce::var builtInWithout (std::initializer_list<const char*> keys)
{
    // Both "MIDI" and "OSC" must hold objects. Removing an absent key does nothing, so the same
    // key list works on maps that already lack some of them.
    auto doc = VxStageModeDocument::builtIn();
    for (const auto* object : { "MIDI", "OSC" })
        for (const auto* key : keys)
            doc[object].getDynamicObject()->removeProperty (key);
    return doc;
}

// juce::JSON::toString ends lines with CR LF. Turning them into LF gives a file the processor's
// own rewrites never produce, so a rewrite can be told apart from the original.
juce::String lf (const juce::var& doc) { return juce::JSON::toString (doc).replace ("\r\n", "\n"); }

// Counts overlapping hits by restarting one character past each one. countOf ("aaa", "aa") finds
// index 0, then index 1, giving 2; text without the part gives 0.
int countOf (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++n;
    return n;
}

// Names in stored order, so comparing them with processor.actionIds checks order as well as
// presence. The var must hold a DynamicObject.
juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;
    for (const auto& p : object.getDynamicObject()->getProperties())
        names.add (p.name.toString());
    return names;
}

// Current plain value of a parameter, read straight from the state tree's atomic as the audio
// thread sees it.
float raw (VxPluginAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// Counts notifications and can run a hook, which lets tests add or remove listeners from inside a
// notification.
struct CountingListener : VxPluginAudioProcessor::StageModeListener
{
    std::function<void()> onChange;
    int calls = 0;
    void stageModeStateChanged() override
    {
        ++calls;
        if (onChange)
            onChange();
    }
};

// A preset file as the library holds it: the state container around a TOLVEN_STATE element.
void writePreset (const juce::File& file, float odDrive)
{
    // A single PARAM child for odDrive, so loading the preset shows up as a change of just that
    // parameter.
    juce::XmlElement root ("TOLVEN_STATE");
    root.setAttribute ("verId", "1.3.4");
    auto* param = root.createNewChildElement ("PARAM");
    param->setAttribute ("id", "odDrive");
    param->setAttribute ("value", odDrive);
    juce::MemoryBlock block;
    // copyXmlToBinary wraps the XML in JUCE's binary state header, the form getXmlFromBinary
    // reads, rather than writing plain XML text.
    juce::AudioProcessor::copyXmlToBinary (root, block);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
}

// Runs one 64-sample block holding the given messages. They start at sample 10 and advance one
// sample each, so their order in the buffer is the order given.
void sendMidi (VxPluginAudioProcessor& processor, std::initializer_list<juce::MidiMessage> messages)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    int position = 10;
    for (const auto& m : messages)
        midi.addEvent (m, position++);
    processor.processBlock (buffer, midi);
}
} // namespace

//==============================================================================
TEST (StageModeDocument, UpgradesOlderMapsOnceInMemoryAndWritesThemOnce)
{
    // An older map, written as LF text, and the number of upgrade lines its construction must
    // print.
    struct Case
    {
        const char* name;
        juce::var document;
        int expectedLines;
    };

    // Lacks chorus, phaser, dyn_control and tap_tempo. It must print the upgrade line twice and
    // end up identical to the built-in map.
    auto sixteen = builtInWithout ({ "chorus", "phaser", "dyn_control", "tap_tempo" });
    auto withChorus = builtInWithout ({ "dyn_control", "tap_tempo" });
    // Keeps chorus, under a custom OSC address that the upgrade must leave in place.
    withChorus["OSC"].getDynamicObject()->setProperty ("chorus", "/my_chorus");
    auto withExtra = builtInWithout ({ "dyn_control", "tap_tempo" });
    // An unknown top-level member whose value must survive the rewrite unchanged.
    withExtra.getDynamicObject()->setProperty ("extra", juce::JSON::parse ("{\"kept\": [1, 2]}"));

    for (auto& c : std::vector<Case> { { "sixteen keys", sixteen, 2 }, { "chorus present", withChorus, 1 }, { "extra member", withExtra, 1 } })
    {
        SCOPED_TRACE (c.name);
        writeStageFile (lf (c.document));

        ASSERT_TRUE (testsupport::waitForOscPort()); // the console reports a port taken by another program
        // Capture starts before construction, because the constructor performs the upgrade and
        // prints the line.
        testing::internal::CaptureStdout();
        VxPluginAudioProcessor processor;
        const juce::String out (testing::internal::GetCapturedStdout());
        EXPECT_EQ (countOf (out, upgradeLine), c.expectedLines);

        const auto text = stageFile().loadFileAsString();
        // Once every CR LF pair is removed no LF may remain, so the rewrite uses CR LF on every
        // line.
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
        const auto written = juce::JSON::parse (text);
        // Both objects end up with every action id in actionIds order, missing keys filled in.
        EXPECT_EQ (memberNames (written["MIDI"]), processor.actionIds);
        EXPECT_EQ (memberNames (written["OSC"]), processor.actionIds);
        EXPECT_EQ (written["MIDI"]["dyn_control"].toString(), "PC 19");
        EXPECT_EQ (written["MIDI"]["tap_tempo"].toString(), "CC ON 64");
        // Action 19, tap_tempo, read from "CC ON 64" gives type 2 and number 64, matching the
        // parse table in MappingTextsParse.
        EXPECT_EQ (processor.midiMappings.actionTypes[19], 2);
        EXPECT_EQ (processor.midiMappings.actionNumbers[19], 64);
        EXPECT_EQ (processor.oscAddresses.size(), 20);

        if (c.expectedLines == 2)
            EXPECT_EQ (text, builtInText().replace ("\n", "\r\n")) << "the rewrite is the built-in map with CR LF";
        if (juce::String (c.name) == "chorus present")
        {
            EXPECT_EQ (written["OSC"]["chorus"].toString(), "/my_chorus");
            // The in-memory address is the stored one with the /TOLVEN prefix joined in front.
            EXPECT_EQ (processor.oscAddresses[16], "/TOLVEN/my_chorus");
        }
        // Serialised on one line, so the comparison covers the nested array's content and not just
        // the member's presence.
        if (juce::String (c.name) == "extra member")
            EXPECT_EQ (juce::JSON::toString (written["extra"], true), "{\"kept\": [1, 2]}");
    }
}

TEST (StageModeDocument, BuiltInMapMatchesItsToolAndTable)
{
    const auto text = builtInText();
    // Pins the resource's exact size, so any edit to the embedded map must also change this
    // number.
    EXPECT_EQ (BinaryData::StageMode_jsonSize, 26620);
    EXPECT_FALSE (text.containsChar ('\r'));

    const auto doc = juce::JSON::parse (text);
    VxPluginAudioProcessor processor;
    // The first nineteen actions are bound to program i + 1 (action 11 is "PC 12") and action 19
    // to "CC ON 64". Each OSC address is "/" followed by the id.
    for (int i = 0; i < 20; ++i)
    {
        const auto key = processor.actionIds[i];
        EXPECT_EQ (doc["MIDI"][juce::Identifier (key)].toString(), i < 19 ? "PC " + juce::String (i + 1) : juce::String ("CC ON 64")) << key;
        EXPECT_EQ (doc["OSC"][juce::Identifier (key)].toString(), "/" + key);
    }
    const char* firstScene[] = { "Funky_Clean", "Dynamic_Overdrive", "Jazz_Clean", "Hard_Rock_Rhythm", "Hard_Rock_Lead", "Modern_Metal" };
    // 64 scenes of 13 members each: one name, plus a name and a preset for each of six slots, 1 +
    // 6 × 2 = 13. Only scene 1 names presets.
    EXPECT_EQ (doc["scenes"].getDynamicObject()->getProperties().size(), 64);
    for (int n = 1; n <= 64; ++n)
    {
        const auto scene = doc["scenes"][juce::Identifier ("scene_" + juce::String (n))];
        ASSERT_EQ (scene.getDynamicObject()->getProperties().size(), 13) << n;
        EXPECT_EQ (scene["name"].toString(), "SCENE " + juce::String (n));
        for (int k = 1; k <= 6; ++k)
        {
            EXPECT_EQ (scene[juce::Identifier ("slot_" + juce::String (k) + "_name")].toString(), "SLOT " + juce::String (k));
            EXPECT_EQ (scene[juce::Identifier ("slot_" + juce::String (k) + "_preset")].toString(), n == 1 ? firstScene[k - 1] : "");
        }
    }

    // The committed resource is exactly what its generator writes.
    const juce::File python ("/usr/bin/python3");
    // Without Python at this path the generator check is skipped rather than failed; the map
    // checks above have already run.
    if (! python.existsAsFile())
        GTEST_SKIP() << "no /usr/bin/python3 to run the generator";
    const auto generated = juce::File::createTempFile (".json");
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { python.getFullPathName(), TOLVEN_SOURCE_DIR "/tools/stagemode/make_stagemode.py",
                                                  generated.getFullPathName() }));
    // Waits up to 20 s. The generated output must then equal the embedded text character for
    // character.
    child.waitForProcessToFinish (20000);
    EXPECT_EQ (child.getExitCode(), 0u);
    EXPECT_EQ (generated.loadFileAsString(), text);
    generated.deleteFile();
}

TEST (StageModeDocument, CurrentMapIsReadAndNotRewritten)
{
    writeStageFile (builtInText());
    // Backdating the file means even a rewrite with identical bytes would show up through its
    // modification time.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::days (3);
    ASSERT_TRUE (stageFile().setLastModificationTime (old));
    const auto before = bytesOf (stageFile());

    ASSERT_TRUE (testsupport::waitForOscPort()); // the console reports a port taken by another program
    testing::internal::CaptureStdout();
    VxPluginAudioProcessor processor;
    // An empty capture means a current map prints no upgrade line.
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ (bytesOf (stageFile()), before);
    // Compared in whole seconds, so file systems that store coarser times still match.
    EXPECT_EQ (stageFile().getLastModificationTime().toMilliseconds() / 1000, old.toMilliseconds() / 1000);
    EXPECT_EQ (processor.oscAddresses[0], "/TOLVEN/next_scene");
    // The text form for tap_tempo holds the address followed by " 1".
    EXPECT_EQ (processor.oscAddressTexts[19], "/TOLVEN/tap_tempo 1");
    // Row 9 formats as "PC 10", following the program-per-action rule of the built-in map.
    EXPECT_EQ (processor.formatMappingText (processor.midiMappings, 9, true), "PC 10");
}

TEST (StageModeDocument, UpgradeThatCannotBeWrittenRunsFromMemory)
{
    const auto old = lf (builtInWithout ({ "chorus", "phaser", "dyn_control", "tap_tempo" }));
    writeStageFile (old);

    // A full disk, as far as this process can tell: no file may grow past 4 kB.
    std::signal (SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored just above, writes past the limit fail with an error instead of ending
    // the process. The old limit is kept so it can be restored.
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit drops, to 4096 bytes. The full built-in map is 26620 bytes, so any
    // complete rewrite must fail, while the old file, written before the limit, can still be read.
    limited.rlim_cur = 4096;
    ASSERT_TRUE (testsupport::waitForOscPort()); // the console reports a port taken by another program
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    testing::internal::CaptureStdout();
    {
        VxPluginAudioProcessor processor;
        // dyn_control and tap_tempo still work, from the upgraded map held only in memory.
        EXPECT_EQ (processor.formatMappingText (processor.midiMappings, 19, true), "CC ON 64");
        EXPECT_EQ (processor.oscAddresses[18], "/TOLVEN/dyn_control");
    }
    const auto out = testing::internal::GetCapturedStdout();
    setrlimit (RLIMIT_FSIZE, &previous);

    EXPECT_EQ (out, "") << "nothing claims an upgrade that did not reach the file";
    EXPECT_EQ (stageFile().loadFileAsString(), old);
    // The pattern ".*" matches only names that begin with a dot, so StageMode.json itself is not
    // counted.
    EXPECT_EQ (stageFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file left";
}

TEST (StageModeDocument, HostileFilesConstructAndStayUntouched)
{
    // The built-in text with its final brace replaced by a "padding" member of 1,100,000 letters.
    // That pushes the file past 1,048,576 bytes while keeping it valid JSON.
    juce::String huge = builtInText().dropLastCharacters (1) + ", \"padding\": \"" + juce::String::repeatedString ("x", 1100000) + "\"}";
    const std::pair<const char*, juce::String> cases[] = {
        { "open brace", "{" },
        { "null", "null" },
        { "trailing comma", "{\"MIDI\": {\"next_scene\": \"PC 1\",},}" },
        { "MIDI as a string", "{\"MIDI\": \"PC 1\", \"OSC\": {}, \"scenes\": {}}" },
        { "deep nesting", juce::String::repeatedString ("[", 200000) },
        // The parser also reads single-quoted strings: the double quote inside opens nothing.
        { "deep nesting after a single-quoted quote", "['\"'," + juce::String::repeatedString ("[", 400000) },
        { "over one MiB", huge },
    };

    for (const auto& [name, content] : cases)
    {
        SCOPED_TRACE (name);
        // Deleted first so the copy checked below belongs to this case, not to an earlier one.
        stageFile().getSiblingFile ("StageMode.json.invalid").deleteFile();
        writeStageFile (content);
        const auto before = bytesOf (stageFile());

        {
            VxPluginAudioProcessor processor;
            // Construction alone leaves the unusable file exactly as it was.
            EXPECT_EQ (bytesOf (stageFile()), before);
            // Stage mode runs on the built-in map meanwhile.
            EXPECT_EQ (processor.oscAddresses[14], "/TOLVEN/delay");
            EXPECT_EQ (processor.formatMappingText (processor.midiMappings, 19, true), "CC ON 64");

            // The first write the user causes keeps their file beside the new one.
            processor.saveSceneSlot ("Jazz_Clean", 0);
            // The first save keeps the original bytes under .invalid. The new map is the built-in
            // one plus the stored slot, in scene_1 because the current scene starts at 0.
            EXPECT_EQ (bytesOf (stageFile().getSiblingFile ("StageMode.json.invalid")), before);
            const auto written = juce::JSON::parse (stageFile());
            EXPECT_EQ (written["scenes"]["scene_1"]["slot_1_preset"].toString(), "Jazz_Clean");
            EXPECT_EQ (written["MIDI"]["next_scene"].toString(), "PC 1");
        }
    }
}

TEST (StageModeDocument, EveryUnusableFileIsKeptUnderItsOwnNumber)
{
    // The .invalid files are never deleted between these three, so each save takes the next free
    // name: .invalid, then .invalid.2, then .invalid.3.
    const juce::String contents[] = { "{", "null", "[1, 2]" };
    for (const auto& content : contents)
    {
        writeStageFile (content);
        // Each processor reads the file written just before it; its save is what triggers the
        // copy.
        VxPluginAudioProcessor processor;
        processor.saveSceneSlot ("Jazz_Clean", 0);
    }

    EXPECT_EQ (stageFile().getSiblingFile ("StageMode.json.invalid").loadFileAsString(), "{");
    EXPECT_EQ (stageFile().getSiblingFile ("StageMode.json.invalid.2").loadFileAsString(), "null");
    EXPECT_EQ (stageFile().getSiblingFile ("StageMode.json.invalid.3").loadFileAsString(), "[1, 2]");
    EXPECT_EQ (juce::JSON::parse (stageFile())["scenes"]["scene_1"]["slot_1_preset"].toString(), "Jazz_Clean");
}

TEST (StageModeDocument, SpecialFilesNeitherBlockNorReadWithoutEnd)
{
    presetFolder().createDirectory();
    // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends. Both
    // must still let the constructor return using the built-in map.
    for (const char* kind : { "fifo", "link to /dev/zero" })
    {
        SCOPED_TRACE (kind);
        // Clears the previous kind, since mkfifo fails on an existing path.
        stageFile().deleteFile();
        if (juce::String (kind) == "fifo")
            ASSERT_EQ (::mkfifo (stageFile().getFullPathName().toRawUTF8(), 0644), 0);
        else
            ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (stageFile(), true));

        VxPluginAudioProcessor processor;
        EXPECT_EQ (processor.oscAddresses[14], "/TOLVEN/delay");
        EXPECT_EQ (processor.formatMappingText (processor.midiMappings, 19, true), "CC ON 64");
    }
    // Removed so later tests do not find a special file at the map's path.
    stageFile().deleteFile();
}

TEST (StageModeDocument, NoWritableLibraryStillConstructs)
{
    // A file where the library folder should be: nothing can be read or written there.
    const auto blocker = documents().getChildFile ("TOLVEN");
    // A plain file takes the library folder's name, so neither that folder nor anything under it
    // can be created.
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    ASSERT_TRUE (testsupport::waitForOscPort()); // the console reports a port taken by another program
    testing::internal::CaptureStdout();
    VxPluginAudioProcessor processor;
    // Nothing is printed: no upgrade is claimed for a map that cannot be reached.
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ (processor.oscAddresses.size(), 20);

    // The save must fail quietly and leave the blocking file's content alone.
    processor.saveSceneSlot ("Jazz_Clean", 0);
    EXPECT_TRUE (blocker.existsAsFile());
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

TEST (StageModeDocument, InvalidOscAddressIsSkipped)
{
    auto doc = VxStageModeDocument::builtIn();
    // A space, '[' and '{' cannot appear in a valid OSC address. Row 14 keeps the text as stored,
    // while the valid addresses still respond.
    doc["OSC"].getDynamicObject()->setProperty ("delay", "/de lay[");
    doc["OSC"].getDynamicObject()->setProperty ("reverb", "/{x}");
    writeStageFile (lf (doc));

    VxPluginAudioProcessor processor;
    EXPECT_EQ (processor.oscAddresses[14], "/TOLVEN/de lay[");
    // Calls oscMessageReceived directly; the compressor starts off, so one message turns it on.
    processor.oscMessageReceived (juce::OSCMessage ("/TOLVEN/compressor"));
    EXPECT_EQ (raw (processor, "isCompOn"), 1.0f);
}

//==============================================================================
TEST (StageModeMidi, ClassificationAgainstEachTextForm)
{
    VxPluginAudioProcessor processor;
    // A fresh table with one row per text form. The four type and sub-type prefixes are copied
    // from the processor's table so formatMappingText gives the same texts for it.
    MidiMappingTable table;
    table.setFromText (0, "PC 5");
    table.setFromText (1, "CC CTRL 7");
    table.setFromText (2, "CC ON 64");
    table.setFromText (3, "CC OFF 64");
    table.setFromText (4, "X 0"); // no binding: must not answer program 0
    table.setFromText (5, "PC 5"); // a second holder: only the lower index answers
    for (int i = 0; i < 4; ++i)
    {
        table.typePrefixes[i] = processor.midiMappings.typePrefixes[i];
        table.subTypePrefixes[i] = processor.midiMappings.subTypePrefixes[i];
    }

    const uint8_t sysex[] = { 0x7d, 0x01, 0x02 };
    // Each message and the row expected to answer it, -1 for none. Programs match PC rows by
    // number alone, and controller 7 matches the CTRL row at any value. Note 64 matches ON for a
    // note-on with velocity, and OFF for a note-off or a velocity-0 note-on. Controller 64 answers
    // nothing.
    const std::pair<juce::MidiMessage, int> rows[] = {
        { juce::MidiMessage::programChange (1, 5), 0 },
        { juce::MidiMessage::programChange (16, 5), 0 }, // the channel is never looked at
        { juce::MidiMessage::programChange (1, 6), -1 },
        { juce::MidiMessage::programChange (1, 0), -1 },
        { juce::MidiMessage::controllerEvent (1, 7, 0), 1 },
        { juce::MidiMessage::controllerEvent (1, 7, 127), 1 },
        { juce::MidiMessage::controllerEvent (1, 64, 127), -1 },
        { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 2 },
        { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0), 3 },
        { juce::MidiMessage::noteOff (1, 64, (juce::uint8) 40), 3 },
        { juce::MidiMessage::noteOn (1, 7, (juce::uint8) 100), -1 },
        { juce::MidiMessage::pitchWheel (1, 64), -1 },
        { juce::MidiMessage::createSysExMessage (sysex, 3), -1 },
        { juce::MidiMessage (0xf0), -1 },
    };
    for (const auto& [message, expected] : rows)
        EXPECT_EQ (VxPluginAudioProcessor::findMidiAction (table, message), expected) << message.getDescription();

    // Full texts keep the sub-type word and short ones drop it, so "CC CTRL 7" becomes "CC 7". The
    // unbound row, and rows -1 and 20 outside 0..19, give empty text.
    const std::tuple<int, const char*, const char*> texts[] = {
        { 0, "PC 5", "PC 5" }, { 1, "CC CTRL 7", "CC 7" }, { 2, "CC ON 64", "CC 64" },
        { 3, "CC OFF 64", "CC 64" }, { 4, "", "" }, { -1, "", "" }, { 20, "", "" },
    };
    for (const auto& [row, full, shortText] : texts)
    {
        EXPECT_EQ (processor.formatMappingText (table, row, true), full) << row;
        EXPECT_EQ (processor.formatMappingText (table, row, false), shortText) << row;
    }
}

TEST (StageModeMidi, MappingTextsParse)
{
    const juce::String thirtyDigits = juce::String::repeatedString ("9", 30);
    // Text, expected type and expected number. A trailing space keeps type 0 but gives number 0. A
    // missing or unknown prefix gives noBinding, though a number may still be read. Thirty digits
    // saturate at INT_MAX or -INT_MAX.
    const std::tuple<juce::String, int, int> rows[] = {
        { "PC 5", 0, 5 },
        { "PC 5 ", 0, 0 },
        { "CC CTRL 64", 1, 64 },
        { "CC ON 64", 2, 64 },
        { "CC OFF 64", 3, 64 },
        { "-3", MidiMappingTable::noBinding, -3 },
        { "PC -3", 0, -3 },
        { "X 5", MidiMappingTable::noBinding, 5 },
        { "", MidiMappingTable::noBinding, 0 },
        { "PC " + thirtyDigits, 0, INT_MAX },
        { "PC -" + thirtyDigits, 0, -INT_MAX },
        // No text the program writes comes near the bound; one past it binds nothing.
        { "PC " + juce::String::repeatedString ("0", MidiMappingTable::maxTextBytes - 4) + "7", 0, 7 },
        { "PC " + juce::String::repeatedString ("0", MidiMappingTable::maxTextBytes - 3) + "7", MidiMappingTable::noBinding, 0 },
    };
    // For the bound rows, the 3 bytes of "PC ", maxTextBytes - 4 zeros and one digit make exactly
    // maxTextBytes bytes and parse to 7. One more zero makes maxTextBytes + 1 and leaves noBinding
    // with number 0.
    for (const auto& [text, type, number] : rows)
    {
        // A fresh table per row, so no earlier text carries over into row 7.
        MidiMappingTable table;
        table.setFromText (7, text);
        EXPECT_EQ (table.actionTypes[7], type) << text;
        EXPECT_EQ (table.actionNumbers[7], number) << text;
    }
}

TEST (StageModeMidi, EndlessMappingTextInTheDocumentBindsNothing)
{
    // 200,000 digits: read character by character from the end this took most of a minute.
    auto doc = VxStageModeDocument::builtIn();
    doc["MIDI"].getDynamicObject()->setProperty ("delay", "PC " + juce::String::repeatedString ("7", 200000));
    writeStageFile (lf (doc));

    VxPluginAudioProcessor processor;
    // Action 14 (delay) gets no binding rather than a clamped number. Row 15 still parses and
    // answers program 16.
    EXPECT_EQ (processor.midiMappings.actionTypes[14], MidiMappingTable::noBinding);
    EXPECT_EQ (processor.formatMappingText (processor.midiMappings, 15, true), "PC 16");
    EXPECT_EQ (VxPluginAudioProcessor::findMidiAction (processor.midiMappings, juce::MidiMessage::programChange (1, 16)), 15);
}

TEST (StageModeMidi, HandOffThroughProcessBlockDispatches)
{
    VxPluginAudioProcessor processor;
    // prepareToPlay comes before processBlock, as a host would call them.
    processor.prepareToPlay (48000.0, 64);

    // "PC 12" is the compressor; a pitch bend and a SysEx in the same block change nothing.
    const uint8_t sysex[] = { 0x7d, 0x01 };
    sendMidi (processor, { juce::MidiMessage::pitchWheel (1, 100), juce::MidiMessage::createSysExMessage (sysex, 2),
                           juce::MidiMessage::programChange (3, 12) });
    // Actions found in MIDI run on the message thread, so the test pumps it until the compressor,
    // program 12, turns on.
    EXPECT_TRUE (pumpUntil ([&] { return raw (processor, "isCompOn") == 1.0f; }));

    // A note on of note 64 taps the tempo; its release does not.
    processor.tapTimes[0] = 0.0;
    processor.tapTimes[1] = 0.0;
    // With both tap times cleared and the clock fixed, the note-on records a tap at exactly 1.0e6.
    // The next one, 500 ms later, yields 60000 / 500 = 120 BPM.
    double now = 1.0e6;
    processor.tapClock = [&] { return now; };
    sendMidi (processor, { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), juce::MidiMessage::noteOff (1, 64) });
    EXPECT_TRUE (pumpUntil ([&] { return processor.tapTimes[1] == 1.0e6; }));
    now += 500.0;
    sendMidi (processor, { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90) });
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (raw (processor, "delayBpm") - 120.0f) < 0.01f; }));
}

TEST (StageModeMidi, LearnMovesTheOldHolderAndRewritesTheMap)
{
    writeStageFile (builtInText());
    VxPluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    // Learn "PC 5" for slot_2 (action 3); slot_3 (action 4) holds it and programs go up to 19.
    // The second event of the block is handled normally: it now activates slot_2.
    processor.midiLearnIndex = 3;
    sendMidi (processor, { juce::MidiMessage::programChange (1, 5), juce::MidiMessage::programChange (1, 5) });
    // Learning is over once the index returns to -1, and slot index 1 is slot_2, activated by the
    // block's second program change.
    ASSERT_TRUE (pumpUntil ([&] { return processor.midiLearnIndex == -1 && processor.currentSlot == 1; }));

    EXPECT_EQ (processor.formatMappingText (processor.midiMappings, 3, true), "PC 5");
    EXPECT_EQ (processor.formatMappingText (processor.midiMappings, 4, true), "PC 20");
    // The moved bindings also reach the file, and slot_1 keeps its "PC 3".
    const auto written = juce::JSON::parse (stageFile());
    EXPECT_EQ (written["MIDI"]["slot_2"].toString(), "PC 5");
    EXPECT_EQ (written["MIDI"]["slot_3"].toString(), "PC 20");
    EXPECT_EQ (written["MIDI"]["slot_1"].toString(), "PC 3");

    // A message of no known kind ends learning and leaves the binding as it was.
    processor.midiLearnIndex = 19;
    sendMidi (processor, { juce::MidiMessage::pitchWheel (1, 3000) });
    ASSERT_TRUE (pumpUntil ([&] { return processor.midiLearnIndex == -1; }));
    // tap_tempo keeps "CC ON 64" both in memory and in the file.
    EXPECT_EQ (processor.formatMappingText (processor.midiMappings, 19, true), "CC ON 64");
    EXPECT_EQ (juce::JSON::parse (stageFile())["MIDI"]["tap_tempo"].toString(), "CC ON 64");
}

//==============================================================================
TEST (StageModeActions, TapTempoWithAnInjectedClock)
{
    // interval between taps in ms -> tempo after the second and third tap (0: unchanged)
    const std::pair<double, float> rows[] = { { 500.0, 120.0f }, { 2000.0, 80.0f }, { 200.0, 180.0f }, { 0.0, 180.0f } };

    VxPluginAudioProcessor processor;
    double now = 0.0;
    processor.tapClock = [&] { return now; };

    // Each row restarts from 80 BPM with cleared tap times, so rows do not build on each other.
    for (const auto& [interval, expected] : rows)
    {
        SCOPED_TRACE (interval);
        setParameter (processor.apvts, "delayBpm", 80.0f);
        processor.tapTimes[0] = 0.0;
        processor.tapTimes[1] = 0.0;
        now = 1.0e6;

        // Action 19 is tap_tempo; with the clock at 1.0e6 this first tap only records its time.
        processor.dispatchStageModeAction (19);
        EXPECT_NEAR (raw (processor, "delayBpm"), 80.0f, 0.01f) << "one tap alone sets nothing";
        for (int tap = 2; tap <= 3; ++tap)
        {
            // Taps two and three use the same interval, so both must give the row's tempo; 500 ms
            // gives 60000 / 500 = 120.
            now += interval;
            processor.dispatchStageModeAction (19);
            EXPECT_NEAR (raw (processor, "delayBpm"), expected, 0.01f) << "tap " << tap;
        }
    }
}

TEST (StageModeActions, DispatchTable)
{
    VxPluginAudioProcessor processor;

    // Actions 11 to 18 each flip one on/off parameter, so two dispatches must restore the starting
    // value.
    const std::pair<int, const char*> switches[] = {
        { 11, "isCompOn" }, { 12, "isOverdriveOn" }, { 13, "ch1orCh2" }, { 14, "isDelayOn" },
        { 15, "isReverbOn" }, { 16, "isChorusOn" }, { 17, "isPhaserOn" }, { 18, "isDynControlOn" },
    };
    for (const auto& [action, id] : switches)
    {
        const float before = raw (processor, id);
        processor.dispatchStageModeAction (action);
        EXPECT_EQ (raw (processor, id), 1.0f - before) << id;
        processor.dispatchStageModeAction (action);
        EXPECT_EQ (raw (processor, id), before) << id;
    }

    // Tuner: any page to the tuner page, the tuner page to page 1.
    setParameter (processor.apvts, "fxVisible", 2.0f);
    processor.bindParameters();
    processor.dispatchStageModeAction (10);
    EXPECT_EQ (processor.visiblePage, 0);
    EXPECT_EQ (raw (processor, "fxVisible"), 0.0f);
    processor.dispatchStageModeAction (10);
    EXPECT_EQ (processor.visiblePage, 1);
    EXPECT_NEAR (raw (processor, "fxVisible"), 1.0f, 1.0e-5f);

    // Next and previous slot only while a slot is active, wrapping within the six.
    processor.dispatchStageModeAction (8);
    EXPECT_EQ (processor.currentSlot, -1);
    // Action 8 (next slot) left no slot active. Action 7 activates slot_6, index 5, then 8 wraps 5
    // to 0 and 9 wraps 0 back to 5.
    processor.dispatchStageModeAction (7);
    EXPECT_EQ (processor.currentSlot, 5);
    processor.dispatchStageModeAction (8);
    EXPECT_EQ (processor.currentSlot, 0);
    processor.dispatchStageModeAction (9);
    EXPECT_EQ (processor.currentSlot, 5);

    // Host programs: 0 and out-of-range ones do nothing, 5 is slot index 2.
    processor.setCurrentProgram (0);
    processor.setCurrentProgram (25);
    processor.dispatchStageModeAction (-1);
    processor.dispatchStageModeAction (20);
    EXPECT_EQ (processor.currentSlot, 5);
    // Program p reaches action p - 1, so program 5 reaches action 4, slot_3, index 2. Called on
    // the test's own thread, it takes effect at once, unlike the threaded case below.
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.currentSlot, 2);
}

TEST (StageModeActions, HostProgramOffTheMessageThreadRunsOnTheMessageThread)
{
    VxPluginAudioProcessor processor;
    // Program 12 is action 11, the compressor. Called from another thread, the action must be
    // deferred.
    std::thread host ([&] { processor.setCurrentProgram (12); }); // the compressor
    host.join();
    EXPECT_EQ (raw (processor, "isCompOn"), 0.0f) << "nothing ran on the host's thread";
    // Pumping the message loop runs the deferred action.
    EXPECT_TRUE (pumpUntil ([&] { return raw (processor, "isCompOn") == 1.0f; }));
}

//==============================================================================
TEST (StageModeScenes, ScenesWrapAndNotifyOnce)
{
    VxPluginAudioProcessor processor;
    CountingListener listener;
    processor.addStageModeListener (&listener);
    // Added twice, yet each change notifies once, as the counts below show.
    processor.addStageModeListener (&listener);

    // From scene 63, next wraps to 0 and clears the active slot; previous from 0 wraps to 63.
    processor.currentScene = 63;
    processor.currentSlot = 2;
    processor.nextScene();
    EXPECT_EQ (processor.currentScene, 0);
    EXPECT_EQ (processor.currentSlot, -1);
    EXPECT_EQ (listener.calls, 1);

    processor.currentSlot = 4;
    processor.previousScene();
    EXPECT_EQ (processor.currentScene, 63);
    EXPECT_EQ (processor.currentSlot, -1);
    EXPECT_EQ (listener.calls, 2);

    // An empty slot still becomes active and notifies; -1 clears it.
    processor.loadSceneSlot (0);
    EXPECT_EQ (processor.currentSlot, 0);
    EXPECT_EQ (listener.calls, 3);
    EXPECT_EQ (processor.activePresetFile.get(), juce::File());
    processor.loadSceneSlot (-1);
    EXPECT_EQ (processor.currentSlot, -1);
    // Slot 9 is clamped to the last slot, index 5. The count reaches 5 because each of the three
    // loads notified.
    processor.loadSceneSlot (9);
    EXPECT_EQ (processor.currentSlot, 5);
    EXPECT_EQ (listener.calls, 5);

    // Removed while both objects still exist; the listener, declared later, is destroyed first.
    processor.removeStageModeListener (&listener);
}

TEST (StageModeScenes, ListenersRunInOrderOfAddingAndMayLeaveDuringAPass)
{
    VxPluginAudioProcessor processor;
    juce::String order;
    CountingListener a, b, c, late;
    // During the pass, a removes b, which has not run yet, and adds late; c then removes a, which
    // has already run.
    a.onChange = [&] { order << "a"; processor.removeStageModeListener (&b); processor.addStageModeListener (&late); };
    b.onChange = [&] { order << "b"; };
    c.onChange = [&] { order << "c"; processor.removeStageModeListener (&a); };
    late.onChange = [&] { order << "l"; };

    processor.addStageModeListener (&a);
    processor.addStageModeListener (&b);
    processor.addStageModeListener (&c);
    processor.nextScene();
    // b is skipped, and late does not join the pass in which it was added.
    EXPECT_EQ (order, "ac");
    processor.nextScene();
    // The second pass runs c and then late, the adding order of the listeners left.
    EXPECT_EQ (order, "accl");

    processor.removeStageModeListener (&c);
    processor.removeStageModeListener (&late);
}

TEST (StageModeScenes, SlotsFindPresetsByExactName)
{
    writeStageFile (builtInText());
    const auto factory = presetFolder().getChildFile ("Factory");
    const auto user = presetFolder().getChildFile ("User");
    writePreset (factory.getChildFile ("Twin.xml"), 0.1f);
    writePreset (user.getChildFile ("Twin.xml"), 0.9f);
    writePreset (user.getChildFile ("Mine.xml"), 0.7f);
    writePreset (factory.getChildFile ("Default.xml"), 0.3f);
    writePreset (presetFolder().getChildFile ("Default.xml"), 0.2f);
    // One level above the preset folder, to show that a relative name cannot reach it.
    writePreset (presetFolder().getParentDirectory().getChildFile ("x.xml"), 0.6f);
    // Presets whose names are not UTF-8 in both folders: every search passes them by.
    writePreset (factory.getChildFile ("latin.xml"), 0.4f);
    writePreset (user.getChildFile ("latin.xml"), 0.4f);
    // ScopedRawName gives each file a non-UTF-8 byte name; made reports whether the rename worked.
    const testsupport::ScopedRawName latinFactory (factory.getChildFile ("latin.xml"), testsupport::latin1Plate + ".xml");
    const testsupport::ScopedRawName latinUser (user.getChildFile ("latin.xml"), testsupport::latin1Plate + ".xml");
    ASSERT_TRUE (latinFactory.made && latinUser.made);

    VxPluginAudioProcessor processor;
    // Scene index 1, so the saves go to scene_2 rather than the starting scene.
    processor.currentScene = 1;
    const std::tuple<const char*, juce::File, float> rows[] = {
        { "Twin", factory.getChildFile ("Twin.xml"), 0.1f },              // factory before user
        { "Mine", user.getChildFile ("Mine.xml"), 0.7f },
        { "Default", presetFolder().getChildFile ("Default.xml"), 0.2f }, // the default file, not a library one
        { "twin", juce::File(), -1.0f },                                  // letter case counts
        { "../../x", juce::File(), -1.0f },                               // names are never paths
        { "Factory/Twin", juce::File(), -1.0f },
    };

    for (const auto& [name, expectedFile, expectedDrive] : rows)
    {
        SCOPED_TRACE (name);
        // Reset for every row: a name that finds nothing must leave activePresetFile empty and
        // odDrive at 0.5.
        processor.activePresetFile = juce::File();
        setParameter (processor.apvts, "odDrive", 0.5f);
        processor.saveSceneSlot (name, 2);
        processor.loadSceneSlot (2);
        EXPECT_EQ (processor.currentSlot, 2);
        EXPECT_EQ (processor.activePresetFile.get(), expectedFile);
        // A found preset sets odDrive from its file, for example 0.1 for the factory Twin; a
        // missing one leaves 0.5.
        EXPECT_NEAR (raw (processor, "odDrive"), expectedDrive < 0 ? 0.5f : expectedDrive, 1.0e-6f);
    }
}

TEST (StageModeScenes, StoringAPresetWritesTheSlotOfTheCurrentScene)
{
    writeStageFile (builtInText());
    VxPluginAudioProcessor processor;
    CountingListener listener;
    processor.addStageModeListener (&listener);

    // Scene index 2 is scene_3 and slot index 5 is slot_6. Indexes 6 and -1 fall outside 0..5 and
    // store nothing.
    processor.currentScene = 2;
    processor.saveSceneSlot ("Heavy_Crunch", 5);
    processor.saveSceneSlot ("ignored", 6);
    processor.saveSceneSlot ("ignored", -1);

    const auto text = stageFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    const auto written = juce::JSON::parse (text);
    EXPECT_EQ (written["scenes"]["scene_3"]["slot_6_preset"].toString(), "Heavy_Crunch");
    EXPECT_EQ (written["scenes"]["scene_3"]["slot_6_name"].toString(), "SLOT 6");
    EXPECT_FALSE (text.contains ("ignored"));
    // Storing a preset neither notifies listeners nor activates the slot.
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (processor.currentSlot, -1);

    processor.removeStageModeListener (&listener);
}

//==============================================================================
// Real datagrams from liblo's oscsend against a running processor.
TEST (StageModeOsc, EndToEndWithOscsend)
{
    const juce::File oscsend ("/usr/bin/oscsend");
    if (! oscsend.existsAsFile())
        GTEST_SKIP() << "oscsend is missing: install liblo-tools (scripts/install-deps.sh does)";

    VxPluginAudioProcessor processor;
    // Other programs on this machine may hold the port for a moment.
    ASSERT_TRUE (pumpUntil ([&] { return processor.oscReceiver.connect (9093); }, 10000)) << "UDP port 9093 stays taken";

    // connect is retried above for up to 10 s. This helper puts the oscsend path, host and port
    // before the given address and arguments, then requires exit code 0 within 5 s.
    auto send = [&] (juce::StringArray arguments)
    {
        arguments.insert (0, oscsend.getFullPathName());
        arguments.insert (1, "127.0.0.1");
        arguments.insert (2, "9093");
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (arguments));
        child.waitForProcessToFinish (5000);
        ASSERT_EQ (child.getExitCode(), 0u) << arguments.joinIntoString (" ");
    };

    // A wildcard pattern and a wrong letter case reach nothing; arguments are ignored.
    send ({ "/TOLVEN/*", "i", "1" });
    send ({ "/TOLVEN/DELAY", "i", "1" });
    send ({ "/TOLVEN/delay", "i", "1" });
    send ({ "/TOLVEN/compressor", "sf", "hello", "0.5" });
    send ({ "/TOLVEN/amp_ch" });

    // Waits for amp_ch, which was sent last, then checks the rest. Delay and compressor are on
    // despite their arguments, reverb is untouched, and the wildcard moved no scene or slot.
    EXPECT_TRUE (pumpUntil ([&] { return raw (processor, "ch1orCh2") == 1.0f; }, 5000));
    EXPECT_EQ (raw (processor, "isDelayOn"), 1.0f);
    EXPECT_EQ (raw (processor, "isCompOn"), 1.0f);
    EXPECT_EQ (raw (processor, "isReverbOn"), 0.0f);
    EXPECT_EQ (raw (processor, "isDynControlOn"), 1.0f);
    EXPECT_EQ (processor.currentScene, 0);
    EXPECT_EQ (processor.currentSlot, -1);

    // A second delay message toggles it back off.
    send ({ "/TOLVEN/delay" });
    EXPECT_TRUE (pumpUntil ([&] { return raw (processor, "isDelayOn") == 0.0f; }, 5000));
}

//==============================================================================
// The audio thread hands MIDI over while the message thread reads it; run under ThreadSanitizer.
TEST (StageModeThreading, MidiHandOffBetweenAudioAndMessageThreads)
{
    VxPluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    constexpr int blocks = 300;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            // Program 1 is next_scene; its position moves through the 64-sample block.
            midi.addEvent (juce::MidiMessage::programChange (1, 1), i % 64); // next scene
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        done = true;
    });

    int scenesMoved = 0;
    CountingListener listener;
    listener.onChange = [&] { ++scenesMoved; };
    processor.addStageModeListener (&listener);
    // The message thread is pumped here while the audio thread runs, for up to 20 s.
    pumpUntil ([&] { return done.load(); }, 20000);
    audio.join();
    // A final 50 ms of pumping delivers hand-offs posted just before the audio thread ended.
    testsupport::pumpFor (50);
    processor.removeStageModeListener (&listener);

    // Blocks that find the hand-off taken drop their MIDI, so only an upper bound is exact.
    EXPECT_GT (scenesMoved, 0);
    EXPECT_LE (scenesMoved, blocks);
    // Each notification moved one scene forward from 0, wrapping at 64, so the final scene is the
    // count modulo 64.
    EXPECT_EQ (processor.currentScene, scenesMoved % 64);
}
