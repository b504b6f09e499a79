/*
 * Lists the XML presets of the factory and user folders, sorted with comesBefore, and maps between
 * selector item ids, files and names. One numbering runs through all of it: 1 is Default, 2 to 1 +
 * numFactory are factory files, and the user files follow. fillSelector writes that numbering into
 * a combo box. An id taken from a selector therefore means the same file only until refresh
 * changes either list.
 */
#include "PresetFileList.h"

#include "VxFolderListing.h"

#include <algorithm>

namespace
{
// Negative, zero or positive like strcmp, by Unicode code points.
int compareCodePoints (const juce::String& a, const juce::String& b) noexcept
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();
    // One code point from each string per step; the first difference decides. A string that ends
    // first sorts first, because its terminating 0 is below any character, so "ab" comes before
    // "abc".
    for (;;)
    {
        const auto c = p.getAndAdvance();
        const auto d = q.getAndAdvance();
        if (c != d)
            return c < d ? -1 : 1;
        if (c == 0)
            return 0;
    }
}
} // namespace

PresetFileList::PresetFileList (const juce::File& presetFolder)
    : factoryFolder (presetFolder.getChildFile ("Factory")),
      userFolder (presetFolder.getChildFile ("User"))
{
    refresh();
}

void PresetFileList::refresh()
{
    factoryFiles = listFolder (factoryFolder);
    userFiles = listFolder (userFolder);
}

bool PresetFileList::comesBefore (const juce::File& a, const juce::File& b)
{
    const auto nameA = a.getFileName();
    const auto nameB = b.getFileName();
    // Example: "bass.xml" and "Bass.xml" tie when case is ignored, then 'B' (66) < 'b' (98) puts
    // "Bass.xml" first; the same name in two folders falls through to the full paths.
    if (const auto folded = nameA.compareIgnoreCase (nameB); folded != 0)
        return folded < 0;
    if (const auto exact = compareCodePoints (nameA, nameB); exact != 0)
        return exact < 0;
    return compareCodePoints (a.getFullPathName(), b.getFullPathName()) < 0;
}

juce::Array<juce::File> PresetFileList::listFolder (const juce::File& folder)
{
    // A default-constructed File or a path that is not a directory yields an empty list rather
    // than an error.
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    auto files = VxFolderListing (folder, VxFolderListing::Kind::files, "*.xml").entries;
    // comesBefore is a strict total order, so std::sort gives the same sequence, and therefore the
    // same ids, on every listing of the same files.
    std::sort (files.begin(), files.end(), comesBefore);
    return files;
}

juce::File PresetFileList::fileForItemId (int itemId, const juce::File& defaultFile) const
{
    if (itemId == 1)
        return defaultFile;
    // Example with 3 factory and 2 user files: ids 2 to 4 map to factoryFiles[0..2], ids 5 and 6
    // to userFiles[0..1], and 0 or 7 give an empty File.
    if (itemId >= 2 && itemId < 2 + numFactory())
        return factoryFiles[itemId - 2];
    if (itemId >= 2 + numFactory() && itemId <= numItems())
        return userFiles[itemId - 2 - numFactory()];
    return {};
}

int PresetFileList::itemIdForFile (const juce::File& file, const juce::File& defaultFile) const
{
    // Paths are compared exactly: on this system two spellings are two files.
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return 0;
    if (path == defaultFile.getFullPathName())
        return 1;
    // The scan follows id order, so a path found among the factory files never reaches the user
    // loop.
    for (int i = 0; i < numFactory(); ++i)
        if (factoryFiles.getReference (i).getFullPathName() == path)
            return i + 2;
    for (int j = 0; j < numUser(); ++j)
        if (userFiles.getReference (j).getFullPathName() == path)
            return numFactory() + j + 2;
    return 0;
}

int PresetFileList::itemIdForName (const juce::String& name, const juce::File& defaultFile) const
{
    if (name.isEmpty())
        return 0;
    if (name == defaultFile.getFileNameWithoutExtension())
        return 1;
    // Names may repeat across the two folders; the first match in id order wins, so a factory
    // preset shadows a user preset with the same name.
    for (int i = 0; i < numFactory(); ++i)
        if (factoryFiles.getReference (i).getFileNameWithoutExtension() == name)
            return i + 2;
    for (int j = 0; j < numUser(); ++j)
        if (userFiles.getReference (j).getFileNameWithoutExtension() == name)
            return numFactory() + j + 2;
    return 0;
}

void PresetFileList::fillSelector (juce::ComboBox& selector, juce::PopupMenu& factoryMenu, juce::PopupMenu& userMenu) const
{
    selector.clear (juce::dontSendNotification);
    factoryMenu.clear();
    userMenu.clear();

    // Default goes on the root menu itself, while the sub-menus carry item ids that continue the
    // numbering from 2.
    selector.addItem ("Default", 1);
    for (int i = 0; i < numFactory(); ++i)
        factoryMenu.addItem (i + 2, factoryFiles.getReference (i).getFileNameWithoutExtension());
    for (int j = 0; j < numUser(); ++j)
        userMenu.addItem (numFactory() + j + 2, userFiles.getReference (j).getFileNameWithoutExtension());

    auto* root = selector.getRootMenu();
    root->addSubMenu ("Factory", factoryMenu);
    root->addSubMenu ("User", userMenu);
}
