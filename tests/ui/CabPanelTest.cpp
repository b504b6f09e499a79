/*
 * Tests the editor's cabinet panel: how it lists impulse responses from an IR folder into a nested
 * selector menu, steps through them with Next and Previous, imports files and folders into that
 * folder, deletes the current response or its folder, and falls back to the default response.
 * CabFixture points the processor at a scratch folder while the fixture is built, so the panel's
 * first listing already sees what fillFolder wrote. Most import tests compare uitest::homeListing,
 * given the scratch and outside folders, before and after, so a write anywhere else below the home
 * folder shows up. Symbolic links, ".." paths, names starting with "~" and names that are not
 * UTF-8 test whether every path stays inside the library.
 */
#include "HomeListing.h"
#include "PanelTestSupport.h"
#include "VxConstants.h"
#include "VxStateDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

using paneltest::ScratchFolder;
using paneltest::writeImpulseResponse;
using testsupport::latin1Plate;
using testsupport::ScopedRawName;
using uitest::EditorOnDesktop;

namespace
{
// An editor whose cabinet panel lists a folder of the test's own.
struct CabFixture
{
    // scratch is declared before fixture, so it exists when the callback runs. The callback fills
    // the folder first and only then sets irFolder, so the editor lists the finished contents.
    explicit CabFixture (std::function<void (const juce::File&)> fillFolder = {})
        : scratch ("irs"),
          fixture ([this, fillFolder] (VxPluginAudioProcessor& p) {
              if (fillFolder)
                  fillFolder (scratch.folder);
              p.irFolder = scratch.folder;
          })
    {
    }

    CabComponent& panel() { return fixture.editor->cabPanel; }
    VxPluginAudioProcessor& processor() { return *fixture.processor; }
    // The file the processor last published as current, read through getLatest.
    juce::File current() { return processor().currentIrFile.getLatest(); }
    juce::File ir (const juce::String& path) { return scratch.folder.getChildFile (path); }

    // Selects a listed response as a preset load would, without the selector.
    void makeCurrent (const juce::File& file)
    {
        // selectImpulseResponse returns the file it settled on. Asserting that it equals the
        // request stops a test from running on a fallback without noticing. selectCurrentIr then
        // makes the selector match.
        ASSERT_EQ (processor().selectImpulseResponse (file), file);
        panel().selectCurrentIr();
    }

    ScratchFolder scratch;
    EditorOnDesktop fixture;
};

// Names of the selector's items and sub-menus, in menu order, with the ids of the items.
juce::StringArray menuOutline (const juce::PopupMenu& menu)
{
    juce::StringArray outline;
    // Recurses into sub-menus, so a folder shows as "[name: items]" and the numbers show whether
    // ids carry on across sub-menus, as in "A=1 ... [alpha: q=4]".
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            outline.add ("[" + item.text + ": " + menuOutline (*item.subMenu).joinIntoString (", ") + "]");
        else
            outline.add (item.text + "=" + juce::String (item.itemID));
    }
    return outline;
}

// The entry at a path below a folder, spelled out: the framework's getChildFile would read a path that
// starts with "~" as one in the home folder.
juce::File below (const juce::File& folder, const juce::String& relative)
{
    return juce::File (folder.getFullPathName() + "/" + relative);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

void fillLibrary (const juce::File& folder)
{
    // The names are written out of order and in mixed case, so the listing test can show a
    // case-blind sort ("A" before "b"). readme.txt and the folder "empty", which holds only a text
    // file, give the menu nothing to list.
    for (auto name : { "b.wav", "A.wav", "c.wav", "Zed/y.wav", "Zed/x.wav", "alpha/q.wav", "alpha/deep/z.wav" })
        writeImpulseResponse (folder.getChildFile (name), 0.01);
    folder.getChildFile ("empty").createDirectory();
    folder.getChildFile ("empty/notes.txt").replaceWithText ("no responses here");
    folder.getChildFile ("readme.txt").replaceWithText ("not listed");
}
} // namespace

TEST (CabPanel, ListsFilesThenSubFoldersInOneOrderWithContinuingIds)
{
    CabFixture f (fillLibrary);
    ASSERT_TRUE (f.fixture.onDesktop);

    // Files come before folders, each group in the same case-blind order ("alpha" before "Zed").
    // alpha/deep/z.wav and "empty" are absent from the expected outline.
    EXPECT_EQ (menuOutline (*f.panel().irSelector.getRootMenu()).joinIntoString (" "),
               "A=1 b=2 c=3 [alpha: q=4] [Zed: x=5, y=6]");
    // irFiles counts from 0 while menu ids start at 1: irFiles[3] is alpha/q (id 4) and irFiles[5]
    // is Zed/y (id 6).
    ASSERT_EQ (f.panel().irFiles.size(), 6);
    EXPECT_EQ (f.panel().irFiles[3], f.ir ("alpha/q.wav"));
    EXPECT_EQ (f.panel().irFiles[5], f.ir ("Zed/y.wav"));
    EXPECT_EQ (f.panel().irSelector.getNumItems(), 6);
}

TEST (CabPanel, NextAndPreviousWrapAndAnEmptyListPlaysTheDefault)
{
    CabFixture f (fillLibrary);
    ASSERT_TRUE (f.fixture.onDesktop);
    auto& panel = f.panel();
    // Clicks, then pumps until the processor's current file matches. The lambda yields false if it
    // never does, which fails the EXPECT.
    const auto clickAndWait = [&] (juce::Button& b, const juce::File& expected) {
        uitest::click (b);
        return uitest::pumpUntil ([&] { return f.current() == expected; });
    };

    // Starting on the last item, y (id 6): Next wraps to A (id 1), Previous wraps back to y, and
    // stepping inside Zed moves between x and y.
    f.makeCurrent (f.ir ("Zed/y.wav"));
    EXPECT_TRUE (clickAndWait (panel.nextButton, f.ir ("A.wav")));
    EXPECT_EQ (panel.irSelector.getSelectedId(), 1);
    EXPECT_TRUE (clickAndWait (panel.previousButton, f.ir ("Zed/y.wav")));
    EXPECT_TRUE (clickAndWait (panel.previousButton, f.ir ("Zed/x.wav")));
    EXPECT_TRUE (clickAndWait (panel.nextButton, f.ir ("Zed/y.wav")));

    // A current response that is not listed leaves nothing selected; next starts at the first.
    f.makeCurrent (f.processor().defaultIrFile);
    // Id 0 means no item is selected, since the default file is not among those listed.
    EXPECT_EQ (panel.irSelector.getSelectedId(), 0);
    EXPECT_TRUE (clickAndWait (panel.nextButton, f.ir ("A.wav")));

    // Nothing listed at all: both buttons apply an empty choice, which plays the default.
    panel.irFolder = f.ir ("empty");
    panel.refreshIrMenu();
    for (auto* button : { &panel.nextButton, &panel.previousButton })
    {
        // c.wav is made current before each button, so the default is reached by that button's
        // step and not carried over from the previous one.
        f.makeCurrent (f.ir ("c.wav"));
        EXPECT_TRUE (clickAndWait (*button, f.processor().defaultIrFile));
    }
}

TEST (CabPanel, ChoosingTheCurrentItemReloadsNothingButMarksThePreset)
{
    CabFixture f (fillLibrary);
    ASSERT_TRUE (f.fixture.onDesktop);
    f.makeCurrent (f.ir ("b.wav"));
    // Both flags are cleared after makeCurrent, so the assertions see only what choosing b again
    // does.
    f.processor().irReloadPending.store (false);
    f.processor().presetModified.store (false);

    // Setting the id without notification and then calling comboBoxChanged directly runs the
    // handler exactly once and synchronously, for an id that is already current.
    f.panel().irSelector.setSelectedId (2, juce::dontSendNotification);
    f.panel().comboBoxChanged (&f.panel().irSelector);
    EXPECT_FALSE (f.processor().irReloadPending.load());
    EXPECT_TRUE (f.processor().presetModified.load());
}

// A listed file that the cabinet cannot load plays the default response, and the selector shows
// the default, not the file that was chosen.
TEST (CabPanel, AChoiceThatFallsBackShowsWhatPlays)
{
    CabFixture f ([] (const juce::File& folder) {
        for (auto name : { "A.wav", "b.wav" })
            writeImpulseResponse (folder.getChildFile (name), 0.01);
        // broken.wav ends in ".wav", so it is listed as id 3 even though its content cannot be
        // loaded.
        folder.getChildFile ("broken.wav").replaceWithText ("RIFF, but not a wave file");
    });
    ASSERT_TRUE (f.fixture.onDesktop);
    auto& panel = f.panel();
    // The default is set to a listed file (A, id 1), so the fallback is something the selector can
    // show by id and text.
    f.processor().defaultIrFile = f.ir ("A.wav");
    ASSERT_EQ (menuOutline (*panel.irSelector.getRootMenu()).joinIntoString (" "), "A=1 b=2 broken=3");

    struct Case { const char* what; std::function<void()> choose; };
    const Case cases[] = {
        { "chosen from the list", [&] { panel.irSelector.setSelectedId (3, juce::sendNotificationSync); } },
        { "stepped onto with Next", [&] { uitest::click (panel.nextButton); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        f.makeCurrent (f.ir ("b.wav"));
        // Both ways land on broken.wav: choosing id 3 directly, or pressing Next from b (id 2).
        c.choose();
        EXPECT_TRUE (uitest::pumpUntil ([&] { return f.current() == f.ir ("A.wav"); }));
        // After the processor has fallen back, the extra pumping gives the selector time to show A
        // before its id and text are read.
        uitest::pumpFor (50);
        EXPECT_EQ (panel.irSelector.getSelectedId(), 1);
        EXPECT_EQ (panel.irSelector.getText(), "A");
    }
}

TEST (CabPanel, ImportNumbersNamesAndNeverOverwrites)
{
    struct Case
    {
        const char* description;
        std::vector<const char*> present; // names ending in "/" are folders
        const char* chosen;               // a folder when it ends in "/"
        const char* created;
    };
    // A name counts as taken by any file with the same base name, whatever its extension
    // ("Cab.txt" blocks "Cab.wav"). A folder does not block a file, but a file does block a folder
    // ("Room" gives "Room_1"). With Cab.wav and Cab_1.wav both present the result is
    // "Cab_1_2.wav", not "Cab_2.wav". Only the last extension is split off, so "my.cab" is not
    // "my".
    const Case cases[] = {
        { "free name", {}, "Cab.wav", "Cab.wav" },
        { "taken once", { "Cab.wav" }, "Cab.wav", "Cab_1.wav" },
        { "numbered from the name as it stands", { "Cab.wav", "Cab_1.wav" }, "Cab.wav", "Cab_1_2.wav" },
        { "any extension counts", { "Cab.txt" }, "Cab.wav", "Cab_1.wav" },
        { "a folder does not count for a file", { "Cab/" }, "Cab.wav", "Cab.wav" },
        { "folders among folders", { "Cab/", "Cab.wav" }, "Cab/", "Cab_1" },
        { "two dots keep their inner part", { "my.wav" }, "my.cab.wav", "my.cab.wav" },
        { "a file where a folder would go", { "Room" }, "Room/", "Room_1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Each case gets a fresh library and outside folder, so names from one case cannot collide
        // with the next.
        CabFixture f;
        ASSERT_TRUE (f.fixture.onDesktop);
        ScratchFolder outside ("outside");

        for (juce::String name : c.present)
        {
            if (name.endsWith ("/"))
                f.ir (name.dropLastCharacters (1)).createDirectory();
            else
                f.ir (name).replaceWithText ("the player's own " + name);
        }
        juce::String chosenName (c.chosen);
        // A trailing "/" makes the chosen item a folder holding one.wav; without it the chosen
        // item is a single response.
        auto chosen = outside.folder.getChildFile (chosenName.trimCharactersAtEnd ("/"));
        if (chosenName.endsWith ("/"))
            ASSERT_TRUE (writeImpulseResponse (chosen.getChildFile ("one.wav"), 0.01));
        else
            ASSERT_TRUE (writeImpulseResponse (chosen, 0.01));

        // chooseImportItem stands in for the file browser, so importIRs runs with no dialog and
        // imports this item.
        f.panel().chooseImportItem = [chosen] { return chosen; };
        const auto before = uitest::homeListing ({ f.scratch.folder, outside.folder });
        f.panel().importIRs();
        // An empty notice means the import went through without a refusal or a note.
        EXPECT_EQ (f.panel().importNotice, "");
        EXPECT_EQ (uitest::homeListing ({ f.scratch.folder, outside.folder }), before);

        const auto created = f.ir (c.created);
        EXPECT_TRUE (chosenName.endsWith ("/") ? created.getChildFile ("one.wav").existsAsFile() : created.existsAsFile());
        // Every file that was already there keeps its text, so the import wrote over none of them.
        for (juce::String name : c.present)
            if (! name.endsWith ("/"))
                EXPECT_EQ (f.ir (name).loadFileAsString(), "the player's own " + name);
        // The current response does not change; the new one is listed.
        EXPECT_EQ (f.current(), f.processor().defaultIrFile);
        EXPECT_TRUE (f.panel().irFiles.size() >= 1);
    }
}

TEST (CabPanel, ImportThroughTheMenuListsTheNewResponse)
{
    CabFixture f (fillLibrary);
    ASSERT_TRUE (f.fixture.onDesktop);
    ScratchFolder outside ("outside");
    const auto chosen = outside.folder.getChildFile ("Fresh.wav");
    ASSERT_TRUE (writeImpulseResponse (chosen, 0.02));
    f.panel().chooseImportItem = [chosen] { return chosen; };
    f.makeCurrent (f.ir ("b.wav"));
    const auto before = uitest::homeListing ({ f.scratch.folder, outside.folder });

    uitest::click (f.panel().menuButton);
    // Item 0 of the panel's menu is the import entry. Fresh sorts between c and the folders as id
    // 4, moving alpha and Zed to ids 5 to 7, while b keeps id 2 and stays both current and
    // selected.
    ASSERT_TRUE (paneltest::chooseMenuItem (f.panel(), 0));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return f.ir ("Fresh.wav").existsAsFile(); }));
    EXPECT_EQ (uitest::homeListing ({ f.scratch.folder, outside.folder }), before);
    EXPECT_EQ (menuOutline (*f.panel().irSelector.getRootMenu()).joinIntoString (" "),
               "A=1 b=2 c=3 Fresh=4 [alpha: q=5] [Zed: x=6, y=7]");
    EXPECT_EQ (f.panel().irSelector.getSelectedId(), 2);
    EXPECT_EQ (f.current(), f.ir ("b.wav"));
}

TEST (CabPanel, ImportRefusesTheLibraryItselfHostileFilesAndLinksLeadingOut)
{
    CabFixture f (fillLibrary);
    ASSERT_TRUE (f.fixture.onDesktop);
    ScratchFolder outside ("outside");
    auto& panel = f.panel();
    // Counts files and folders at every depth, so any copy into the library changes the number.
    const auto countFiles = [&] { return f.scratch.folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(); };
    const int before = countFiles();
    // Sources are made in `outside` as the test goes; everything else below HOME stays as it is.
    const auto homeBefore = uitest::homeListing ({ f.scratch.folder, outside.folder });

    // The IR folder itself, its parent, or an item inside it: never copied into itself.
    EXPECT_NE (panel.importItem (f.scratch.folder), "");
    EXPECT_NE (panel.importItem (f.scratch.folder.getParentDirectory()), "");
    EXPECT_EQ (panel.importItem (f.ir ("alpha")), "");
    EXPECT_EQ (panel.importItem (f.ir ("alpha/../alpha/q.wav")), "");
    EXPECT_EQ (countFiles(), before);

    // Files that are no usable impulse response.
    const auto text = outside.folder.getChildFile ("fake.wav");
    text.replaceWithText ("RIFF but not really");
    const auto tooLong = outside.folder.getChildFile ("long.wav");
    // A response 10.5 s long, just over the 10.0 s limit the notice quotes.
    ASSERT_TRUE (writeImpulseResponse (tooLong, 10.5, 8000.0));
    {
        // A sample rate of zero in the format chunk.
        const auto lying = outside.folder.getChildFile ("lying.wav");
        ASSERT_TRUE (writeImpulseResponse (lying, 0.01));
        juce::MemoryBlock bytes;
        lying.loadFileAsData (bytes);
        const auto* data = static_cast<const char*> (bytes.getData());
        // In a WAV format chunk the sample rate comes 12 bytes after "fmt ": 4 for the chunk id, 4
        // for its size, 2 for the format tag and 2 for the channel count. Those four bytes are
        // zeroed. If the search failed, fmt equals the size, and the assertion catches it before
        // any write.
        const auto fmt = std::search (data, data + bytes.getSize(), "fmt ", "fmt " + 4) - data;
        ASSERT_LT (fmt + 16, (long) bytes.getSize());
        for (int i = 0; i < 4; ++i)
            bytes[(size_t) (fmt + 12 + i)] = 0;
        lying.replaceWithData (bytes.getData(), bytes.getSize());
    }
    // The notice says what the probe found.
    const std::pair<const char*, const char*> refusals[] = {
        { "fake.wav", "it is not a WAV file" },
        { "long.wav", "it is 10.5 s long; at most 10.0 s can be used" },
        { "lying.wav", "its sample rate is 0 Hz; 8000 to 384000 Hz can be used" },
    };
    for (const auto& [name, why] : refusals)
    {
        SCOPED_TRACE (name);
        // Each refusal reads: quoted name, fixed text, reason, full stop. Nothing is left in the
        // library under that name.
        EXPECT_EQ (panel.importItem (outside.folder.getChildFile (name)),
                   "\"" + juce::String (name) + "\" is not a usable impulse response: " + why + ".");
        EXPECT_FALSE (f.ir (name).exists());
    }

    // A folder keeps its usable files and leaves out the rest, links to outside included.
    const auto pack = outside.folder.getChildFile ("Pack");
    ASSERT_TRUE (writeImpulseResponse (pack.getChildFile ("good.wav"), 0.01));
    ASSERT_TRUE (writeImpulseResponse (pack.getChildFile ("nested/inner.wav"), 0.01));
    pack.getChildFile ("bad.wav").replaceWithText ("nothing");
    ASSERT_TRUE (writeImpulseResponse (outside.folder.getChildFile ("secret.wav"), 0.01));
    // link.wav points at a file outside the pack, and loop points at the folder that holds the
    // pack itself. Following either would copy secret.wav or walk back into Pack.
    ASSERT_EQ (::symlink (outside.folder.getChildFile ("secret.wav").getFullPathName().toRawUTF8(),
                          pack.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (outside.folder.getFullPathName().toRawUTF8(), pack.getChildFile ("loop").getFullPathName().toRawUTF8()), 0);

    // The notice is not empty because bad.wav and both links were left out, while the two real
    // responses, one of them nested, are copied with their folders.
    EXPECT_NE (panel.importItem (pack), "");
    EXPECT_TRUE (f.ir ("Pack/good.wav").existsAsFile());
    EXPECT_TRUE (f.ir ("Pack/nested/inner.wav").existsAsFile());
    EXPECT_FALSE (f.ir ("Pack/bad.wav").exists());
    EXPECT_FALSE (f.ir ("Pack/link.wav").exists());
    EXPECT_FALSE (f.ir ("Pack/loop").exists());
    EXPECT_FALSE (f.ir ("Pack/link.wav").isSymbolicLink());

    // A folder with nothing usable is not created at all; the notice names the first few reasons.
    const auto junk = outside.folder.getChildFile ("Junk");
    junk.createDirectory();
    // Five unusable files are written out of order. The notice names a, b and c in name order and
    // sums up the other two, so it gives at most three reasons.
    for (auto name : { "e.wav", "a.wav", "d.wav", "c.wav", "b.wav" })
        junk.getChildFile (name).replaceWithText ("x");
    EXPECT_EQ (panel.importItem (junk), "\"Junk\" holds no usable impulse responses. "
                                        "\"a.wav\" is not a usable impulse response: it is not a WAV file. "
                                        "\"b.wav\" is not a usable impulse response: it is not a WAV file. "
                                        "\"c.wav\" is not a usable impulse response: it is not a WAV file. "
                                        "2 more are not usable either.");
    EXPECT_FALSE (f.ir ("Junk").exists());
    EXPECT_EQ (uitest::homeListing ({ f.scratch.folder, outside.folder }), homeBefore);
}

TEST (CabPanel, FolderImportWritesNothingOutsideTheLibrary)
{
    CabFixture f;
    ASSERT_TRUE (f.fixture.onDesktop);
    ScratchFolder outside ("outside");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The player's own file where a pack's folder "~" would lead if it were read as the home folder.
    const auto victim = home.getChildFile ("Documents/victim.wav");
    ASSERT_TRUE (writeImpulseResponse (victim, 0.02));
    const auto victimBytes = bytesOf (victim);

    const auto pack = outside.folder.getChildFile ("Pack");
    for (auto name : { "~/Documents/victim.wav", "~/planted.wav", "plain.wav", "deep/~/x.wav" })
        ASSERT_TRUE (writeImpulseResponse (below (pack, name), 0.01)) << name;
    ASSERT_TRUE (below (pack, "~/planted.wav").existsAsFile());
    // The pack really holds a folder named "~", and nothing was made in the home folder while
    // setting up.
    ASSERT_FALSE (home.getChildFile ("planted.wav").exists());

    const auto before = uitest::homeListing ({ f.scratch.folder, outside.folder });
    EXPECT_EQ (f.panel().importItem (pack), "");

    // Everything lands inside the library under the names it had in the pack.
    for (auto name : { "Pack/~/Documents/victim.wav", "Pack/~/planted.wav", "Pack/plain.wav", "Pack/deep/~/x.wav" })
        EXPECT_TRUE (below (f.scratch.folder, name).existsAsFile()) << name;
    // victim.wav keeps its exact bytes, and no planted.wav appears in the home folder.
    EXPECT_EQ (bytesOf (victim), victimBytes);
    EXPECT_FALSE (home.getChildFile ("planted.wav").exists());
    EXPECT_EQ (uitest::homeListing ({ f.scratch.folder, outside.folder }), before);
}

TEST (CabPanel, NamesStartingWithATildeImportAsThemselves)
{
    CabFixture f;
    ASSERT_TRUE (f.fixture.onDesktop);
    ScratchFolder outside ("outside");
    auto& panel = f.panel();

    // A "~" name as the chosen item itself, as a chosen folder, and inside a pack at two depths,
    // so both the top-level name and names met while walking a folder are covered.
    const auto single = below (outside.folder, "~cab.wav");
    ASSERT_TRUE (writeImpulseResponse (single, 0.01));
    const auto tildeFolder = below (outside.folder, "~");
    ASSERT_TRUE (writeImpulseResponse (below (tildeFolder, "one.wav"), 0.01));
    const auto pack = outside.folder.getChildFile ("Pack");
    ASSERT_TRUE (writeImpulseResponse (below (pack, "~x.wav"), 0.01));
    ASSERT_TRUE (writeImpulseResponse (below (pack, "sub/~y.wav"), 0.01));

    const auto before = uitest::homeListing ({ f.scratch.folder, outside.folder });
    EXPECT_EQ (panel.importItem (single), "");
    EXPECT_EQ (panel.importItem (tildeFolder), "");
    EXPECT_EQ (panel.importItem (pack), "");
    EXPECT_EQ (uitest::homeListing ({ f.scratch.folder, outside.folder }), before);

    const auto importedSingle = below (f.scratch.folder, "~cab.wav");
    const auto importedInFolder = below (f.scratch.folder, "~/one.wav");
    EXPECT_TRUE (importedSingle.existsAsFile());
    EXPECT_TRUE (importedInFolder.existsAsFile());
    EXPECT_TRUE (below (f.scratch.folder, "Pack/~x.wav").existsAsFile());
    EXPECT_TRUE (below (f.scratch.folder, "Pack/sub/~y.wav").existsAsFile());
    // Both imports appear in the panel's list right away, under their literal "~" names.
    EXPECT_TRUE (panel.irFiles.contains (importedSingle));
    EXPECT_TRUE (panel.irFiles.contains (importedInFolder));

    // Importing the same file again numbers it beside the first.
    EXPECT_EQ (panel.importItem (single), "");
    EXPECT_TRUE (below (f.scratch.folder, "~cab_1.wav").existsAsFile());

    // A preset names such a response by its path in the library, and loading it plays that file.
    auto& processor = f.processor();
    // Each preset stores only cab_IRid, a path relative to the library starting with "~". Loading
    // it must play the file inside the library, leave presetModified false, and select that file's
    // id, its index plus 1.
    for (const auto& [reference, expected] : { std::pair<juce::String, juce::File> { "~cab.wav", importedSingle },
                                               std::pair<juce::String, juce::File> { "~/one.wav", importedInFolder } })
    {
        SCOPED_TRACE (reference);
        const auto preset = outside.folder.getChildFile ("tilde.xml");
        juce::XmlElement root ("TOLVEN_STATE");
        root.setAttribute ("cab_IRid", reference);
        const auto bytes = VxStateDocument::encode (root);
        ASSERT_TRUE (preset.replaceWithData (bytes.getData(), bytes.getSize()));
        processor.loadPresetFile (preset, true, true);
        EXPECT_EQ (processor.currentIrFile.getLatest(), expected);
        EXPECT_FALSE (processor.presetModified.load());
        EXPECT_EQ (panel.irSelector.getSelectedId(), panel.irFiles.indexOf (expected) + 1);
    }
}

TEST (CabPanel, FilesTooDeepInAnImportedFolderAreCounted)
{
    CabFixture f;
    ASSERT_TRUE (f.fixture.onDesktop);
    ScratchFolder outside ("outside");
    const auto pack = outside.folder.getChildFile ("Pack");
    ASSERT_TRUE (writeImpulseResponse (pack.getChildFile ("top.wav"), 0.01));
    // Folder levels below the chosen folder: 16 are taken, 17 and 18 are too deep.
    juce::String path;
    for (int level = 1; level <= 18; ++level)
    {
        path += "l" + juce::String (level) + "/";
        if (level >= 16)
            ASSERT_TRUE (writeImpulseResponse (pack.getChildFile (path + "at" + juce::String (level) + ".wav"), 0.01));
    }

    const auto before = uitest::homeListing ({ f.scratch.folder, outside.folder });
    const auto notice = f.panel().importItem (pack);
    EXPECT_EQ (uitest::homeListing ({ f.scratch.folder, outside.folder }), before);
    EXPECT_TRUE (f.ir ("Pack/top.wav").existsAsFile());
    EXPECT_EQ (f.scratch.folder.findChildFiles (juce::File::findFiles, true, "at*.wav").size(), 1);
    EXPECT_TRUE (notice.contains ("2 of the files")) << notice;
    EXPECT_TRUE (notice.contains ("deeper than 16 folder levels")) << notice;

    // Nothing but too-deep files: nothing is created, and the note still counts them.
    const auto abyss = outside.folder.getChildFile ("Abyss");
    // Seventeen "d/" levels put x.wav one level past the limit, so Abyss holds nothing that can be
    // copied and is not created.
    ASSERT_TRUE (writeImpulseResponse (abyss.getChildFile (juce::String::repeatedString ("d/", 17) + "x.wav"), 0.01));
    const auto abyssNotice = f.panel().importItem (abyss);
    EXPECT_FALSE (f.ir ("Abyss").exists());
    EXPECT_TRUE (abyssNotice.contains ("deeper than 16 folder levels")) << abyssNotice;
}

TEST (CabPanel, RefusedImportShowsItsNoteInAWindow)
{
    CabFixture f;
    ASSERT_TRUE (f.fixture.onDesktop);
    auto& panel = f.panel();
    // Choosing the library itself makes importIRs refuse. The refusal is shown in a window, and
    // its text mentions the IR folder.
    panel.chooseImportItem = [&f] { return f.scratch.folder; };
    panel.importIRs();
    ASSERT_NE (panel.importNoticeWindow, nullptr);
    EXPECT_TRUE (panel.importNoticeWindow->isShowing());
    EXPECT_TRUE (panel.importNotice.contains ("IR folder"));
    // Closing the note leaves the panel as it was.
    panel.importNoticeWindow->exitModalState (0);
    panel.importNoticeWindow.reset();
}

TEST (CabPanel, DeleteStaysInsideTheLibrary)
{
    CabFixture f (fillLibrary);
    ASSERT_TRUE (f.fixture.onDesktop);
    auto& panel = f.panel();
    ScratchFolder outside ("outside");
    auto& processor = f.processor();

    // Nothing happens to the default response, nor to the IR folder itself.
    const auto defaultIr = processor.defaultIrFile;
    f.makeCurrent (defaultIr);
    panel.deleteCurrentIr (false);
    EXPECT_TRUE (defaultIr.existsAsFile());
    f.makeCurrent (f.ir ("A.wav"));
    panel.deleteCurrentIr (true);
    EXPECT_TRUE (f.ir ("A.wav").existsAsFile());
    EXPECT_EQ (f.current(), f.ir ("A.wav"));

    // A file, then a folder: gone, the default plays, the list follows, the preset is marked.
    processor.presetModified.store (false);
    panel.deleteCurrentIr (false);
    EXPECT_FALSE (f.ir ("A.wav").exists());
    EXPECT_EQ (f.current(), defaultIr);
    EXPECT_TRUE (processor.presetModified.load());
    // After a delete the list is read again and the ids close up: b moves from 2 to 1.
    EXPECT_EQ (menuOutline (*panel.irSelector.getRootMenu()).joinIntoString (" "), "b=1 c=2 [alpha: q=3] [Zed: x=4, y=5]");

    f.makeCurrent (f.ir ("Zed/x.wav"));
    // A folder delete on Zed/x removes all of Zed, y included, and the default plays.
    panel.deleteCurrentIr (true);
    EXPECT_FALSE (f.ir ("Zed").exists());
    EXPECT_EQ (f.current(), defaultIr);

    // A linked folder that leads out of the library is not followed.
    ASSERT_TRUE (writeImpulseResponse (outside.folder.getChildFile ("kept.wav"), 0.01));
    // "linked" is a link inside the library to the outside folder. Neither a folder delete nor a
    // file delete through it may reach kept.wav.
    ASSERT_EQ (::symlink (outside.folder.getFullPathName().toRawUTF8(), f.ir ("linked").getFullPathName().toRawUTF8()), 0);
    f.makeCurrent (f.ir ("linked/kept.wav"));
    panel.deleteCurrentIr (true);
    EXPECT_TRUE (outside.folder.getChildFile ("kept.wav").existsAsFile());
    panel.deleteCurrentIr (false);
    EXPECT_TRUE (outside.folder.getChildFile ("kept.wav").existsAsFile());

    // A path that climbs out with "..".
    f.makeCurrent (juce::File (f.ir ("alpha").getFullPathName() + "/../../" + outside.folder.getFileName() + "/kept.wav"));
    panel.deleteCurrentIr (false);
    panel.deleteCurrentIr (true);
    EXPECT_TRUE (outside.folder.getChildFile ("kept.wav").existsAsFile());
}

// Responses copied from an old system may carry names whose bytes are not UTF-8. They are left out
// of the menu (no broken entry), from the editor's first listing on.
TEST (CabPanel, ResponsesWhoseNamesAreNotUtf8AreLeftOut)
{
    // raw is declared before f, so it is destroyed after the fixture and the renamed entries last
    // for the whole test.
    std::vector<std::unique_ptr<ScopedRawName>> raw;
    CabFixture f ([&raw] (const juce::File& folder) {
        fillLibrary (folder);
        for (auto path : { "top.wav", "Zed/inner.wav", "Latin/one.wav" })
            writeImpulseResponse (folder.getChildFile (path), 0.01);
        raw.push_back (std::make_unique<ScopedRawName> (folder.getChildFile ("top.wav"), latin1Plate + ".wav"));
        raw.push_back (std::make_unique<ScopedRawName> (folder.getChildFile ("Zed/inner.wav"), latin1Plate + ".wav"));
        raw.push_back (std::make_unique<ScopedRawName> (folder.getChildFile ("Latin"), "Caf\xe9"));
    });
    ASSERT_TRUE (f.fixture.onDesktop);
    for (const auto& r : raw)
        ASSERT_TRUE (r->made) << r->path;
    auto& panel = f.panel();

    const auto outline = "A=1 b=2 c=3 [alpha: q=4] [Zed: x=5, y=6]";
    // top.wav, Zed/inner.wav and the renamed folder are missing both from the first listing and
    // after a refresh, which leaves fillLibrary's six items.
    EXPECT_EQ (menuOutline (*panel.irSelector.getRootMenu()).joinIntoString (" "), outline);
    panel.refreshIrMenu();
    EXPECT_EQ (menuOutline (*panel.irSelector.getRootMenu()).joinIntoString (" "), outline);
    EXPECT_EQ (panel.irFiles.size(), 6);
}

// "Delete Folder" removes the folder whole, entries whose names are not UTF-8 included.
TEST (CabPanel, DeleteFolderRemovesEntriesWhoseNamesAreNotUtf8)
{
    CabFixture f (fillLibrary);
    ASSERT_TRUE (f.fixture.onDesktop);
    ASSERT_TRUE (f.ir ("Zed/notes.txt").replaceWithText ("from an old system"));
    const ScopedRawName notes (f.ir ("Zed/notes.txt"), latin1Plate + ".txt");
    ASSERT_TRUE (notes.made);

    f.makeCurrent (f.ir ("Zed/x.wav"));
    f.panel().deleteCurrentIr (true);
    std::error_code error;
    // symlink_status looks at the entry itself, so a leftover folder or a leftover link would both
    // count as still there.
    EXPECT_FALSE (std::filesystem::exists (std::filesystem::symlink_status (f.ir ("Zed").getFullPathName().toStdString(), error)));
    EXPECT_EQ (f.current(), f.processor().defaultIrFile);
    EXPECT_EQ (menuOutline (*f.panel().irSelector.getRootMenu()).joinIntoString (" "), "A=1 b=2 c=3 [alpha: q=4]");
}

TEST (CabPanel, FolderImportLeavesOutNamesThatAreNotUtf8AndSaysSo)
{
    struct Case
    {
        const char* what;
        bool usable, unusable; // good.wav, bad.wav
        bool latinFile;        // one response with a Latin-1 name
        bool latinFolder;      // a Latin-1 folder holding two responses
        const char* notice;
    };
    // In the second case bad.wav counts 1, latin.wav 1 and the renamed folder's two files 2 more:
    // 4 left out, 3 of them for their names. In the third nothing is usable, so the notice takes
    // the "holds no usable" form.
    const Case cases[] = {
        { "one file", true, false, true, false,
          "1 of the files in \"Pack\" was left out: 1 file with a name that is not UTF-8." },
        { "a folder counts what it holds", true, true, true, true,
          "4 of the files in \"Pack\" were left out: 1 not a usable impulse response or a link leading elsewhere; "
          "3 files with names that are not UTF-8. \"bad.wav\" is not a usable impulse response: it is not a WAV file." },
        { "nothing else", false, false, true, false,
          "\"Pack\" holds no usable impulse responses (1 file with a name that is not UTF-8 left out)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CabFixture f;
        ASSERT_TRUE (f.fixture.onDesktop);
        ScratchFolder outside ("outside");
        const auto pack = outside.folder.getChildFile ("Pack");
        ASSERT_TRUE (pack.createDirectory().wasOk());
        if (c.usable)
            ASSERT_TRUE (writeImpulseResponse (pack.getChildFile ("good.wav"), 0.01));
        if (c.unusable)
            ASSERT_TRUE (pack.getChildFile ("bad.wav").replaceWithText ("nothing"));
        std::vector<std::unique_ptr<ScopedRawName>> raw;
        if (c.latinFile)
        {
            ASSERT_TRUE (writeImpulseResponse (pack.getChildFile ("latin.wav"), 0.01));
            raw.push_back (std::make_unique<ScopedRawName> (pack.getChildFile ("latin.wav"), latin1Plate + ".wav"));
        }
        if (c.latinFolder)
        {
            for (auto name : { "Latin/a.wav", "Latin/b.wav" })
                ASSERT_TRUE (writeImpulseResponse (pack.getChildFile (name), 0.01));
            raw.push_back (std::make_unique<ScopedRawName> (pack.getChildFile ("Latin"), "Caf\xe9"));
        }
        for (const auto& r : raw)
            ASSERT_TRUE (r->made) << r->path;

        EXPECT_EQ (f.panel().importItem (pack), juce::String (c.notice));

        // Only the usable response with a plain name is copied.
        std::vector<std::string> copied;
        std::error_code error;
        // Collects every entry name below the copied Pack. When Pack was not created the iterator
        // stops on the error and the list stays empty.
        for (std::filesystem::recursive_directory_iterator it (f.ir ("Pack").getFullPathName().toStdString(), error), end;
             ! error && it != end; it.increment (error))
            copied.push_back (it->path().filename().string());
        EXPECT_EQ (copied, c.usable ? std::vector<std::string> { "good.wav" } : std::vector<std::string> {});
    }
}

TEST (CabPanel, DeleteFolderThroughALinkRemovesTheLinkOnly)
{
    CabFixture f;
    ASSERT_TRUE (f.fixture.onDesktop);
    auto& panel = f.panel();
    const auto real = f.ir ("Real");
    ASSERT_TRUE (writeImpulseResponse (real.getChildFile ("r.wav"), 0.01));
    ASSERT_TRUE (writeImpulseResponse (real.getChildFile ("s.wav"), 0.01));
    const auto link = f.ir ("Link");
    // The link's target "Real" is relative, so it resolves against the library folder that holds
    // the link.
    ASSERT_EQ (::symlink ("Real", link.getFullPathName().toRawUTF8()), 0);
    panel.refreshIrMenu();

    f.makeCurrent (link.getChildFile ("r.wav"));
    ASSERT_EQ (panel.irSelector.getSelectedId(), panel.irFiles.indexOf (link.getChildFile ("r.wav")) + 1);
    // A folder delete on r.wav reached through Link removes only the link. Real keeps both files,
    // and the list then holds r.wav only under Real.
    panel.deleteCurrentIr (true);

    // The link is gone; the folder it pointed to keeps everything.
    EXPECT_FALSE (link.exists());
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_TRUE (real.getChildFile ("r.wav").existsAsFile());
    EXPECT_TRUE (real.getChildFile ("s.wav").existsAsFile());
    EXPECT_EQ (f.current(), f.processor().defaultIrFile);
    EXPECT_FALSE (panel.irFiles.contains (link.getChildFile ("r.wav")));
    EXPECT_TRUE (panel.irFiles.contains (real.getChildFile ("r.wav")));

    // A folder reached through a linked folder is not deleted either.
    ASSERT_TRUE (writeImpulseResponse (real.getChildFile ("inner/t.wav"), 0.01));
    // The link is made again, and a folder delete on inner reached through it must leave
    // Real/inner/t.wav in place.
    ASSERT_EQ (::symlink ("Real", link.getFullPathName().toRawUTF8()), 0);
    f.makeCurrent (link.getChildFile ("inner/t.wav"));
    panel.deleteCurrentIr (true);
    EXPECT_TRUE (real.getChildFile ("inner/t.wav").existsAsFile());
}

TEST (CabPanel, PresetWithAMissingResponseSelectsTheDefaultOnce)
{
    // The real library: its default response is listed.
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& processor = *fixture.processor;
    auto& panel = fixture.editor->cabPanel;
    // The preset is saved while Gone.wav is current, and then the file is deleted, so loading the
    // preset has to fall back.
    const auto gone = processor.irFolder.getChildFile ("Gone.wav");
    ASSERT_TRUE (writeImpulseResponse (gone, 0.01));
    panel.refreshIrMenu();
    ASSERT_EQ (processor.selectImpulseResponse (gone), gone);
    const auto preset = processor.presetFolder.getChildFile ("User/missing-ir.xml");
    ASSERT_TRUE (processor.savePresetFile (preset));
    gone.deleteFile();

    // Another built-in response is made current and shown, and the reload flag is cleared, so only
    // the preset load's effects are measured.
    const auto other = processor.irFolder.getChildFile (juce::String (builtInIrFiles[2]));
    processor.selectImpulseResponse (other);
    panel.refreshIrMenu();
    panel.selectCurrentIr();
    uitest::pumpFor (50);
    processor.irReloadPending.store (false);

    processor.loadPresetFile (preset, true, true);
    EXPECT_EQ (processor.currentIrFile.getLatest(), processor.defaultIrFile);
    // exchange both reads and clears the flag, so the check after 200 ms of pumping sees only a
    // second reload started by the selector.
    EXPECT_TRUE (processor.irReloadPending.exchange (false));
    EXPECT_EQ (panel.irSelector.getSelectedId(), panel.findCurrentIrIndex());
    // The selector shows the default without its extension; the test expects the default to be
    // builtInIrFiles[0].
    EXPECT_EQ (panel.irSelector.getText(), juce::String (builtInIrFiles[0]).upToLastOccurrenceOf (".", false, false));
    // The selector followed without reporting a choice: nothing loads a second time.
    uitest::pumpFor (200);
    EXPECT_FALSE (processor.irReloadPending.load());
    preset.deleteFile();
}

TEST (CabPanel, ImportOpensTheFrameworksOwnBrowserInsideTheEditor)
{
    CabFixture f;
    ASSERT_TRUE (f.fixture.onDesktop);
    uitest::click (f.panel().menuButton);
    ASSERT_TRUE (paneltest::chooseMenuItem (f.panel(), 0));

    juce::FileChooserDialogBox* box = nullptr;
    // Looks among the editor's direct children for the framework's FileChooserDialogBox, so the
    // browser must appear inside the editor rather than as a separate window.
    EXPECT_TRUE (uitest::pumpUntil ([&] {
        for (auto* child : f.fixture.editor->getChildren())
            if ((box = dynamic_cast<juce::FileChooserDialogBox*> (child)) != nullptr)
                return box->isShowing();
        return false;
    }));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Import IRs ...");
    // Releasing fileChooser must take the dialog box off the editor again.
    f.panel().fileChooser.reset();
    EXPECT_TRUE (uitest::pumpUntil ([&] {
        for (auto* child : f.fixture.editor->getChildren())
            if (dynamic_cast<juce::FileChooserDialogBox*> (child) != nullptr)
                return false;
        return true;
    }));
}

TEST (CabPanel, LayoutAndColours)
{
    CabFixture f (fillLibrary);
    ASSERT_TRUE (f.fixture.onDesktop);
    auto& panel = f.panel();
    using B = juce::Rectangle<int>;
    // Previous (0 to 52) and Next (158 to 210) flank the 77-pixel glyph area from 66 to 143,
    // leaving gaps of 14 and 15 pixels.
    ASSERT_EQ (panel.getLocalBounds(), B (0, 0, 210, 154));
    EXPECT_EQ (panel.menuButton.getBounds(), B (0, 0, 38, 38));
    EXPECT_EQ (panel.powerButton.getBounds(), B (172, 0, 38, 38));
    EXPECT_EQ (panel.irSelector.getBounds(), B (5, 120, 199, 30));
    EXPECT_EQ (panel.glyphArea, B (66, 42, 77, 77));
    EXPECT_EQ (panel.previousButton.getBounds(), B (0, 42, 52, 77));
    EXPECT_EQ (panel.nextButton.getBounds(), B (158, 42, 52, 77));

    for (const bool on : { false, true })
    {
        f.fixture.setParameter ("isCabOn", on ? 1.0f : 0.0f);
        // The title colour is pumped for because it has to follow the parameter, which is set here
        // rather than through a click.
        EXPECT_TRUE (uitest::pumpUntil ([&] {
            return panel.titleLabel.findColour (juce::Label::textColourId) == (on ? Palette::light : Palette::grey);
        }));
        EXPECT_EQ (panel.nextButton.findColour (juce::TextButton::textColourOnId), on ? juce::Colour (0xffdfdfdf) : juce::Colour (0xff151515));
        // The cabinet glyph: some pixel of its area takes the accent colour while the cabinet is on.
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        bool found = false;
        for (int y = panel.glyphArea.getY(); y < panel.glyphArea.getBottom() && ! found; ++y)
            for (int x = panel.glyphArea.getX(); x < panel.glyphArea.getRight() && ! found; ++x)
                found = image.getPixelAt (x, y) == (on ? Palette::green : Palette::dark);
        EXPECT_TRUE (found) << on;
    }
}
