#include "../TestSupport.h"
#include "PresetFileList.h"

#include <gtest/gtest.h>

namespace
{
struct TempLibrary
{
    TempLibrary() { folder.createDirectory(); }
    ~TempLibrary() { testsupport::removeAll (folder); }

    juce::File add (const juce::String& relativePath) const
    {
        auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<x/>");
        return file;
    }

    juce::File folder = juce::File::createTempFile ("presets");
};

juce::StringArray names (const juce::Array<juce::File>& files)
{
    juce::StringArray result;
    for (auto& f : files)
        result.add (f.getFileName());
    return result;
}
} // namespace

TEST (PresetFileList, ListsXmlFilesInNameOrderRegardlessOfCase)
{
    TempLibrary lib;
    for (auto name : { "b.xml", "a.xml", "C.xml", "A.xml", "_x.xml", "Zed.xml", "\xc3\x84.xml", "10.xml", "9.xml",
                       "Rock_1.xml", "RockB.xml" })
        lib.add (juce::String ("Factory/") + juce::String::fromUTF8 (name));
    lib.add ("Factory/notes.txt");
    lib.add ("Factory/upper.XML");
    lib.add ("Factory/deeper/inner.xml");
    lib.folder.getChildFile ("Factory/folder.xml").createDirectory();
    lib.add ("User/z.xml");
    lib.add ("User/Y.xml");
    // Names whose bytes are not UTF-8 are left out of both lists.
    const testsupport::ScopedRawName latinFactory (lib.add ("Factory/latin.xml"), testsupport::latin1Plate + ".xml");
    const testsupport::ScopedRawName latinUser (lib.add ("User/latin.xml"), "Caf\xe9.xml");
    ASSERT_TRUE (latinFactory.made && latinUser.made);

    PresetFileList list (lib.folder);
    // The framework's case-ignoring order folds to upper case: "_" (0x5f) sorts after the letters, so
    // "RockB" comes before "Rock_1"; "A" before "a" settles the tie; the non-ASCII name comes last by
    // its code point. The extension is matched regardless of case, as the stage-mode slots find
    // their presets.
    const juce::StringArray expected { "10.xml", "9.xml", "A.xml", "a.xml", "b.xml", "C.xml", "RockB.xml", "Rock_1.xml",
                                       "upper.XML", "Zed.xml", "_x.xml", juce::String::fromUTF8 ("\xc3\x84.xml") };
    EXPECT_EQ (names (list.factoryFiles), expected);
    EXPECT_EQ (names (list.userFiles), juce::StringArray ({ "Y.xml", "z.xml" }));
    EXPECT_EQ (list.numItems(), 1 + 12 + 2);
}

TEST (PresetFileList, ItemIdsMapBothWays)
{
    TempLibrary lib;
    const auto defaultFile = lib.add ("Default.xml");
    const auto f1 = lib.add ("Factory/Clean.xml");
    const auto f2 = lib.add ("Factory/Lead.xml");
    const auto u1 = lib.add ("User/Clean.xml");
    PresetFileList list (lib.folder);

    struct Case { int id; juce::File file; };
    for (const auto& c : { Case { 1, defaultFile }, Case { 2, f1 }, Case { 3, f2 }, Case { 4, u1 } })
    {
        EXPECT_EQ (list.fileForItemId (c.id, defaultFile), c.file) << c.id;
        EXPECT_EQ (list.itemIdForFile (c.file, defaultFile), c.id) << c.id;
    }
    for (int outside : { -1, 0, 5 })
        EXPECT_EQ (list.fileForItemId (outside, defaultFile), juce::File()) << outside;

    EXPECT_EQ (list.itemIdForFile ({}, defaultFile), 0);
    EXPECT_EQ (list.itemIdForFile (lib.folder.getChildFile ("Factory/clean.xml"), defaultFile), 0);
    // Names: Default first, a factory name wins over the same user name, comparison is exact.
    EXPECT_EQ (list.itemIdForName ("Default", defaultFile), 1);
    EXPECT_EQ (list.itemIdForName ("Clean", defaultFile), 2);
    EXPECT_EQ (list.itemIdForName ("clean", defaultFile), 0);
    EXPECT_EQ (list.itemIdForName ("", defaultFile), 0);
}

TEST (PresetFileList, FillingASelectorSelectsNothingAndSendsNothing)
{
    TempLibrary lib;
    const auto defaultFile = lib.add ("Default.xml");
    lib.add ("Factory/F.xml");
    lib.add ("User/U.xml");
    PresetFileList list (lib.folder);

    struct Counter : juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox*) override { ++changes; }
        int changes = 0;
    } counter;

    juce::ComboBox selector;
    juce::PopupMenu factoryMenu, userMenu;
    selector.addItem ("old", 7);
    selector.setSelectedId (7, juce::dontSendNotification);
    selector.addListener (&counter);

    list.fillSelector (selector, factoryMenu, userMenu);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (selector.getSelectedId(), 0);
    EXPECT_EQ (selector.getNumItems(), 3);
    struct Item { int id; const char* text; };
    for (const auto& item : { Item { 1, "Default" }, Item { 2, "F" }, Item { 3, "U" } })
        EXPECT_EQ (selector.getItemText (selector.indexOfItemId (item.id)), item.text);

    // Filling again keeps the ids contiguous rather than adding to the old menus.
    list.fillSelector (selector, factoryMenu, userMenu);
    EXPECT_EQ (selector.getNumItems(), 3);
    selector.removeListener (&counter);
}
