#include "ChainTestSupport.h"
#include "TestSupport.h"
#include "VxConstants.h"
#include "VxPluginAudioProcessor.h"
#include "VxStateDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::setParameter;

namespace
{
juce::MemoryBlock stateOf (VxPluginAudioProcessor& processor)
{
    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    return bytes;
}

void restore (VxPluginAudioProcessor& processor, const juce::MemoryBlock& bytes)
{
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
}

// The container written by hand, independent of the program's own writer.
juce::MemoryBlock container (const juce::String& xmlText, juce::uint32 magic = 0x21324356u, juce::int64 length = -1)
{
    const auto* utf8 = xmlText.toRawUTF8();
    const auto n = (juce::uint32) (length >= 0 ? length : (juce::int64) xmlText.getNumBytesAsUTF8());
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) n);
    out.write (utf8, xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String textOf (const juce::MemoryBlock& bytes)
{
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 8, (int) bytes.getSize() - 9);
}

float valueOf (VxPluginAudioProcessor& processor, const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

juce::File irFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TOLVEN/IRs"); }
juce::File userFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TOLVEN/Presets/User"); }

// An impulse-response file of our own, so the cabinet cases do not depend on the built-in ones.
juce::File makeIr (const juce::String& name)
{
    const auto file = irFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    // A response the cabinet accepts: the probe refuses files that are not audio.
    testsupport::writeTestImpulseResponse (file, 48000.0, 64);
    return file;
}

// Waits out the pause in modification tracking that follows every load.
void waitForTracking (VxPluginAudioProcessor& processor)
{
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return processor.trackModifications.load(); }, 3000));
}
} // namespace

TEST (StateDocument, ContainerIsMagicLengthOneLineOfXmlAndAZero)
{
    VxPluginAudioProcessor processor;
    // Just changed and not yet in the tree: the state must carry it all the same. A fresh tree lists
    // its parameters by identifier, with a value only once one has changed.
    setParameter (processor.apvts, "odDrive", 0.75f);
    const auto bytes = stateOf (processor);

    ASSERT_GT (bytes.getSize(), 9u);
    const auto* b = static_cast<const unsigned char*> (bytes.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "VC2!");
    const juce::uint32 length = (juce::uint32) b[4] | ((juce::uint32) b[5] << 8) | ((juce::uint32) b[6] << 16) | ((juce::uint32) b[7] << 24);
    EXPECT_EQ (length, bytes.getSize() - 9);
    EXPECT_EQ (b[bytes.getSize() - 1], 0);

    const auto text = textOf (bytes);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    const auto expectedStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TOLVEN_STATE windowWidth=\"910\" windowHeight=\"700\" cab_IRid=\""
                               + irFolder().getChildFile ("KRL_AmericanClassic.wav").getFullPathName()
                               + "\" activePreset=\"\" verId=\"1.3.4\" firstStartPending=\"1\"><PARAM id=\"bass_1\"/>";
    EXPECT_TRUE (text.startsWith (expectedStart)) << text.substring (0, 300);
    EXPECT_TRUE (text.contains ("<PARAM id=\"odDrive\" value=\"0.75\"/>"));
    EXPECT_TRUE (text.endsWith ("<PARAM id=\"volume_2\"/></TOLVEN_STATE>"));
    EXPECT_EQ (juce::parseXML (text)->getNumChildElements(), 85);
}

TEST (StateDocument, RestoringWhatWasSavedIsStable)
{
    VxPluginAudioProcessor processor;
    processor.loadPresetFile (processor.defaultPresetFile, true, true);
    setParameter (processor.apvts, "gain_1", 0.3f);

    restore (processor, stateOf (processor));
    const auto once = stateOf (processor);
    restore (processor, once);
    const auto twice = stateOf (processor);
    EXPECT_TRUE (once == twice) << textOf (once) << "\n" << textOf (twice);
    // After a load the attributes the tree carried come first.
    EXPECT_TRUE (textOf (once).contains ("<TOLVEN_STATE cab_IRid=\""));
    EXPECT_TRUE (textOf (once).contains ("verId=\"1.3.4\" windowWidth=\"910\" windowHeight=\"700\" activePreset=\""
                                         + processor.defaultPresetFile.getFullPathName() + "\">"));
    EXPECT_NEAR (valueOf (processor, "gain_1"), 0.3f, 1e-6f);
}

TEST (StateDocument, ModifiedDecisionComparesWithTheActivePreset)
{
    const auto britClassic = makeIr ("Brit.wav");

    struct Row
    {
        const char* what;
        std::function<void (VxPluginAudioProcessor&)> afterLoad;
        bool presetLacksOutputLevel;
        bool deleteIrBeforeRestore;
        bool expectedModified;
        // The file stays, but the cabinet cannot load it: the load already falls back and marks.
        bool irNotAudioBeforeLoad = false;
    };
    const Row rows[] = {
        { "preset as the program saved it", [] (auto&) {}, false, false, false },
        { "a preset parameter changed", [] (auto& p) { setParameter (p.apvts, "odTone", 0.9f); }, false, false, true },
        { "only the input level changed", [] (auto& p) { setParameter (p.apvts, "inputGaindB", 6.0f); }, false, false, false },
        { "only the page changed", [] (auto& p) { setParameter (p.apvts, "fxVisible", 3.0f); }, false, false, false },
        { "preset without the output level", [] (auto&) {}, true, false, false },
        { "its impulse response deleted", [] (auto&) {}, false, true, true },
        { "its impulse response no longer audio", [] (auto&) {}, false, false, true, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        makeIr ("Brit.wav");
        const auto presetFile = userFolder().getChildFile ("Saved.xml");

        juce::MemoryBlock state;
        {
            VxPluginAudioProcessor saver;
            setParameter (saver.apvts, "gain_1", 0.8f);
            saver.currentIrFile.set (britClassic);
            ASSERT_TRUE (saver.savePresetFile (presetFile));
            if (row.presetLacksOutputLevel)
            {
                juce::MemoryBlock bytes;
                presetFile.loadFileAsData (bytes);
                auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
                xml->removeChildElement (xml->getChildByAttribute ("id", "outputGaindB"), true);
                juce::MemoryBlock edited;
                juce::AudioProcessor::copyXmlToBinary (*xml, edited);
                ASSERT_TRUE (presetFile.replaceWithData (edited.getData(), edited.getSize()));
            }

            if (row.irNotAudioBeforeLoad)
                ASSERT_TRUE (britClassic.replaceWithText ("RIFF, but not a wave file"));

            VxPluginAudioProcessor player;
            setParameter (player.apvts, "outputGaindB", -6.0f);
            player.loadPresetFile (presetFile, true, true);
            waitForTracking (player);
            row.afterLoad (player);
            // The mark the player saw before the restart.
            if (row.irNotAudioBeforeLoad)
                EXPECT_TRUE (player.presetModified.load());
            state = stateOf (player);
        }

        if (row.deleteIrBeforeRestore)
            ASSERT_TRUE (britClassic.deleteFile());

        VxPluginAudioProcessor restored;
        restore (restored, state);
        EXPECT_EQ (restored.presetModified.load(), row.expectedModified);
        EXPECT_EQ (restored.activePresetFile.get(), presetFile);
        EXPECT_EQ (restored.currentIrFile.getLatest(),
                   row.deleteIrBeforeRestore || row.irNotAudioBeforeLoad ? restored.defaultIrFile : britClassic);
        // The state names the default response, which a fresh processor already has.
        EXPECT_EQ (restored.irReloadPending.load(), ! row.irNotAudioBeforeLoad);
        EXPECT_NEAR (valueOf (restored, "gain_1"), 0.8f, 1e-6f);
    }
}

TEST (StateDocument, DefaultPresetLoadedOverAnotherStaysUnmodifiedAfterARestart)
{
    juce::MemoryBlock state;
    {
        VxPluginAudioProcessor player;
        player.loadPresetFile (player.presetFolder.getChildFile ("Factory/Rhytm_and_Lead.xml"), true, true);
        // The default preset leaves the dynamic-control slots without values: they go back to off.
        player.loadPresetFile (player.defaultPresetFile, true, true);
        EXPECT_EQ (valueOf (player, "isDynOn_2"), 0.0f);
        EXPECT_FALSE (player.presetModified.load());
        state = stateOf (player);

        waitForTracking (player);
        setParameter (player.apvts, "isDynOn_2", 1.0f);
        ASSERT_TRUE (player.presetModified.load());
    }
    VxPluginAudioProcessor restored;
    restore (restored, state);
    EXPECT_FALSE (restored.presetModified.load());

    // A real change of such a parameter still counts.
    setParameter (restored.apvts, "isDynOn_4", 1.0f);
    restore (restored, stateOf (restored));
    EXPECT_TRUE (restored.presetModified.load());
}

// Inside a plug-in host, with sync on, the delay's tempo is the host's: neither following it nor
// restoring a session that followed it marks the preset. The player's own tempo still does.
TEST (StateDocument, FollowedHostTempoIsNotAChangeByThePlayer)
{
    juce::MemoryBlock state;
    {
        VxPluginAudioProcessor player;
        player.loadPresetFile (player.defaultPresetFile, true, true);
        waitForTracking (player);
        ASSERT_NE (player.isDelaySyncOnValue->load(), 0.0f);
        const float presetTempo = valueOf (player, "delayBpm");
        const int hostTempo = presetTempo == 133.0f ? 97 : 133;
        player.followHostTempo (hostTempo);
        EXPECT_EQ (valueOf (player, "delayBpm"), (float) hostTempo);
        EXPECT_FALSE (player.presetModified.load());
        // A host beyond the range is followed to its end.
        player.followHostTempo (250);
        EXPECT_EQ (valueOf (player, "delayBpm"), 180.0f);
        EXPECT_FALSE (player.presetModified.load());
        state = stateOf (player);

        setParameter (player.apvts, "delayBpm", 120.0f);
        EXPECT_TRUE (player.presetModified.load());
    }
    VxPluginAudioProcessor restored;
    restore (restored, state);
    EXPECT_FALSE (restored.presetModified.load());
}

TEST (StateDocument, ImpulseResponseOfTheStateIsTakenOnlyFromInsideItsFolder)
{
    VxPluginAudioProcessor processor;
    const auto inside = makeIr ("Sub/Inside.wav");
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Outside.wav");
    outside.replaceWithText ("RIFF");

    const auto stateNaming = [&] (const juce::String& path)
    {
        return container ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TOLVEN_STATE cab_IRid=\"" + path + "\"/>");
    };

    struct Row { juce::String path; juce::File expected; };
    const Row rows[] = {
        { inside.getFullPathName(), inside },
        { outside.getFullPathName(), processor.defaultIrFile },
        { irFolder().getFullPathName() + "/../../Outside.wav", processor.defaultIrFile },
        { "/dev/zero", processor.defaultIrFile },
        { irFolder().getFullPathName(), processor.defaultIrFile },
        { irFolder().getChildFile ("Sub").getFullPathName(), processor.defaultIrFile },
        { irFolder().getChildFile ("Gone.wav").getFullPathName(), processor.defaultIrFile },
    };
    for (const auto& row : rows)
    {
        processor.currentIrFile.set (juce::File ("/somewhere/else.wav"));
        processor.irReloadPending.store (false);
        restore (processor, stateNaming (row.path));
        EXPECT_EQ (processor.currentIrFile.getLatest(), row.expected) << row.path;
        EXPECT_TRUE (processor.irReloadPending.load()) << row.path;
    }

    // The same path again is no change: no reload.
    restore (processor, stateNaming (inside.getFullPathName()));
    processor.irReloadPending.store (false);
    restore (processor, stateNaming (inside.getFullPathName()));
    EXPECT_FALSE (processor.irReloadPending.load());
}

TEST (StateDocument, FirstStartLastsUntilAStateIsRestoredOrAPresetTaken)
{
    {
        VxPluginAudioProcessor processor;
        EXPECT_TRUE (processor.isFirstStart());
        // Bytes that are no state document restore nothing.
        restore (processor, container ("not xml at all"));
        EXPECT_TRUE (processor.isFirstStart());
        restore (processor, container ("<?xml version=\"1.0\"?> <OTHER_STATE/>"));
        EXPECT_TRUE (processor.isFirstStart());
        // A state without a preset (saved after a Delete) is a restored state all the same.
        restore (processor, container ("<?xml version=\"1.0\"?> <TOLVEN_STATE activePreset=\"\"/>"));
        EXPECT_FALSE (processor.isFirstStart());
    }
    {
        VxPluginAudioProcessor processor;
        processor.loadPresetFile (processor.defaultPresetFile, true, true);
        EXPECT_FALSE (processor.isFirstStart());
    }
    // A mark other than the writer's own counts as started: nothing goes over the player's sound.
    for (const auto* mark : { "firstStartPending=\"0\"", "firstStartPending=\"yes\"", "firstStartPending=\"\"" })
    {
        VxPluginAudioProcessor processor;
        restore (processor, container (juce::String ("<?xml version=\"1.0\"?> <TOLVEN_STATE ") + mark + "/>"));
        EXPECT_FALSE (processor.isFirstStart()) << mark;
    }
}

// A plug-in saved with its session before its window ever opened: the instance that restores the
// state (the reopened session, a host's copy, a copy of that) still starts on the default preset.
TEST (StateDocument, StateOfAnInstanceThatNeverStartedKeepsTheFirstStart)
{
    const auto pending = juce::String (VxStateDocument::firstStartPendingAttribute) + "=\"1\"";
    juce::MemoryBlock neverStarted;
    {
        VxPluginAudioProcessor processor;
        setParameter (processor.apvts, "odDrive", 0.6f);
        neverStarted = stateOf (processor);
    }
    ASSERT_TRUE (textOf (neverStarted).contains (pending));

    VxPluginAudioProcessor copy;
    restore (copy, neverStarted);
    EXPECT_TRUE (copy.isFirstStart());
    EXPECT_NEAR (valueOf (copy, "odDrive"), 0.6f, 1e-6f);
    // The mark is the state's, not the sound's: no tree property, nothing in a preset; a copy of the
    // copy carries it on.
    EXPECT_FALSE (copy.apvts.state.hasProperty (VxStateDocument::firstStartPendingAttribute));
    EXPECT_FALSE (textOf (copy.createPresetData (versionText)).contains (VxStateDocument::firstStartPendingAttribute));
    EXPECT_TRUE (textOf (stateOf (copy)).contains (pending));

    // Once a preset is loaded the instance has started, and a state from before its start does not
    // take it back.
    copy.loadPresetFile (copy.defaultPresetFile, true, true);
    EXPECT_FALSE (textOf (stateOf (copy)).contains (VxStateDocument::firstStartPendingAttribute));
    restore (copy, neverStarted);
    EXPECT_FALSE (copy.isFirstStart());

    // A preset carrying the mark (a state copied into the library) neither brings it into the tree
    // nor differs for it from what loading it gave.
    const auto carrying = userFolder().getChildFile ("Carrying.xml");
    auto xml = VxStateDocument::decode (neverStarted.getData(), neverStarted.getSize());
    ASSERT_NE (xml, nullptr);
    for (const auto* attribute : { "windowWidth", "windowHeight", "activePreset" })
        xml->removeAttribute (attribute);
    xml->setAttribute ("cab_IRid", "KRL_AmericanClassic.wav");
    const auto bytes = VxStateDocument::encode (*xml);
    ASSERT_TRUE (carrying.replaceWithData (bytes.getData(), bytes.getSize()));
    VxPluginAudioProcessor player;
    ASSERT_TRUE (player.loadPresetFile (carrying, true, true));
    EXPECT_FALSE (player.apvts.state.hasProperty (VxStateDocument::firstStartPendingAttribute));
    VxPluginAudioProcessor restored;
    restore (restored, stateOf (player));
    EXPECT_EQ (restored.activePresetFile.get(), carrying);
    EXPECT_FALSE (restored.presetModified.load());
}

TEST (StateDocument, EditorSizeIsParsedSaturatedAndClamped)
{
    struct Row { const char* attributes; int width, height; };
    const Row rows[] = {
        { "windowWidth=\"1200abc\" windowHeight=\"900\"", 1200, 900 },
        { "", 910, 700 },
        { "windowWidth=\"0\" windowHeight=\"-5\"", 910, 700 },
        { "windowWidth=\"abc\" windowHeight=\"\"", 910, 700 },
        { "windowWidth=\"99999999999999999999\" windowHeight=\"5000\"", 1560, 1200 },
        { "windowWidth=\"500\" windowHeight=\"1\"", 806, 620 },
        { "windowWidth=\" 1000\" windowHeight=\"+800\"", 1000, 800 },
    };
    VxPluginAudioProcessor processor;
    for (const auto& row : rows)
    {
        processor.savedEditorWidth = 1;
        processor.savedEditorHeight = 1;
        restore (processor, container (juce::String ("<?xml version=\"1.0\"?> <TOLVEN_STATE ") + row.attributes + "/>"));
        EXPECT_EQ (processor.savedEditorWidth, row.width) << row.attributes;
        EXPECT_EQ (processor.savedEditorHeight, row.height) << row.attributes;
    }
    // Another letter case of the root tag is the same document.
    restore (processor, container ("<?xml version=\"1.0\"?> <tolven_state windowWidth=\"1300\" windowHeight=\"1000\"/>"));
    EXPECT_EQ (processor.savedEditorWidth, 1300);
}

TEST (StateDocument, HostileBytesLeaveTheStateUnchanged)
{
    VxPluginAudioProcessor processor;
    setParameter (processor.apvts, "odDrive", 0.7f);
    const auto before = stateOf (processor);
    const juce::String goodText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TOLVEN_STATE windowWidth=\"1000\" windowHeight=\"800\">"
                                  "<PARAM id=\"odDrive\" value=\"0.2\"/><PARAM id=\"gain_1\" value=\"0.5\"/></TOLVEN_STATE>";

    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    for (int i = 0; i < 100000; ++i)
        nested += "</a>";
    const juce::String deep = "<?xml version=\"1.0\"?> <TOLVEN_STATE>" + juce::String (nested) + "</TOLVEN_STATE>";

    // Closing tags inside a processing instruction close nothing for the parser.
    std::string hidden = "<TOLVEN_STATE><?p";
    for (int i = 0; i < 60064; ++i)
        hidden += "</";
    hidden += "?>";
    for (int i = 0; i < 60000; ++i)
        hidden += "<a>";

    // An attribute value without quotes ends the tag for the parser, and the rest of it, markup
    // between quotes included, is content (found by fuzzing).
    std::string unquoted = "<TOLVEN_STATE><a v=x\"";
    for (int i = 0; i < 100000; ++i)
        unquoted += "<a>";
    unquoted += "\"></a></TOLVEN_STATE>";

    // A well-formed document far larger than any saved state.
    const auto oversized = container (goodText.replace ("<PARAM", juce::String::repeatedString (" ", 5 << 20) + "<PARAM"));

    // A multi-byte sequence cut off by the end of an attribute (found by fuzzing).
    auto cutSequence = container (goodText.replace ("value=\"0.2\"", "value=\"0.2~\""));
    for (size_t i = 0; i < cutSequence.getSize(); ++i)
        if (cutSequence[i] == '~')
            cutSequence[i] = (char) 0xf7;

    const auto good = container (goodText);
    struct Row { const char* what; juce::MemoryBlock bytes; };
    const Row rows[] = {
        { "empty", {} },
        { "shorter than the header", juce::MemoryBlock ("VC2!\x01", 5) },
        { "length 0", container (goodText, 0x21324356u, 0) },
        { "wrong magic", container (goodText, 0x21334356u) },
        { "length 0xFFFFFFFF", container (goodText, 0x21324356u, 0xFFFFFFFFll) },
        { "truncated in the middle", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "truncated before the end tag", juce::MemoryBlock (good.getData(), good.getSize() - 10) },
        { "not XML", container ("this is not a document") },
        { "another root", container ("<?xml version=\"1.0\"?> <OTHER_STATE windowWidth=\"1000\"/>") },
        { "deep nesting", container (deep) },
        { "deep nesting after closing tags hidden in a processing instruction", container (juce::String (hidden)) },
        { "deep nesting in quotes after a value without them", container (juce::String (unquoted)) },
        { "larger than 4 MiB", oversized },
        { "cut-off UTF-8 sequence", cutSequence },
        // The parser read past the end of the text after an unclosed reference (found by fuzzing).
        { "hexadecimal reference cut off by the end", container ("<TOLVEN_STATE>&#x") },
        { "hexadecimal reference without its ';'", container (goodText.replace ("value=\"0.2\"", "value=\"&#x32 \"")) },
        // An unknown entity is read as its own name, here markup that ends in a cut-off
        // reference inside the expansion (found by fuzzing).
        { "unknown entity whose name is markup", container ("<TOLVEN_STATE>&<a>&#x;</TOLVEN_STATE>") },
        // The parser would loop for ever on the text after the instruction (found by fuzzing).
        { "processing instruction followed by text", container (goodText.replace ("</TOLVEN_STATE>", "<?pm?>text")) },
        // Broken quotes must not hide such an instruction from the check (found by fuzzing).
        { "processing instruction behind broken quotes",
          container (goodText.replace ("</TOLVEN_STATE>", "<PARAM id=\"a\" value=\"v=\"0\"/><?pm?>text</TOLVEN_STATE>")) },
        { "entities that refer to each other",
          container ("<?xml version=\"1.0\"?> <!DOCTYPE x [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]> <TOLVEN_STATE windowWidth=\"&a;\"/>") },
    };
    for (const auto& row : rows)
    {
        restore (processor, row.bytes);
        EXPECT_TRUE (stateOf (processor) == before) << row.what;
        EXPECT_FLOAT_EQ (valueOf (processor, "odDrive"), 0.7f) << row.what;
    }
    EXPECT_FALSE (processor.stateLoadInProgress.load());

    // The intact document is taken.
    restore (processor, good);
    EXPECT_FLOAT_EQ (valueOf (processor, "odDrive"), 0.2f);
    EXPECT_EQ (processor.savedEditorWidth, 1000);

    // A value that is no number takes the default instead of reaching the units.
    setParameter (processor.apvts, "gain_1", 0.9f);
    restore (processor, container (goodText.replace ("value=\"0.2\"", "value=\"nan\"").replace ("value=\"0.5\"", "value=\"-inf\"")));
    EXPECT_FLOAT_EQ (valueOf (processor, "odDrive"), 0.5f);
    EXPECT_FLOAT_EQ (valueOf (processor, "gain_1"), 0.5f);
}

// Whatever the depth check lets through must parse no deeper than it says: the framework's parser
// recurses per level, so a disagreement is a way past the limit. A small limit makes the cases short.
TEST (StateDocument, DepthCheckAgreesWithTheParser)
{
    const std::function<int (const juce::XmlElement&)> depthOf = [&] (const juce::XmlElement& element)
    {
        int deepest = 0;
        for (auto* child : element.getChildIterator())
            deepest = juce::jmax (deepest, depthOf (*child));
        return deepest + 1;
    };
    constexpr int limit = 3;
    struct Row { const char* what; std::string text; bool refused; };
    const Row rows[] = {
        { "leaves at the limit", "<a><b><c/></b></a>", false },
        { "one level too deep", "<a><b><c><d/></c></b></a>", true },
        { "text beside a leaf", "<a><b>t<c/></b></a>", false },
        { "text in an element at the limit", "<a><b><c>8</c></b></a>", true },
        { "character data in an element at the limit", "<a><b><c><![CDATA[]]></c></b></a>", true },
        { "whitespace in an element at the limit", "<a><b><c> \n\t</c></b></a>", false },
        { "text after the root", "<a><b/></a>text", false },
        { "references as writers make them", "<a v=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x9;\">x&AMP;y</a>", false },
        { "cut short inside a closing tag", "<a><b><c/></b></", true },
        { "cut short after text", "<a><b>8</", true },
        // A NUL ends the framework's text but not the check's reading (found by fuzzing).
        { "a NUL inside a closing tag", std::string ("<_><P><R>8</\0>", 14), true },
        { "a NUL in text", std::string ("<a>x\0y</a>", 10), true },
        { "a NUL in an attribute", std::string ("<a v=\"\0\"/>", 9), true },
        { "a NUL after the root", std::string ("<a/>\0<b><c><d><e/></d></c></b>", 30), true },
        // The parser ends a tag at an attribute value without quotes and reads the rest of it as
        // the parent's content, markup between quotes included (found by fuzzing).
        { "markup in quotes after a value without them", "<a><b v=\x1c\"<c><d>8</d></c>\"></b></a>", true },
        { "a value without quotes", "<a v=1/>", true },
        { "spaces around the '=' of a value", "<a v = \"1\" w=\t'2'/>", false },
    };
    for (const auto& row : rows)
    {
        const bool refused = VxStateDocument::nestsDeeperThan (row.text.data(), row.text.size(), limit);
        EXPECT_EQ (refused, row.refused) << row.what;
        if (refused)
            continue;
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (row.text.data(), (int) row.text.size())))
        {
            EXPECT_LE (depthOf (*xml), limit) << row.what;
        }
    }
}

TEST (StateDocument, HostileActivePresetFilesAreNotReadWhenRestoring)
{
    VxPluginAudioProcessor processor;
    const auto folder = userFolder();

    const auto huge = folder.getChildFile ("Huge.xml");
    {
        VxPluginAudioProcessor saver;
        ASSERT_TRUE (saver.savePresetFile (huge));
        juce::FileOutputStream out (huge);
        juce::String padding;
        padding = padding.paddedRight (' ', 1 << 16);
        for (int i = 0; i < 32; ++i)
            out << padding;
    }
    ASSERT_GE (huge.getSize(), 2 * 1024 * 1024);

    const auto deep = folder.getChildFile ("Deep.xml");
    {
        std::string nested;
        for (int i = 0; i < 100000; ++i)
            nested += "<a>";
        const juce::String text = "<?xml version=\"1.0\"?> <TOLVEN_STATE>" + juce::String (nested);
        const auto bytes = container (text);
        deep.replaceWithData (bytes.getData(), bytes.getSize());
    }

    const auto fifo = folder.getChildFile ("Fifo.xml");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);

    for (const auto& file : { huge, deep, fifo, folder, juce::File ("/dev/zero") })
    {
        processor.presetModified.store (true);
        restore (processor, container ("<?xml version=\"1.0\"?> <TOLVEN_STATE activePreset=\"" + file.getFullPathName() + "\"/>"));
        // The User folder itself and a device are no preset of the library: no preset is active.
        const bool inLibrary = file.getParentDirectory() == folder;
        EXPECT_EQ (processor.activePresetFile.get(), inLibrary ? file : juce::File());
        EXPECT_FALSE (processor.presetModified.load()) << file.getFullPathName();

        const float before = valueOf (processor, "odDrive");
        processor.loadPresetFile (file, true, true);
        EXPECT_EQ (valueOf (processor, "odDrive"), before);
        EXPECT_EQ (processor.activePresetFile.get(), file);
    }
}

TEST (StateDocument, ObsoleteParametersAndValuelessOnesSurviveARestore)
{
    VxPluginAudioProcessor processor;
    restore (processor, container ("<?xml version=\"1.0\"?> <TOLVEN_STATE extra=\"kept\"><PARAM id=\"isRoomOn\" value=\"1.0\"/>"
                                   "<PARAM id=\"odLevel\"/><PARAM id=\"odDrive\" value=\"0.25\"/></TOLVEN_STATE>"));
    EXPECT_FLOAT_EQ (valueOf (processor, "odDrive"), 0.25f);
    const auto text = textOf (stateOf (processor));
    EXPECT_TRUE (text.contains ("<TOLVEN_STATE extra=\"kept\" windowWidth=")) << text.substring (0, 200);
    EXPECT_TRUE (text.contains ("<PARAM id=\"isRoomOn\" value=\"1.0\"/><PARAM id=\"odLevel\"/><PARAM id=\"odDrive\" value=\"0.25\"/>"));
}
