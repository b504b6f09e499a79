#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The presets the player can choose from: the "*.xml" files directly inside the Factory and User
// folders of the preset library. Each list is in file-name order regardless of case, as the
// framework compares names ignoring case (folded to upper case, so "_" comes after the letters),
// with ties settled exactly so that the order, and hence the item ids, is total. Selectors number
// their items 1 = Default, then the factory files, then the user files.
class PresetFileList
{
public:
    PresetFileList() = default;
    // presetFolder holds the "Factory" and "User" folders.
    explicit PresetFileList (const juce::File& presetFolder);

    // Reads both folders again.
    void refresh();

    juce::File factoryFolder, userFolder;
    juce::Array<juce::File> factoryFiles, userFiles;

    int numFactory() const noexcept { return factoryFiles.size(); }
    int numUser() const noexcept { return userFiles.size(); }
    // Default, every factory file and every user file.
    int numItems() const noexcept { return 1 + numFactory() + numUser(); }

    // The file behind a selector item id; an empty file for ids outside 1 .. numItems().
    juce::File fileForItemId (int itemId, const juce::File& defaultFile) const;
    // The id of the item whose file has exactly this path (Default first, then factory, then user);
    // 0 when none has.
    int itemIdForFile (const juce::File& file, const juce::File& defaultFile) const;
    // The id of the first item whose name (file name without extension) equals this one exactly;
    // 0 when none does.
    int itemIdForName (const juce::String& name, const juce::File& defaultFile) const;

    // Refills a selector with "Default" and the sub-menus "Factory" and "User". The selector is
    // cleared without a change notification, so rebuilding the list never loads a preset; nothing
    // is selected afterwards. The two menus are cleared and refilled; whatever look and feel they
    // carry goes along into the selector.
    void fillSelector (juce::ComboBox& selector, juce::PopupMenu& factoryMenu, juce::PopupMenu& userMenu) const;

    // The "*.xml" files (not folders, no sub-folders) of one folder, in the list's order; files whose
    // names are not UTF-8 are left out.
    static juce::Array<juce::File> listFolder (const juce::File& folder);
    // The order of the lists: names compared with the framework's case-ignoring comparison, ties
    // settled by the exact names and then by the full paths, so the order is total.
    static bool comesBefore (const juce::File& a, const juce::File& b);
};
