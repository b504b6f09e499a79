#include "HomeListing.h"
#include "UiTestSupport.h"
#include "VxConstants.h"
#include "VxStateDocument.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using uitest::EditorOnDesktop;

namespace
{
// Each test starts like a first start: no user presets and no active preset. Factory presets a
// test deleted are back, because the processor installs missing library files.
struct TopBarFixture
{
    // fillUser puts the test's own files into the empty User folder before the editor is built.
    explicit TopBarFixture (std::function<void (VxPluginAudioProcessor&)> fillUser = {})
        : fixture ([fillUser] (VxPluginAudioProcessor& p) {
              p.presetFolder.getChildFile ("User").deleteRecursively();
              p.presetFolder.getChildFile ("User").createDirectory();
              if (fillUser)
                  fillUser (p);
          })
    {
    }

    VxPluginAudioProcessor& processor() { return *fixture.processor; }
    TopBarComponent& bar() { return fixture.editor->topBar; }
    juce::ComboBox& selector() { return bar().presetSelector; }
    juce::File userFolder() { return processor().presetFolder.getChildFile ("User"); }
    juce::File factoryFolder() { return processor().presetFolder.getChildFile ("Factory"); }

    // Writes a user preset of the current sound behind the program's back and lists it.
    juce::File addUserPreset (const juce::String& name)
    {
        const auto file = userFolder().getChildFile (name + ".xml");
        const auto bytes = processor().createPresetData (versionText);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        bar().refreshPresetList();
        return file;
    }

    void waitForTracking() { ASSERT_TRUE (uitest::pumpUntil ([&] { return processor().trackModifications.load(); })); }

    // A player's change once the load's grace time is over.
    void changeSound()
    {
        waitForTracking();
        fixture.setParameter ("gain_1", processor().apvts.getRawParameterValue ("gain_1")->load() > 5.0f ? 2.0f : 8.0f);
        uitest::pumpFor (20);
    }

    // Chooses an item as the selector's menu does when the player picks it.
    void pick (int itemId)
    {
        selector().setSelectedId (itemId, juce::sendNotificationSync);
        uitest::pumpFor (20);
    }

    bool selects (int itemId)
    {
        return uitest::pumpUntil ([&] { return selector().getSelectedId() == itemId; }, 1000);
    }

    int numFactory() { return bar().factoryFiles.size(); }

    EditorOnDesktop fixture;
};

juce::StringArray allFilesBelow (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        paths.add (f.getFullPathName());
    paths.sort (false);
    return paths;
}

int userFolderEntries (const juce::File& folder) { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }

// Puts a name into the field as a paste does, and lets the field report its change.
void typeName (SaveAsComponent& overlay, const juce::String& name)
{
    overlay.nameField.setText (name, true);
    uitest::pumpFor (20);
}

// A file outside the library, as the player's files to import are.
juce::File writeOutside (const juce::File& folder, const juce::String& path, const void* data, size_t size)
{
    auto f = folder.getChildFile (path);
    f.getParentDirectory().createDirectory();
    f.replaceWithData (data, size);
    return f;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// A full disk for files this process writes: anything beyond a few bytes fails.
struct ScopedFileSizeLimit
{
    ScopedFileSizeLimit()
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = 16;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST (TopBar, FirstStartPlaysAndShowsTheDefaultPreset)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    EXPECT_EQ (t.processor().activePresetFile.get(), t.processor().defaultPresetFile);
    EXPECT_EQ (t.selector().getSelectedId(), 1);
    EXPECT_EQ (t.selector().getText(), "Default");
    // The default preset's sound, not a dry signal: amplifier and cabinet are on.
    EXPECT_EQ (t.processor().isAmpOnValue->load(), 1.0f);
    EXPECT_EQ (t.processor().isCabOnValue->load(), 1.0f);

    // Default, the eight factory presets in name order, no user presets.
    ASSERT_EQ (t.numFactory(), 8);
    EXPECT_EQ (t.selector().getNumItems(), 9);
    EXPECT_EQ (t.selector().getItemText (t.selector().indexOfItemId (2)), "Dynamic_Overdrive");
    EXPECT_EQ (t.selector().getItemText (t.selector().indexOfItemId (9)), "Rhytm_and_Lead");
}

TEST (TopBar, PreviousAndNextWrapAndCountFromTheMarkedPreset)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& bar = t.bar();
    const int lastFactory = t.numFactory() + 1;

    // Without user presets Previous on Default wraps to the last factory preset, and back.
    uitest::click (bar.previousButton);
    ASSERT_TRUE (t.selects (lastFactory));
    EXPECT_EQ (t.processor().activePresetFile.get(), bar.factoryFiles.getLast());
    uitest::click (bar.nextButton);
    ASSERT_TRUE (t.selects (1));
    EXPECT_EQ (t.processor().activePresetFile.get(), t.processor().defaultPresetFile);

    // With a user preset the last item is the user preset.
    t.addUserPreset ("Mine");
    t.selector().setSelectedId (1, juce::dontSendNotification);
    uitest::click (bar.previousButton);
    ASSERT_TRUE (t.selects (lastFactory + 1));
    EXPECT_EQ (t.processor().activePresetFile.get().getFileName(), "Mine.xml");

    // A change marks the name and leaves no item selected; the steps count from the marked one.
    t.pick (3);
    t.changeSound();
    EXPECT_EQ (t.selector().getSelectedId(), 0);
    EXPECT_EQ (t.selector().getText(), "*" + bar.factoryFiles[1].getFileNameWithoutExtension());
    // Delete does nothing while the mark shows.
    uitest::click (bar.deleteButton);
    EXPECT_FALSE (bar.confirmOverlay.isVisible());
    uitest::click (bar.nextButton);
    ASSERT_TRUE (t.selects (4));
    t.changeSound();
    uitest::click (bar.previousButton);
    ASSERT_TRUE (t.selects (3));
}

TEST (TopBar, PickingTheMarkedPresetReloadsItAndTheUnmarkedOneDoesNothing)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& p = t.processor();
    t.pick (4);
    t.waitForTracking();
    const float stored = p.apvts.getRawParameterValue ("gain_1")->load();

    // Unmarked: the same item again is no change, nothing is loaded.
    t.pick (4);
    EXPECT_TRUE (p.trackModifications.load());

    t.changeSound();
    ASSERT_NE (p.apvts.getRawParameterValue ("gain_1")->load(), stored);
    ASSERT_TRUE (t.selector().getText().startsWith ("*"));
    // Looked at before the message loop runs again: the load's grace time ends on a timer, which a
    // busy machine may reach within any pause.
    t.selector().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FALSE (p.trackModifications.load()); // a load is under way
    uitest::pumpFor (20);
    EXPECT_EQ (p.apvts.getRawParameterValue ("gain_1")->load(), stored);
    EXPECT_EQ (t.selector().getSelectedId(), 4);
    EXPECT_FALSE (p.presetModified.load());
}

TEST (TopBar, SaveClearsTheMarkAndAFailedSaveKeepsMarkAndFile)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& bar = t.bar();
    const auto mine = t.addUserPreset ("Mine");
    t.pick (t.numFactory() + 2);
    t.changeSound();
    ASSERT_EQ (t.selector().getText(), "*Mine");
    const auto before = bytesOf (mine);

    {
        ScopedFileSizeLimit full;
        uitest::click (bar.saveButton);
    }
    EXPECT_EQ (t.selector().getText(), "*Mine");
    EXPECT_TRUE (t.processor().presetModified.load());
    EXPECT_EQ (bytesOf (mine), before);
    EXPECT_EQ (userFolderEntries (t.userFolder()), 1);
    EXPECT_TRUE (bar.confirmOverlay.isVisible());
    EXPECT_FALSE (bar.confirmOverlay.acceptButton.isVisible());
    EXPECT_EQ (bar.confirmOverlay.message, "COULD NOT SAVE \"MINE\"");
    uitest::click (bar.confirmOverlay.backButton);
    EXPECT_FALSE (bar.confirmOverlay.isVisible());

    uitest::click (bar.saveButton);
    EXPECT_EQ (t.selector().getText(), "Mine");
    EXPECT_EQ (t.selector().getSelectedId(), t.numFactory() + 2);
    EXPECT_NE (bytesOf (mine), before);
}

TEST (TopBar, SaveAsRefusesNamesThatLeaveTheUserFolder)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& bar = t.bar();
    auto& overlay = bar.saveAsOverlay;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto everythingBefore = allFilesBelow (home);
    const auto activeBefore = t.processor().activePresetFile.get();

    const juce::String hostile[] = { "../Factory/x", "/abs", "~/x", "a/b", "a\\b", ".", "..", ".hidden",
                                     juce::String ("tab\there"), juce::String ("new\nline"),
                                     juce::String::charToString (0x7f) + "x", juce::String::repeatedString ("n", 101) };
    for (const auto& name : hostile)
    {
        SCOPED_TRACE (name.quoted().toStdString());
        uitest::click (bar.saveAsButton);
        ASSERT_TRUE (overlay.isVisible());
        typeName (overlay, name);
        uitest::click (overlay.acceptButton);
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_TRUE (overlay.problem.isNotEmpty());
        uitest::click (overlay.backButton);
        EXPECT_FALSE (overlay.isVisible());
    }
    EXPECT_FALSE (juce::File ("/abs.xml").exists());
    EXPECT_EQ (allFilesBelow (home), everythingBefore);
    EXPECT_EQ (t.processor().activePresetFile.get(), activeBefore);

    // An empty field does nothing and keeps the overlay open.
    uitest::click (bar.saveAsButton);
    uitest::click (overlay.acceptButton);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.problem.isEmpty());

    // A plain name of exactly 100 characters, spaces and non-ASCII letters is saved and selected.
    for (const auto& name : { juce::String::repeatedString ("n", 100), juce::String::fromUTF8 ("Kl\xc3\xa4ng 2") })
    {
        overlay.open();
        typeName (overlay, name);
        uitest::click (overlay.acceptButton);
        EXPECT_FALSE (overlay.isVisible());
        const auto file = t.userFolder().getChildFile (name + ".xml");
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (t.processor().activePresetFile.get(), file);
        EXPECT_EQ (t.selector().getText(), name);
        EXPECT_GT (t.selector().getSelectedId(), t.numFactory() + 1);
    }
}

TEST (TopBar, FailedSaveAsKeepsThePreviousPresetAndTheOverlay)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& overlay = t.bar().saveAsOverlay;
    const auto activeBefore = t.processor().activePresetFile.get();

    uitest::click (t.bar().saveAsButton);
    typeName (overlay, "Lost");
    {
        ScopedFileSizeLimit full;
        uitest::click (overlay.acceptButton);
    }
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.problem, "Could not save \"Lost\"");
    EXPECT_EQ (t.processor().activePresetFile.get(), activeBefore);
    EXPECT_EQ (userFolderEntries (t.userFolder()), 0);
    EXPECT_EQ (t.selector().getSelectedId(), 1);
}

TEST (TopBar, DeleteRemovesTheFactoryPresetUntilTheNextStart)
{
    juce::File deleted;
    {
        TopBarFixture t;
        ASSERT_TRUE (t.fixture.onDesktop);
        auto& bar = t.bar();
        t.pick (2);
        deleted = bar.factoryFiles[0];
        uitest::click (bar.deleteButton);
        ASSERT_TRUE (bar.confirmOverlay.isVisible());
        EXPECT_EQ (bar.confirmOverlay.message, "DELETE PRESET \"DYNAMIC_OVERDRIVE\" ?");

        // Back keeps everything.
        uitest::click (bar.confirmOverlay.backButton);
        EXPECT_FALSE (bar.confirmOverlay.isVisible());
        EXPECT_TRUE (deleted.existsAsFile());

        uitest::click (bar.deleteButton);
        uitest::click (bar.confirmOverlay.acceptButton);
        EXPECT_FALSE (bar.confirmOverlay.isVisible());
        EXPECT_FALSE (deleted.exists());
        EXPECT_EQ (t.processor().activePresetFile.get(), juce::File());
        EXPECT_EQ (t.processor().currentSlot, -1);
        EXPECT_EQ (t.selector().getSelectedId(), 0);
        EXPECT_EQ (t.selector().getNumItems(), 8);
        EXPECT_EQ (bar.lastPresetItemId, 1);
        // Nothing to save into now.
        uitest::click (bar.saveButton);
        EXPECT_FALSE (deleted.exists());
        EXPECT_EQ (userFolderEntries (t.userFolder()), 0);
    }
    TopBarFixture restarted;
    EXPECT_TRUE (deleted.existsAsFile());
    EXPECT_EQ (restarted.selector().getNumItems(), 9);
}

TEST (TopBar, FailedDeleteKeepsSelectionAndList)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& bar = t.bar();
    const auto mine = t.addUserPreset ("Mine");
    const int id = t.numFactory() + 2;
    t.pick (id);
    uitest::click (bar.deleteButton);
    ASSERT_TRUE (bar.confirmOverlay.isVisible());

    // Something that cannot be removed takes the preset's place before the player confirms.
    mine.deleteFile();
    mine.getChildFile ("inside").create();
    uitest::click (bar.confirmOverlay.acceptButton);

    EXPECT_TRUE (mine.isDirectory());
    EXPECT_EQ (t.selector().getSelectedId(), id);
    EXPECT_EQ (t.selector().getNumItems(), id);
    EXPECT_EQ (t.processor().activePresetFile.get(), mine);
    EXPECT_TRUE (bar.confirmOverlay.isVisible());
    EXPECT_EQ (bar.confirmOverlay.message, "COULD NOT DELETE \"MINE\"");
    mine.deleteRecursively();
}

TEST (TopBar, ImportNumbersCopiesAndNeverOverwrites)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& bar = t.bar();
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tolven-import");
    outside.deleteRecursively();
    const auto preset = t.processor().createPresetData (versionText);
    const auto write = [&] (const juce::String& path, const void* data, size_t size) { return writeOutside (outside, path, data, size); };
    const auto writePreset = [&] (const juce::String& path) { return write (path, preset.getData(), preset.getSize()); };

    const auto userA = t.addUserPreset ("A");
    t.addUserPreset ("A_1");
    const auto userABytes = bytesOf (userA);

    // One file: A is taken, so is A_1: the copy is A_1_2, and it is loaded.
    const auto refusedOne = bar.importPresetFiles ({ writePreset ("A.xml") });
    EXPECT_TRUE (refusedOne.isEmpty());
    const auto a12 = t.userFolder().getChildFile ("A_1_2.xml");
    EXPECT_TRUE (a12.existsAsFile());
    EXPECT_EQ (t.processor().activePresetFile.get(), a12);
    EXPECT_EQ (t.selector().getText(), "A_1_2");
    EXPECT_EQ (bytesOf (userA), userABytes);

    // Several files: all are copied, two of one name get two names, none is loaded, and the bad
    // ones are refused without a copy.
    juce::MemoryBlock big (VxStateDocument::maxFileBytes + 1, true);
    juce::XmlElement otherRoot ("SOMETHING_ELSE");
    const auto otherBytes = VxStateDocument::encode (otherRoot);
    const auto batch = juce::Array<juce::File> {
        writePreset ("one/B.xml"), writePreset ("two/B.xml"), writePreset ("A.xml"),
        write ("big.xml", big.getData(), big.getSize()), write ("text.xml", "<TOLVEN_STATE/>", 15),
        write ("other.xml", otherBytes.getData(), otherBytes.getSize()), outside.getChildFile ("missing.xml")
    };
    const auto refused = bar.importPresetFiles (batch);
    EXPECT_EQ (refused, juce::StringArray ({ "big.xml", "text.xml", "other.xml" }));
    for (const auto* name : { "B.xml", "B_1.xml", "A_1_2_3.xml" })
        EXPECT_TRUE (t.userFolder().getChildFile (name).existsAsFile()) << name;
    EXPECT_EQ (userFolderEntries (t.userFolder()), 6);
    EXPECT_EQ (t.processor().activePresetFile.get(), a12);
    EXPECT_EQ (t.selector().getNumItems(), t.numFactory() + 1 + 6);
    EXPECT_TRUE (bar.confirmOverlay.isVisible());
    EXPECT_EQ (bar.confirmOverlay.message, "COULD NOT IMPORT 3 FILES");
    uitest::click (bar.confirmOverlay.backButton);

    // A file already in the library is loaded where it is.
    const auto jazz = t.factoryFolder().getChildFile ("Jazz_Clean.xml");
    EXPECT_TRUE (bar.importPresetFiles ({ jazz }).isEmpty());
    EXPECT_EQ (t.processor().activePresetFile.get(), jazz);
    EXPECT_EQ (userFolderEntries (t.userFolder()), 6);
    EXPECT_EQ (t.selector().getText(), "Jazz_Clean");
    outside.deleteRecursively();
}

// Rebuilding the list after an import must not hide that the sound differs from its preset.
TEST (TopBar, ImportsKeepTheModifiedMark)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& bar = t.bar();
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tolven-import-mark");
    outside.deleteRecursively();
    const auto preset = t.processor().createPresetData (versionText);
    const auto writePreset = [&] (const juce::String& name) { return writeOutside (outside, name, preset.getData(), preset.getSize()); };
    const auto refusedFile = writeOutside (outside, "refused.xml", "not a preset", 12);

    struct Case { const char* what; std::function<juce::Array<juce::File>()> files; bool writesFail; };
    const Case cases[] = {
        { "two files", [&] { return juce::Array<juce::File> { writePreset ("One.xml"), writePreset ("Two.xml") }; }, false },
        { "a refused file", [&] { return juce::Array<juce::File> { refusedFile }; }, false },
        { "copies that cannot be written", [&] { return juce::Array<juce::File> { writePreset ("Three.xml"), writePreset ("Four.xml") }; }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        t.changeSound();
        ASSERT_TRUE (t.processor().presetModified.load());
        ASSERT_EQ (t.selector().getText(), "*Default");
        const auto files = c.files();
        {
            std::optional<ScopedFileSizeLimit> fullDisk;
            if (c.writesFail)
                fullDisk.emplace();
            bar.importPresetFiles (files);
        }
        uitest::pumpFor (20);
        EXPECT_TRUE (t.processor().presetModified.load());
        EXPECT_EQ (t.selector().getText(), "*Default");
        if (bar.confirmOverlay.isVisible())
            uitest::click (bar.confirmOverlay.backButton);

        // The steps still count from the marked preset.
        EXPECT_EQ (t.selector().getSelectedId(), 0);
    }
    outside.deleteRecursively();
}

// The list is in the framework's case-ignoring order, which folds to upper case: "_" sorts after
// the letters. Next and Previous walk that order.
TEST (TopBar, UserPresetsInTheFrameworksCaseIgnoringOrder)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& bar = t.bar();
    t.addUserPreset ("Rock_1");
    t.addUserPreset ("rockA");
    t.addUserPreset ("RockB");
    const int first = t.numFactory() + 2;
    EXPECT_EQ (t.selector().getItemText (t.selector().indexOfItemId (first)), "rockA");
    EXPECT_EQ (t.selector().getItemText (t.selector().indexOfItemId (first + 1)), "RockB");
    EXPECT_EQ (t.selector().getItemText (t.selector().indexOfItemId (first + 2)), "Rock_1");

    t.pick (first + 1);
    ASSERT_EQ (t.processor().activePresetFile.get().getFileName(), "RockB.xml");
    uitest::click (bar.nextButton);
    ASSERT_TRUE (t.selects (first + 2));
    EXPECT_EQ (t.processor().activePresetFile.get().getFileName(), "Rock_1.xml");
    uitest::click (bar.previousButton);
    ASSERT_TRUE (t.selects (first + 1));
    uitest::click (bar.previousButton);
    ASSERT_TRUE (t.selects (first));
    EXPECT_EQ (t.processor().activePresetFile.get().getFileName(), "rockA.xml");
}

// A preset file whose name is not UTF-8 is left out of the list, from the editor's first listing on;
// Next and Previous step over it.
TEST (TopBar, PresetsWhoseNamesAreNotUtf8AreLeftOut)
{
    std::unique_ptr<testsupport::ScopedRawName> latin;
    TopBarFixture t ([&latin] (VxPluginAudioProcessor& p) {
        const auto bytes = p.createPresetData (versionText);
        const auto user = p.presetFolder.getChildFile ("User");
        for (auto name : { "Mine.xml", "Plate.xml", "Zed.xml" })
            user.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
        latin = std::make_unique<testsupport::ScopedRawName> (user.getChildFile ("Plate.xml"), testsupport::latin1Plate + ".xml");
    });
    ASSERT_TRUE (t.fixture.onDesktop);
    ASSERT_TRUE (latin != nullptr && latin->made);
    auto& bar = t.bar();

    const int mine = t.numFactory() + 2;
    const auto userItems = [&] {
        juce::StringArray texts;
        for (int id = mine; id < 1 + t.selector().getNumItems(); ++id)
            texts.add (t.selector().getItemText (t.selector().indexOfItemId (id)));
        return texts.joinIntoString ("|");
    };
    EXPECT_EQ (userItems(), "Mine|Zed");
    bar.refreshPresetList();
    EXPECT_EQ (userItems(), "Mine|Zed");

    t.pick (mine);
    ASSERT_EQ (t.processor().activePresetFile.get().getFileName(), "Mine.xml");
    uitest::click (bar.nextButton);
    ASSERT_TRUE (t.selects (mine + 1));
    EXPECT_EQ (t.processor().activePresetFile.get().getFileName(), "Zed.xml");
    uitest::click (bar.nextButton);
    ASSERT_TRUE (t.selects (1));
    uitest::click (bar.previousButton);
    ASSERT_TRUE (t.selects (mine + 1));
    uitest::click (bar.previousButton);
    ASSERT_TRUE (t.selects (mine));
}

TEST (TopBar, OpeningTheWindowAgainKeepsTheSoundAfterADelete)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& p = t.processor();
    const auto mine = t.addUserPreset ("Mine");
    t.pick (t.numFactory() + 2);
    ASSERT_EQ (p.activePresetFile.get(), mine);
    uitest::click (t.bar().deleteButton);
    uitest::click (t.bar().confirmOverlay.acceptButton);
    ASSERT_FALSE (mine.exists());
    ASSERT_EQ (p.activePresetFile.get(), juce::File());
    t.waitForTracking();
    t.fixture.setParameter ("gain_1", 0.77f);

    // The plug-in's window is closed and opened again: the sound stays, nothing is chosen.
    t.fixture.editor.reset();
    t.fixture.editor.reset (dynamic_cast<VxPluginAudioProcessorEditor*> (p.createEditorIfNeeded()));
    ASSERT_NE (t.fixture.editor, nullptr);
    ASSERT_TRUE (uitest::putOnDesktop (*t.fixture.editor));
    uitest::pumpFor (50);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("gain_1")->load(), 0.77f);
    EXPECT_EQ (p.activePresetFile.get(), juce::File());
    EXPECT_EQ (t.selector().getSelectedId(), 0);
    EXPECT_EQ (t.selector().getText(), "");
}

TEST (TopBar, RestoredStateWithoutItsPresetKeepsItsSound)
{
    // A session saved with a preset that has been deleted since, and one saved after a Delete (no
    // preset at all): restoring either and then opening the window keeps every parameter.
    const auto userFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TOLVEN/Presets/User");
    juce::MemoryBlock withDeletedPreset, withoutPreset;
    {
        VxPluginAudioProcessor p;
        const auto gone = userFolder.getChildFile ("Gone.xml");
        ASSERT_TRUE (p.savePresetFile (gone));
        p.loadPresetFile (gone, true, true);
        testsupport::setParameter (p.apvts, "gain_1", 0.66f);
        p.getStateInformation (withDeletedPreset);
        ASSERT_TRUE (gone.deleteFile());
        p.loadPresetFile (juce::File(), false, true);
        p.getStateInformation (withoutPreset);
    }

    for (const auto* state : { &withDeletedPreset, &withoutPreset })
    {
        SCOPED_TRACE (state == &withoutPreset ? "no preset" : "deleted preset");
        EditorOnDesktop t ([state] (VxPluginAudioProcessor& p) { p.setStateInformation (state->getData(), (int) state->getSize()); });
        ASSERT_TRUE (t.onDesktop);
        uitest::pumpFor (50);
        EXPECT_FLOAT_EQ (t.processor->apvts.getRawParameterValue ("gain_1")->load(), 0.66f);
        EXPECT_NE (t.processor->activePresetFile.get(), t.processor->defaultPresetFile);
        EXPECT_EQ (t.editor->topBar.presetSelector.getSelectedId(), 0);
    }

    // A processor that was only made, with no state and no preset: its window starts on Default.
    EditorOnDesktop fresh;
    ASSERT_TRUE (fresh.onDesktop);
    EXPECT_EQ (fresh.processor->activePresetFile.get(), fresh.processor->defaultPresetFile);
    EXPECT_EQ (fresh.editor->topBar.presetSelector.getSelectedId(), 1);
}

// A plug-in inserted and saved with its session before its window ever opened: the session reopened,
// a host's copy of the instance and a copy of that copy all start on Default, as a new insert does.
TEST (TopBar, SessionSavedBeforeTheWindowEverOpenedStartsOnDefault)
{
    juce::MemoryBlock neverOpened, copyOfACopy;
    {
        VxPluginAudioProcessor p;
        p.getStateInformation (neverOpened);
    }
    {
        VxPluginAudioProcessor copy;
        copy.setStateInformation (neverOpened.getData(), (int) neverOpened.getSize());
        copy.getStateInformation (copyOfACopy);
    }

    for (const auto* state : { &neverOpened, &copyOfACopy })
    {
        SCOPED_TRACE (state == &neverOpened ? "reopened" : "copy of a copy");
        EditorOnDesktop t ([state] (VxPluginAudioProcessor& p) { p.setStateInformation (state->getData(), (int) state->getSize()); });
        ASSERT_TRUE (t.onDesktop);
        auto& p = *t.processor;
        EXPECT_EQ (p.activePresetFile.get().getFullPathName(), p.defaultPresetFile.getFullPathName());
        EXPECT_EQ (t.editor->topBar.presetSelector.getSelectedId(), 1);
        EXPECT_EQ (t.editor->topBar.presetSelector.getText(), "Default");
        EXPECT_EQ (p.isAmpOnValue->load(), 1.0f);
        EXPECT_EQ (p.isCabOnValue->load(), 1.0f);
    }
}

namespace
{
// The state of a started instance (its window opened once) that names `path` as its active preset,
// as a session shared by someone else may.
juce::MemoryBlock stateNamingActivePreset (const juce::String& path)
{
    VxPluginAudioProcessor p;
    p.loadPresetFile (p.defaultPresetFile, true, true);
    juce::MemoryBlock bytes;
    p.getStateInformation (bytes);
    auto xml = VxStateDocument::decode (bytes.getData(), bytes.getSize());
    xml->setAttribute ("activePreset", path);
    return VxStateDocument::encode (*xml);
}

// The library folder of the current HOME.
juce::File libraryFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TOLVEN"); }
} // namespace

// Save writes over the active preset: a restored session never points it at a file of the player's
// outside the library. The sound stays, no preset is active, and Save leaves every file alone.
TEST (TopBar, SaveAfterRestoringASessionNeverWritesOutsideTheLibrary)
{
    testsupport::ScopedTemporaryHome home;
    const auto userFolder = libraryFolder().getChildFile ("Presets/User");
    {
        VxPluginAudioProcessor installs;
    }
    const auto escape = userFolder.getChildFile ("escape");
    ASSERT_EQ (::symlink (home.getHome().getFullPathName().toRawUTF8(), escape.getFullPathName().toRawUTF8()), 0);

    struct Case { const char* what; juce::File victim; juce::String path; };
    const auto inHome = home.getHome().getChildFile (".bashrc");
    const auto inDocuments = home.getHome().getChildFile ("Documents/notes.txt");
    const auto throughLink = home.getHome().getChildFile ("plans.txt");
    const Case cases[] = {
        { "a file in HOME", inHome, inHome.getFullPathName() },
        { "../ out of User", inDocuments, userFolder.getFullPathName() + "/../../../notes.txt" },
        { "a folder link inside User", throughLink, escape.getFullPathName() + "/plans.txt" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::String own ("the player's own file");
        ASSERT_TRUE (c.victim.replaceWithText (own));
        const auto state = stateNamingActivePreset (c.path);

        EditorOnDesktop t ([&state] (VxPluginAudioProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); });
        ASSERT_TRUE (t.onDesktop);
        auto& p = *t.processor;
        auto& bar = t.editor->topBar;
        EXPECT_EQ (p.activePresetFile.get().getFullPathName(), "");
        EXPECT_EQ (bar.presetSelector.getSelectedId(), 0);

        ASSERT_TRUE (uitest::pumpUntil ([&] { return p.trackModifications.load(); }));
        t.setParameter ("gain_1", 0.35f);
        uitest::click (bar.saveButton);
        EXPECT_EQ (c.victim.loadFileAsString(), own);
        EXPECT_EQ (p.activePresetFile.get().getFullPathName(), "");
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("gain_1")->load(), 0.35f);
    }
}

// States this program writes keep their preset, also when the library folder is a link to another
// disk, and also when the state names the preset by the folder the link leads to.
TEST (TopBar, RestoredUserPresetStaysActiveAlsoInALinkedLibrary)
{
    struct Case { const char* what; bool linked; bool namedThroughTarget; };
    const Case cases[] = {
        { "library in Documents", false, false },
        { "library a link to another disk", true, false },
        { "state naming the link's target", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testsupport::ScopedTemporaryHome home;
        const auto disk = home.getHome().getChildFile ("disk/TOLVEN");
        if (c.linked)
        {
            ASSERT_TRUE (disk.createDirectory());
            ASSERT_EQ (::symlink (disk.getFullPathName().toRawUTF8(), libraryFolder().getFullPathName().toRawUTF8()), 0);
        }

        const auto mine = libraryFolder().getChildFile ("Presets/User/Mine.xml");
        juce::MemoryBlock unmodified, modified;
        {
            VxPluginAudioProcessor p;
            ASSERT_TRUE (p.savePresetFile (mine));
            p.loadPresetFile (mine, true, true);
            p.getStateInformation (unmodified);
            ASSERT_TRUE (uitest::pumpUntil ([&] { return p.trackModifications.load(); }));
            testsupport::setParameter (p.apvts, "gain_1", 0.65f);
            ASSERT_TRUE (p.presetModified.load());
            p.getStateInformation (modified);
        }
        if (c.linked)
            ASSERT_TRUE (disk.getChildFile ("Presets/User/Mine.xml").existsAsFile());
        const auto named = [&] (const juce::MemoryBlock& state) {
            if (! c.namedThroughTarget)
                return state;
            auto xml = VxStateDocument::decode (state.getData(), state.getSize());
            xml->setAttribute ("activePreset", disk.getChildFile ("Presets/User/Mine.xml").getFullPathName());
            return VxStateDocument::encode (*xml);
        };

        for (const auto* state : { &unmodified, &modified })
        {
            const auto bytes = named (*state);
            EditorOnDesktop t ([&bytes] (VxPluginAudioProcessor& p) { p.setStateInformation (bytes.getData(), (int) bytes.getSize()); });
            ASSERT_TRUE (t.onDesktop);
            auto& bar = t.editor->topBar;
            EXPECT_EQ (t.processor->activePresetFile.get().getFullPathName(), mine.getFullPathName());
            EXPECT_EQ (bar.presetSelector.getText(), state == &modified ? "*Mine" : "Mine");

            // Save writes the player's preset where it is, and the mark goes.
            if (state == &modified)
            {
                const auto before = bytesOf (mine);
                uitest::click (bar.saveButton);
                EXPECT_NE (bytesOf (mine), before);
                EXPECT_EQ (bar.presetSelector.getText(), "Mine");
                EXPECT_EQ (libraryFolder().isSymbolicLink(), c.linked);
            }
        }
    }
}

// Without its library (a file where the TOLVEN folder belongs, so nothing could be installed) or
// with a default preset that cannot be read, the first start loads nothing: the selector shows no
// preset rather than "Default" over the bare parameters.
TEST (TopBar, FirstStartWithoutALoadableDefaultShowsNoPreset)
{
    struct Case
    {
        const char* what;
        std::function<void()> beforeProcessor;
        std::function<void (VxPluginAudioProcessor&)> beforeEditor;
    };
    const Case cases[] = {
        { "the library folder a file", [] { ASSERT_TRUE (libraryFolder().replaceWithText ("not a folder")); }, {} },
        { "Default.xml no preset", {}, [] (VxPluginAudioProcessor& p) { ASSERT_TRUE (p.defaultPresetFile.replaceWithText ("not a preset")); } },
        { "Default.xml missing", {}, [] (VxPluginAudioProcessor& p) { ASSERT_TRUE (p.defaultPresetFile.deleteFile()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testsupport::ScopedTemporaryHome home;
        if (c.beforeProcessor)
            c.beforeProcessor();
        EditorOnDesktop t (c.beforeEditor);
        ASSERT_TRUE (t.onDesktop);
        auto& p = *t.processor;
        auto& selector = t.editor->topBar.presetSelector;
        EXPECT_EQ (p.activePresetFile.get().getFullPathName(), "");
        EXPECT_EQ (selector.getSelectedId(), 0);
        EXPECT_EQ (selector.getText(), "");
        EXPECT_EQ (selector.getTextWhenNothingSelected(), "Select a preset...");
        EXPECT_EQ (p.isAmpOnValue->load(), 0.0f);
        EXPECT_FALSE (p.presetModified.load());
    }
}

TEST (TopBar, DeleteAfterASlotLoadKeepsTheSlotsPresetActive)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& p = t.processor();
    auto& bar = t.bar();
    const auto mine = t.addUserPreset ("Mine");
    t.pick (t.numFactory() + 2);
    uitest::click (bar.deleteButton);
    ASSERT_TRUE (bar.confirmOverlay.isVisible());
    EXPECT_EQ (bar.confirmOverlay.message, "DELETE PRESET \"MINE\" ?");

    // While the question is open, a MIDI or OSC action loads slot 1 of the first scene (Funky_Clean).
    t.waitForTracking();
    p.dispatchStageModeAction (2);
    const auto funky = t.factoryFolder().getChildFile ("Funky_Clean.xml");
    ASSERT_EQ (p.activePresetFile.get(), funky);
    ASSERT_EQ (p.currentSlot, 0);

    uitest::click (bar.confirmOverlay.acceptButton);
    EXPECT_FALSE (mine.exists());
    EXPECT_TRUE (funky.existsAsFile());
    EXPECT_EQ (p.activePresetFile.get(), funky);
    EXPECT_EQ (p.currentSlot, 0);
    EXPECT_EQ (t.selector().getText(), "Funky_Clean");
    EXPECT_EQ (t.selector().getSelectedId(), bar.findCurrentPresetItemId());
    EXPECT_EQ (t.selector().getNumItems(), t.numFactory() + 1);
}

TEST (TopBar, SaveAsMeasuresTheNameInBytes)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& overlay = t.bar().saveAsOverlay;
    const auto threeBytes = juce::String::charToString (0x20ac); // the euro sign
    const auto named = [&] (int bytes) {
        return juce::String::repeatedString (threeBytes, bytes / 3) + juce::String::repeatedString ("a", bytes % 3);
    };

    // With ".xml" and the temporary name's extra length these no longer fit in a file name.
    for (const int bytes : { 238, 241, 251, 255 })
    {
        const auto name = named (bytes);
        SCOPED_TRACE (bytes);
        ASSERT_EQ ((int) name.getNumBytesAsUTF8(), bytes);
        ASSERT_LE (name.length(), 100);
        overlay.open();
        typeName (overlay, name);
        uitest::click (overlay.acceptButton);
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_EQ (overlay.problem, "The name is too long");
        uitest::click (overlay.backButton);
    }
    EXPECT_EQ (userFolderEntries (t.userFolder()), 0);

    // The longest that fits is saved and selected.
    const auto longest = named (237);
    overlay.open();
    typeName (overlay, longest);
    uitest::click (overlay.acceptButton);
    EXPECT_FALSE (overlay.isVisible());
    const auto file = t.userFolder().getChildFile (longest + ".xml");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (t.processor().activePresetFile.get(), file);
    EXPECT_EQ (t.selector().getText(), longest);
}

TEST (TopBar, NamesStartingWithATildeAreOrdinaryPresetNames)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& bar = t.bar();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tolven-tilde-import");
    outside.deleteRecursively();
    ASSERT_TRUE (outside.createDirectory());
    const auto source = juce::File (outside.getFullPathName() + "/~Import.xml");
    const auto preset = t.processor().createPresetData (versionText);
    ASSERT_TRUE (source.replaceWithData (preset.getData(), preset.getSize()));
    const auto library = t.processor().presetFolder;
    const auto before = uitest::homeListing ({ library });

    // Saved as typed, in the User folder.
    bar.saveAsOverlay.open();
    typeName (bar.saveAsOverlay, "~Mine");
    uitest::click (bar.saveAsOverlay.acceptButton);
    EXPECT_FALSE (bar.saveAsOverlay.isVisible());
    const auto saved = juce::File (t.userFolder().getFullPathName() + "/~Mine.xml");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_EQ (t.processor().activePresetFile.get(), saved);
    EXPECT_EQ (t.selector().getText(), "~Mine");

    // Imported under its own name and loaded.
    EXPECT_TRUE (bar.importPresetFiles ({ source }).isEmpty());
    const auto imported = juce::File (t.userFolder().getFullPathName() + "/~Import.xml");
    EXPECT_TRUE (imported.existsAsFile());
    EXPECT_EQ (t.processor().activePresetFile.get(), imported);
    EXPECT_EQ (t.selector().getText(), "~Import");

    EXPECT_EQ (uitest::homeListing ({ library }), before);
    EXPECT_FALSE (home.getChildFile ("Mine.xml").exists());
    outside.deleteRecursively();
}

TEST (TopBar, StageModeSlotMovesTheSelectionWithoutReloading)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& p = t.processor();
    t.waitForTracking();
    // Slot 1 of the first built-in scene holds Funky_Clean.
    p.dispatchStageModeAction (2);
    const auto funky = t.factoryFolder().getChildFile ("Funky_Clean.xml");
    EXPECT_EQ (p.activePresetFile.get(), funky);
    EXPECT_EQ (t.selector().getText(), "Funky_Clean");
    EXPECT_EQ (t.selector().getSelectedId(), t.bar().findCurrentPresetItemId());
    t.waitForTracking();
    uitest::pumpFor (100);
    // A load through the selector would have cleared the slot and restarted the grace time.
    EXPECT_EQ (p.currentSlot, 0);
    EXPECT_TRUE (p.trackModifications.load());
}

TEST (TopBar, UserGuideOpensAsAFileAddressWithoutAShell)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& bar = t.bar();
    juce::StringArray launched;
    bar.launchProcess = [&] (const juce::StringArray& command) {
        launched = command;
        return true;
    };

    uitest::click (bar.userGuideButton);
    const auto guide = bar.userGuideFile();
    ASSERT_EQ (launched.size(), 2);
    EXPECT_EQ (launched[0], "xdg-open");
    EXPECT_EQ (launched[1], juce::URL (guide).toString (false));
    EXPECT_TRUE (launched[1].startsWith ("file:///"));
    EXPECT_TRUE (guide.isAChildOf (t.processor().dataFolder));
    EXPECT_TRUE (guide.loadFileAsString().contains ("<h2>Presets (top bar)</h2>"));
    EXPECT_FALSE (bar.confirmOverlay.isVisible());

    // A changed copy is put back; an opener that cannot start is reported.
    guide.replaceWithText ("stale");
    bar.launchProcess = [] (const juce::StringArray&) { return false; };
    uitest::click (bar.userGuideButton);
    EXPECT_TRUE (guide.loadFileAsString().contains ("<h1>TOLVEN user guide</h1>"));
    EXPECT_TRUE (bar.confirmOverlay.isVisible());
    EXPECT_EQ (bar.confirmOverlay.message, "COULD NOT OPEN THE USER GUIDE");
}

TEST (TopBar, IconButtonsRunTheEditorsHooksAndFollowDynamicControl)
{
    TopBarFixture t;
    ASSERT_TRUE (t.fixture.onDesktop);
    auto& editor = *t.fixture.editor;
    uitest::click (editor.topBar.stageModeButton);
    EXPECT_TRUE (editor.stageMode.isVisible());
    editor.stageMode.setVisible (false);
    uitest::click (editor.topBar.dynControlButton);
    EXPECT_TRUE (editor.dynControl.isVisible());
    editor.dynControl.setVisible (false);
    // Outside the application there is no audio-settings button; Export is never shown.
    EXPECT_FALSE (editor.topBar.audioSettingsButton.isVisible());
    EXPECT_FALSE (editor.topBar.exportButton.isVisible());

    // 910 x 700: the selector in the middle, the buttons beside it, the icon column at the right.
    const auto& bar = editor.topBar;
    EXPECT_EQ (bar.presetSelector.getBounds(), juce::Rectangle<int> (382, 29, 145, 26));
    EXPECT_EQ (bar.previousButton.getBounds(), juce::Rectangle<int> (351, 29, 26, 26));
    EXPECT_EQ (bar.nextButton.getBounds(), juce::Rectangle<int> (532, 29, 26, 26));
    EXPECT_EQ (bar.userGuideButton.getBounds(), juce::Rectangle<int> (910 - 2 * 37, 11, 26, 26));
}
