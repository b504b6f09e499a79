/*
 * Drives the stage-mode overlay of an editor shown on the desktop through clicks, key presses,
 * MIDI blocks and a real OSC message. It then checks the processor's stage-mode state, the labels
 * on screen and the StageMode.json written beside the preset library in the user's documents
 * folder. Each test builds its own EditorOnDesktop and opens the overlay through the top bar's
 * callback. Helpers read a scene either from the processor's in-memory document or by re-parsing
 * the file on disk, so a test can tell a change in memory from one that was written. The tests
 * share that folder, so any test that adds or corrupts a file there removes it again.
 */
#include "UiTestSupport.h"
#include "VxConstants.h"
#include "VxStageModeDocument.h"

#include <gtest/gtest.h>

using uitest::EditorOnDesktop;

namespace
{
juce::File presetFolder()
{
    // The preset library has Factory and User subfolders. The stage-mode map file lives beside
    // them.
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TOLVEN").getChildFile ("Presets");
}

juce::File stageFile() { return presetFolder().getChildFile ("StageMode.json"); }

// Opens the overlay the way the top bar's button does.
StageModeComponent& openOverlay (EditorOnDesktop& fixture)
{
    // Calls the same callback the top bar's button uses, then pumps messages briefly so the
    // overlay can show and lay itself out before it is probed.
    fixture.editor->topBar.onShowStageMode();
    uitest::pumpFor (20);
    return fixture.editor->stageMode;
}

juce::var sceneOf (VxPluginAudioProcessor& processor, int scene)
{
    // Scenes are counted from 0 here but stored under keys counted from 1: scene 0 reads
    // "scene_1".
    return VxStageModeDocument::member (VxStageModeDocument::member (processor.stageModeData, "scenes"),
                                        "scene_" + juce::String (scene + 1));
}

juce::String storedSceneText (const juce::String& key, int scene = 0)
{
    // Parses the file again on each call, so it reports what was last written to disk, not what is
    // in memory.
    const auto document = juce::JSON::parse (stageFile().loadFileAsString());
    return VxStageModeDocument::member (VxStageModeDocument::member (VxStageModeDocument::member (document, "scenes"),
                                                                     "scene_" + juce::String (scene + 1)),
                                        key).toString();
}

// The items of one sub-menu of a selector, as (text, id) pairs.
std::vector<std::pair<juce::String, int>> subMenuItems (juce::ComboBox& box, const juce::String& title)
{
    std::vector<std::pair<juce::String, int>> items;
    // Walks the top-level items only. For each item with this title that has a sub-menu, it
    // appends that sub-menu's items, so an empty result means no such sub-menu.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (it.getItem().text == title && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                items.emplace_back (sub.getItem().text, sub.getItem().itemID);
    return items;
}

// Types text into a label the way a player does: a click opens its editor, keys go to the editor.
void typeInto (juce::Label& label, const juce::String& text)
{
    uitest::click (label);
    auto* editor = label.getCurrentTextEditor();
    // An ASSERT in a void helper returns from the helper only; the calling test goes on.
    ASSERT_NE (editor, nullptr);
    auto* peer = label.getPeer();
    // Selecting everything first makes the typed text replace the label's old text.
    editor->selectAll();
    for (auto character : text)
        peer->handleKeyPress (juce::KeyPress ((int) character, {}, character));
    // Return commits the editor, and the label then reports its new text.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    uitest::pumpFor (10);
}

void sendMidi (VxPluginAudioProcessor& processor, const juce::MidiMessage& message)
{
    // A short silent stereo block that carries the message at sample 0, processed on the test's
    // thread.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (message, 0);
    processor.processBlock (buffer, midi);
}

// Clicks a cell of the command table through the window.
void clickCell (StageModeSettingsComponent& table, int row, int column)
{
    auto& list = table.commandTable;
    // Asks for the cell's rectangle relative to the table, then converts its centre into the
    // window's coordinates so the click goes through the peer like a real mouse click.
    const auto cell = list.getCellPosition (column, row, true);
    const auto inTable = cell.getCentre();
    auto* peer = list.getPeer();
    uitest::clickInPeer (*peer, peer->getComponent().getLocalPoint (&list, inTable).toFloat());
}
} // namespace

TEST (StageModeOverlay, ListsFactoryThenUserPresetsAndShowsTheScene)
{
    const auto added = presetFolder().getChildFile ("User").getChildFile ("my Lead.xml");
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& processor = *fixture.processor;
    // Added while the program runs: the next opening lists it.
    ASSERT_TRUE (presetFolder().getChildFile ("Factory").getChildFile ("Jazz_Clean.xml").copyFileTo (added));
    auto& overlay = openOverlay (fixture);
    ASSERT_TRUE (overlay.isShowing());

    auto& selector = overlay.slotSelectors[0];
    const auto factory = subMenuItems (selector, "Factory");
    const auto user = subMenuItems (selector, "User");
    ASSERT_FALSE (factory.empty());
    ASSERT_FALSE (user.empty());
    // Id 1 is Default, so factory presets take ids 2, 3, … in list order.
    for (size_t i = 0; i < factory.size(); ++i)
        EXPECT_EQ (factory[i].second, (int) i + 2);
    EXPECT_EQ (selector.getItemText (selector.indexOfItemId (1)), "Default");
    const auto mine = std::find_if (user.begin(), user.end(), [] (auto& item) { return item.first == "my Lead"; });
    ASSERT_NE (mine, user.end());
    // User ids continue straight after the last factory id.
    EXPECT_EQ (user.front().second, (int) factory.size() + 2);
    EXPECT_GT (mine->second, factory.back().second);

    // The built-in map's first scene: names and the presets of its slots.
    EXPECT_EQ (overlay.sceneNameLabel.getText(), "SCENE 1");
    EXPECT_EQ (overlay.slotNameLabels[0].getText(), "SLOT 1");
    EXPECT_EQ (overlay.slotSelectors[0].getText(), "Funky_Clean");
    EXPECT_EQ (overlay.slotSelectors[5].getText(), "Modern_Metal");

    // A name in the map that matches no file leaves nothing selected.
    sceneOf (processor, 0).getDynamicObject()->setProperty ("slot_2_preset", "No Such Preset");
    overlay.stageModeStateChanged();
    EXPECT_EQ (overlay.slotSelectors[1].getSelectedId(), 0);
    // Removed so later tests see the library unchanged.
    added.deleteFile();
}

TEST (StageModeOverlay, RefillingTheListsWritesNothingAndLoadsNothing)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& processor = *fixture.processor;
    auto& overlay = openOverlay (fixture);
    processor.loadSceneSlot (2);
    const auto active = processor.activePresetFile.get();
    const auto document = VxStageModeDocument::toText (processor.stageModeData);

    // Any write would bring the file back.
    ASSERT_TRUE (stageFile().deleteFile());
    for (int i = 0; i < 3; ++i)
    {
        overlay.showStageMode();
        uitest::pumpFor (50);
    }
    // Moving forward and back returns to the same scene, so neither the document nor the loaded
    // preset should differ afterwards.
    processor.nextScene();
    processor.previousScene();
    uitest::pumpFor (50);

    EXPECT_FALSE (stageFile().exists());
    EXPECT_EQ (VxStageModeDocument::toText (processor.stageModeData), document);
    EXPECT_EQ (processor.activePresetFile.get(), active);
}

TEST (StageModeOverlay, NamesAreStoredInUpperCase)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& processor = *fixture.processor;
    auto& overlay = openOverlay (fixture);

    typeInto (overlay.slotNameLabels[2], "crunch");
    EXPECT_EQ (overlay.slotNameLabels[2].getText(), "CRUNCH");
    // The upper-case name must reach both the in-memory document and the file on disk.
    EXPECT_EQ (VxStageModeDocument::member (sceneOf (processor, 0), "slot_3_name").toString(), "CRUNCH");
    EXPECT_EQ (storedSceneText ("slot_3_name"), "CRUNCH");

    // A scene the map has no entry for gets one.
    VxStageModeDocument::member (processor.stageModeData, "scenes").getDynamicObject()->removeProperty ("scene_2");
    uitest::click (overlay.nextButton);
    EXPECT_EQ (processor.currentScene, 1);
    // A scene without an entry shows an empty name, and typing a name then creates the entry on
    // disk.
    EXPECT_EQ (overlay.sceneNameLabel.getText(), "");
    typeInto (overlay.sceneNameLabel, "Encore");
    EXPECT_EQ (overlay.sceneNameLabel.getText(), "ENCORE");
    EXPECT_EQ (storedSceneText ("name", 1), "ENCORE");

    uitest::click (overlay.previousButton);
    EXPECT_EQ (processor.currentScene, 0);
    EXPECT_EQ (overlay.slotNameLabels[2].getText(), "CRUNCH");
}

TEST (StageModeOverlay, UnreadableUserMapIsKeptAsideBeforeTheFirstEdit)
{
    const auto garbage = juce::String ("{ not a map");
    ASSERT_TRUE (stageFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (stageFile().replaceWithText (garbage));
    const auto aside = stageFile().getSiblingFile ("StageMode.json.invalid");
    // Clears any leftover from an earlier run so the check below can only pass on this run's
    // write.
    aside.deleteFile();
    {
        EditorOnDesktop fixture;
        ASSERT_TRUE (fixture.onDesktop);
        auto& overlay = openOverlay (fixture);
        // Opening the overlay alone must leave the unreadable file untouched.
        EXPECT_EQ (stageFile().loadFileAsString(), garbage);
        typeInto (overlay.slotNameLabels[0], "intro");
        // The first edit moves the unreadable text to the sibling file before writing a fresh map.
        EXPECT_EQ (aside.loadFileAsString(), garbage);
        EXPECT_EQ (storedSceneText ("slot_1_name"), "INTRO");
    }
    // The fixture's scope has ended here, so cleanup runs after the editor is gone.
    aside.deleteFile();
    stageFile().deleteFile();
}

TEST (StageModeOverlay, SlotSelectorStoresThePresetAndTheSwitchLoadsIt)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& processor = *fixture.processor;
    auto& overlay = openOverlay (fixture);
    const auto before = processor.activePresetFile.get();

    // The player picks a factory preset for slot 4: it is stored, nothing is loaded yet.
    auto& selector = overlay.slotSelectors[3];
    const auto factory = subMenuItems (selector, "Factory");
    const auto heavy = std::find_if (factory.begin(), factory.end(), [] (auto& item) { return item.first == "Heavy_Crunch"; });
    ASSERT_NE (heavy, factory.end());
    // The synchronous notification makes the selector's handler store the choice before the next
    // line reads the file.
    selector.setSelectedId (heavy->second, juce::sendNotificationSync);
    EXPECT_EQ (storedSceneText ("slot_4_preset"), "Heavy_Crunch");
    EXPECT_EQ (processor.activePresetFile.get(), before);
    // -1 means no slot is switched on.
    EXPECT_EQ (processor.currentSlot, -1);

    // Its card lights up when the player switches it on, and the preset is loaded.
    // A point of the card below its selector's text, away from the rounded corners.
    const auto& card = overlay.slotCardBounds[3];
    // A point 20% in from the card's left edge and 3 above its bottom, away from the selector's
    // text and the rounded corners.
    const auto cardPixel = [&] { return uitest::pixelAt (overlay, (int) (card.getX() + 0.2f * card.getWidth()), (int) card.getBottom() - 3); };
    const auto dim = cardPixel();
    uitest::click (overlay.slotButtons[3]);
    EXPECT_EQ (processor.currentSlot, 3);
    EXPECT_EQ (processor.activePresetFile.get().getFileName(), "Heavy_Crunch.xml");
    EXPECT_TRUE (overlay.slotButtons[3].getToggleState());
    EXPECT_FALSE (overlay.slotButtons[0].getToggleState());
    EXPECT_EQ (cardPixel(), Palette::blue);
    EXPECT_NE (dim, Palette::blue);

    // Another slot takes over; switching the active one off loads nothing and marks no slot.
    uitest::click (overlay.slotButtons[0]);
    EXPECT_EQ (processor.activePresetFile.get().getFileName(), "Funky_Clean.xml");
    EXPECT_FALSE (overlay.slotButtons[3].getToggleState());
    // Snapshot of every parameter, so switching the active slot off can be shown to leave the
    // sound unchanged.
    const auto sound = processor.apvts.copyState().toXmlString();
    uitest::click (overlay.slotButtons[0]);
    EXPECT_EQ (processor.currentSlot, -1);
    EXPECT_FALSE (overlay.slotButtons[0].getToggleState());
    EXPECT_EQ (processor.activePresetFile.get().getFileName(), "Funky_Clean.xml");
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), sound);
}

TEST (StageModeOverlay, MidiLearnFromTheCommandTable)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& processor = *fixture.processor;
    // Prepared so processBlock can run on the blocks sendMidi builds.
    processor.prepareToPlay (48000.0, 64);
    auto& overlay = openOverlay (fixture);
    auto& table = overlay.settingsTable;

    uitest::click (overlay.settingsButton);
    ASSERT_TRUE (table.isShowing());
    EXPECT_EQ (table.cellText (4, StageModeSettingsComponent::learnColumn), "LEARN");

    clickCell (table, 4, StageModeSettingsComponent::learnColumn);
    EXPECT_EQ (processor.midiLearnIndex, 4);
    EXPECT_EQ (table.cellText (4, StageModeSettingsComponent::learnColumn), "LEARNING");

    sendMidi (processor, juce::MidiMessage::controllerEvent (1, 64, 127));
    // Learning finishes when the processor clears its learn index, so the test pumps messages
    // until that happens.
    ASSERT_TRUE (uitest::pumpUntil ([&] { return processor.midiLearnIndex == -1; }));
    EXPECT_EQ (table.cellText (4, StageModeSettingsComponent::midiColumn), "CC 64");
    EXPECT_EQ (table.cellText (4, StageModeSettingsComponent::learnColumn), "LEARN");
    const auto document = juce::JSON::parse (stageFile().loadFileAsString());
    // The file stores the mapping in its own form under the action's id, while the table shows the
    // short form "CC 64".
    EXPECT_EQ (VxStageModeDocument::member (VxStageModeDocument::member (document, "MIDI"), processor.actionIds[4]).toString(),
               "CC CTRL 64");

    // The player arms a learn, closes the panels (or the whole editor) and walks to the pedal: the
    // learn stays armed, and the next MIDI message binds.
    const auto armThen = [&] (const std::function<void()>& walkAway, int controller)
    {
        // Reopened on each call because the previous walk-away may have closed the overlay or its
        // settings table.
        openOverlay (fixture);
        uitest::click (overlay.settingsButton);
        clickCell (table, 7, StageModeSettingsComponent::learnColumn);
        ASSERT_EQ (processor.midiLearnIndex, 7);
        walkAway();
        uitest::pumpFor (50);
        EXPECT_EQ (processor.midiLearnIndex, 7);
        sendMidi (processor, juce::MidiMessage::controllerEvent (1, controller, 127));
        ASSERT_TRUE (uitest::pumpUntil ([&] { return processor.midiLearnIndex == -1; }));
        // The short form of the mapping, as the table shows it.
        EXPECT_EQ (processor.formatMappingText (processor.midiMappings, 7, false), "CC " + juce::String (controller));
    };
    armThen ([&] { uitest::click (table.closeButton); }, 90);
    EXPECT_FALSE (table.isVisible());
    EXPECT_EQ (table.cellText (7, StageModeSettingsComponent::learnColumn), "LEARN");
    armThen ([&] {
        uitest::click (table.closeButton);
        uitest::click (overlay.closeButton);
    }, 91);
    EXPECT_FALSE (overlay.isVisible());
    // Destroys the whole editor. The processor alone must then keep the learn armed and complete
    // it.
    armThen ([&] { fixture.editor.reset(); }, 92);
}

TEST (StageModeOverlay, OscCaptionPicksTheLanAddress)
{
    struct Case
    {
        std::vector<const char*> addresses;
        const char* caption;
    };
    const Case cases[] = {
        { { "127.0.0.1", "192.168.1.20" }, "OSC Address: 192.168.1.20::9093" },
        // Merely containing "192" is not enough, and a LAN address after it wins.
        { { "127.0.0.1", "10.0.192.5", "192.168.0.7" }, "OSC Address: 192.168.0.7::9093" },
        { { "127.0.0.1", "10.0.192.5" }, "OSC Address: 10.0.192.5::9093" },
        { { "203.0.113.9", "172.20.1.4", "10.1.1.1" }, "OSC Address: 172.20.1.4::9093" },
        { { "172.32.0.1", "203.0.113.9" }, "OSC Address: 172.32.0.1::9093" },
        { { "127.0.0.1" }, "OSC Address: no network is up" },
        { {}, "OSC Address: no network is up" },
    };

    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& overlay = openOverlay (fixture);
    for (const auto& c : cases)
    {
        juce::Array<juce::IPAddress> list;
        for (auto* text : c.addresses)
            list.add (juce::IPAddress (text));
        // Replaces the overlay's source of interface addresses with a fixed list. The list is
        // copied into the lambda, so it outlives this loop pass.
        overlay.interfaceAddresses = [list] { return list; };
        // The caption is filled in when the settings table opens, so each case opens the table and
        // closes it again.
        uitest::click (overlay.settingsButton);
        EXPECT_EQ (overlay.settingsTable.oscAddressLabel.getText(), juce::String (c.caption));
        uitest::click (overlay.settingsTable.closeButton);
    }
}

TEST (StageModeOverlay, OscNextSceneMovesTheOpenOverlay)
{
    const juce::File oscsend ("/usr/bin/oscsend");
    if (! oscsend.existsAsFile())
        GTEST_SKIP() << "oscsend is missing: install liblo-tools (scripts/install-deps.sh does)";

    // Another program may hold the port for a moment.
    ASSERT_TRUE (testsupport::waitForOscPort()) << "UDP port 9093 stays taken";
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& processor = *fixture.processor;
    ASSERT_TRUE (processor.isOscAvailable());
    auto& overlay = openOverlay (fixture);
    ASSERT_EQ (overlay.sceneNameLabel.getText(), "SCENE 1");

    juce::ChildProcess child;
    // Sends a /TOLVEN/next_scene message with no arguments to the local port.
    ASSERT_TRUE (child.start (juce::StringArray { oscsend.getFullPathName(), "127.0.0.1", "9093", "/TOLVEN/next_scene" }));
    child.waitForProcessToFinish (5000);
    ASSERT_EQ (child.getExitCode(), 0u);
    // The OSC message arrives asynchronously, so the loop pumps messages for up to 5 seconds until
    // the label shows the next scene.
    EXPECT_TRUE (uitest::pumpUntil ([&] { return overlay.sceneNameLabel.getText() == "SCENE 2"; }, 5000));
    EXPECT_EQ (processor.currentScene, 1);
}
