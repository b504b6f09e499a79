#include "CabComponent.h"

#include "PanelParts.h"
#include "VxAtomicFile.h"
#include "VxConstants.h"
#include "VxFolderListing.h"
#include "VxImpulseResponseProbe.h"
#include "VxLibraryFile.h"
#include "VxUtf8.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// One order on every machine: case-insensitive, ties broken by the exact text.
bool pathsInOrder (const juce::File& a, const juce::File& b)
{
    const int c = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
    return c != 0 ? c < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
}

juce::Array<juce::File> sortedWavFiles (const juce::File& folder)
{
    auto files = VxFolderListing (folder, VxFolderListing::Kind::files, "*.wav").entries;
    std::sort (files.begin(), files.end(), pathsInOrder);
    return files;
}

// The path with every link and "." or ".." resolved, as far as it exists; empty when it cannot be.
fs::path realPath (const juce::File& file)
{
    std::error_code error;
    auto path = fs::weakly_canonical (fs::path (file.getFullPathName().toStdString()), error);
    return error ? fs::path() : path;
}

// True when `inner` lies below `outer` (not equal to it).
bool liesBelow (const fs::path& inner, const fs::path& outer)
{
    if (inner.empty() || outer.empty() || inner == outer)
        return false;
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}

juce::File toFile (const fs::path& path) { return juce::File (juce::String (path.string())); }

bool copyThroughAtomicFile (const fs::path& source, const juce::File& destination)
{
    juce::MemoryBlock bytes;
    return toFile (source).loadFileAsData (bytes) && VxAtomicFile::write (destination, bytes.getData(), bytes.getSize());
}

// True when a file written at `target` lands inside the library: its folder, with every link on the
// way resolved as far as it exists, is the library or lies below it.
bool landsInside (const juce::File& target, const fs::path& library)
{
    const auto folder = realPath (target.getParentDirectory());
    return folder == library || liesBelow (folder, library);
}

// Folder levels below the chosen folder that a folder import walks.
constexpr int maximumDepth = 16;

// The files of a folder import: regular files that pass the probe, at most maximumDepth folder levels
// down. Links are followed only to files inside the chosen folder; linked folders are left out, so no
// walk can loop.
struct ImportPlan
{
    std::vector<std::pair<fs::path, fs::path>> files; // source, path relative to the chosen folder
    int refused = 0;                                   // not usable, or links leading elsewhere
    std::vector<std::pair<fs::path, juce::String>> unusable; // relative path, why the probe refused it
    int tooDeep = 0;                                   // files in folders below maximumDepth
    int namesNotUtf8 = 0;                              // files whose name, or a folder's on the way, is not UTF-8
};

// Everything but folders below `folder`, at any depth, links not followed.
int countFilesBelow (const fs::path& folder)
{
    int count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it (folder, fs::directory_options::skip_permission_denied, error), end;
         ! error && it != end; it.increment (error))
        if (! fs::is_directory (it->symlink_status (error)))
            ++count;
    return count;
}

juce::String countOf (int n, const char* one, const char* many)
{
    return juce::String (n) + " " + (n == 1 ? one : many);
}

juce::String notUsable (const juce::String& name, const juce::String& problem)
{
    return "\"" + name + "\" is not a usable impulse response: " + problem + ".";
}

// Why the probe refused the first few files of a folder import (in the order of their paths), a
// sentence each.
juce::String whyUnusable (std::vector<std::pair<fs::path, juce::String>> unusable)
{
    constexpr size_t named = 3;
    std::sort (unusable.begin(), unusable.end());
    juce::String text;
    for (size_t i = 0; i < std::min (named, unusable.size()); ++i)
    {
        const auto& [relative, problem] = unusable[i];
        text << " " << notUsable (juce::String::fromUTF8 (relative.native().data(), (int) relative.native().size()), problem);
    }
    if (unusable.size() > named)
        text << " " << countOf ((int) (unusable.size() - named), "more is not usable either.", "more are not usable either.");
    return text;
}

void planFolder (const fs::path& root, const fs::path& folder, ImportPlan& plan, int depth)
{
    std::error_code error;
    for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        const auto& path = it->path();
        const auto status = fs::symlink_status (path, error);
        if (error)
            break;

        // A name that is not UTF-8 cannot be shown or named in the library: the entry is left out,
        // a folder with everything in it.
        const auto name = path.filename();
        if (! VxUtf8::isValid (name.native().data(), name.native().size()))
        {
            plan.namesNotUtf8 += fs::is_directory (status) ? countFilesBelow (path) : 1;
            continue;
        }

        if (fs::is_symlink (status))
        {
            const auto target = realPath (toFile (path));
            if (! liesBelow (target, root) || ! fs::is_regular_file (target, error))
            {
                ++plan.refused;
                continue;
            }
        }
        else if (fs::is_directory (status))
        {
            if (depth < maximumDepth)
                planFolder (root, path, plan, depth + 1);
            else
                plan.tooDeep += countFilesBelow (path);
            continue;
        }
        else if (! fs::is_regular_file (status))
        {
            ++plan.refused;
            continue;
        }

        if (auto problem = VxImpulseResponseProbe::problemWith (toFile (path)); problem.isEmpty())
        {
            plan.files.emplace_back (path, path.lexically_relative (root));
        }
        else
        {
            ++plan.refused;
            plan.unusable.emplace_back (path.lexically_relative (root), problem);
        }
    }
}
} // namespace

CabComponent::CabComponent (VxPluginAudioProcessor& p)
    : processor (p),
      accentColour (Palette::green),
      menuButton (iconGlyphs[Icon::irMenu]),
      previousButton (iconGlyphs[Icon::previous]),
      nextButton (iconGlyphs[Icon::next]),
      iconFont (makeFont (iconTypeface(), 14.0f)),
      cabGlyph (iconGlyphs[Icon::cabinet])
{
    menuButton.setTooltip ("Manage IRs");
    previousButton.setTooltip ("Previous");
    nextButton.setTooltip ("Next");

    irFolder = processor.irFolder;

    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.apvts, "isCabOn", powerButton);
    panelparts::setUpPowerButton (powerButton, vxLookAndFeel, accentColour);
    powerButton.onClick = [this] { repaint(); };
    addAndMakeVisible (powerButton);

    for (auto* button : buttons)
    {
        button->setLookAndFeel (&vxLookAndFeel);
        button->setWantsKeyboardFocus (false);
        button->setComponentID ("s_icn");
        addAndMakeVisible (button);
    }
    previousButton.onClick = [this] { step (false); };
    nextButton.onClick = [this] { step (true); };
    menuButton.onClick = [this] { showPopupMenuCb(); };

    refreshIrMenu();
    selectCurrentIr();

    irSelector.setLookAndFeel (&vxLookAndFeel);
    irSelector.setJustificationType (juce::Justification::centred);
    irSelector.setWantsKeyboardFocus (false);
    irSelector.setComponentID ("cabcb");
    irSelector.addListener (this);
    // A preset load may change the response; the selector follows it without loading it again.
    // The hook must not outlive the panel: the destructor empties it.
    processor.onIrChanged = [this] {
        const int id = findCurrentIrIndex();
        if (id != irSelector.getSelectedId())
            irSelector.setSelectedId (id, juce::dontSendNotification);
    };
    addAndMakeVisible (irSelector);

    vxLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, Palette::dark);
    vxLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::dark.brighter (0.1f));
    popupLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, Palette::dark);
    popupLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::dark.brighter (0.1f));
    popupLookAndFeel.setColour (juce::PopupMenu::textColourId, Palette::light);
    popupLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, Palette::light.brighter (0.1f));

    manageIrsMenu.addItem (1, "Import IRs");
    manageIrsMenu.addItem (2, "Delete IR");
    manageIrsMenu.addItem (3, "Delete Folder");
    manageIrsMenu.setLookAndFeel (&popupLookAndFeel);
}

CabComponent::~CabComponent()
{
    powerAttachment.reset();
    irSelector.setLookAndFeel (nullptr);
    powerButton.setLookAndFeel (nullptr);
    for (auto* button : buttons)
        button->setLookAndFeel (nullptr);
    manageIrsMenu.setLookAndFeel (nullptr);
    // The processor may load presets after the editor has gone.
    processor.onIrChanged = nullptr;
}

//==============================================================================
void CabComponent::refreshIrMenu()
{
    irFiles = sortedWavFiles (irFolder);

    // Clearing reports the change later, as a choice of whatever is then selected; it lands after
    // the current response has been selected again, so it only marks the preset.
    irSelector.clear (juce::sendNotificationAsync);
    for (int i = 0; i < irFiles.size(); ++i)
        irSelector.addItem (irFiles[i].getFileNameWithoutExtension(), i + 1);

    auto folders = VxFolderListing (irFolder, VxFolderListing::Kind::folders).entries;
    std::sort (folders.begin(), folders.end(), pathsInOrder);
    int id = irFiles.size();
    for (const auto& folder : folders)
    {
        const auto files = sortedWavFiles (folder);
        if (files.isEmpty())
            continue;
        juce::PopupMenu subMenu;
        for (const auto& file : files)
        {
            subMenu.addItem (++id, file.getFileNameWithoutExtension(), true, false);
            irFiles.add (file);
        }
        irSelector.getRootMenu()->addSubMenu (folder.getFileNameWithoutExtension(), subMenu);
    }
}

int CabComponent::findCurrentIrIndex() const
{
    const auto current = processor.currentIrFile.getLatest().getFullPathName();
    for (int i = 0; i < irFiles.size(); ++i)
        if (irFiles[i].getFullPathName() == current)
            return i + 1;
    return 0;
}

void CabComponent::selectCurrentIr()
{
    irSelector.setSelectedId (findCurrentIrIndex(), juce::dontSendNotification);
}

void CabComponent::comboBoxChanged (juce::ComboBox*)
{
    const int id = irSelector.getSelectedId();
    const auto chosen = (id >= 1 && id <= irFiles.size()) ? irFiles[id - 1] : juce::File();
    // The engine probes the file and plays the default response in place of a missing or unusable
    // one; the selector then shows what plays.
    if (chosen.getFullPathName() != processor.currentIrFile.getLatest().getFullPathName())
    {
        processor.selectImpulseResponse (chosen);
        if (findCurrentIrIndex() != id)
            selectCurrentIr();
    }
    processor.markPresetModified();
}

void CabComponent::step (bool forward)
{
    const int n = irSelector.getNumItems();
    const int id = irSelector.getSelectedId();
    int target;
    if (forward)
    {
        const int x = id + 1;
        target = id >= n ? 1 : (x == 0 ? n : x);
    }
    else
    {
        const int x = id - 1;
        target = x > n ? 1 : (x == 0 ? n : x);
    }
    irSelector.setSelectedId (target, juce::sendNotificationAsync);
}

//==============================================================================
void CabComponent::showPopupMenuCb()
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
                             .withStandardItemHeight ((int) (0.18f * (float) getHeight()));
    manageIrsMenu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<CabComponent> (this)] (int result) {
        if (safeThis == nullptr || result == 0)
            return;
        if (result == 1)
            safeThis->importIRs();
        else
            safeThis->deleteCurrentIr (result != 2);
    });
}

void CabComponent::importIRs()
{
    if (chooseImportItem)
    {
        showImportNotice (importItem (chooseImportItem()));
        return;
    }

    // The framework's own browser: it can pick folders on every platform, and the look and feel
    // draws it. Inside the editor it stays within the plug-in's window.
    fileChooser = std::make_unique<juce::FileChooser> ("Import IRs ...",
                                                       juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                                                       "*.wav", false, false,
                                                       findParentComponentOfClass<juce::AudioProcessorEditor>());
    const int chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::canSelectDirectories;
    fileChooser->launchAsync (chooserFlags, [safeThis = juce::Component::SafePointer<CabComponent> (this)] (const juce::FileChooser& chooser) {
        if (safeThis != nullptr)
            safeThis->showImportNotice (safeThis->importItem (chooser.getResult()));
    });
}

juce::String CabComponent::importName (const juce::File& chosen, const juce::File& folder, bool isFolder)
{
    const auto ext = isFolder ? juce::String() : chosen.getFileExtension();
    juce::StringArray existing;
    const auto kind = isFolder ? VxFolderListing::Kind::folders : VxFolderListing::Kind::files;
    for (const auto& item : VxFolderListing (folder, kind).entries)
        existing.add (item.getFileNameWithoutExtension());

    auto name = chosen.getFileNameWithoutExtension();
    // Never onto an item that is there: neither one of the same name nor the destination itself.
    const auto taken = [&] { return existing.contains (name) || VxLibraryFile::child (folder, name + ext).exists(); };
    for (int n = 1; taken(); ++n)
        name += ("_" + juce::String (n)).substring (0, 5);
    return name + ext;
}

juce::String CabComponent::importItem (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return {};

    const auto source = realPath (chosen);
    const auto library = realPath (irFolder);
    std::error_code error;
    if (source.empty() || library.empty() || ! fs::exists (source, error))
        return {};
    if (source == library || liesBelow (library, source))
        return "The IR folder cannot be imported into itself.";
    if (liesBelow (source, library))
        return {};

    const bool isFolder = fs::is_directory (source, error);
    const auto base = chosen.getFileNameWithoutExtension();
    if (base.isEmpty() || base.containsOnly ("."))
        return "\"" + chosen.getFileName() + "\" has no name to import under.";

    // Built as a name inside the IR folder: a name such as "~cab" is the player's name for the
    // response, not a way into the home folder.
    const auto destination = VxLibraryFile::child (irFolder, importName (chosen, irFolder, isFolder));
    if (destination == juce::File() || ! landsInside (destination, library))
        return "\"" + chosen.getFileName() + "\" has no name to import under.";

    if (! isFolder)
    {
        const auto problem = fs::is_regular_file (source, error) ? VxImpulseResponseProbe::problemWith (toFile (source))
                                                                  : juce::String ("it is not a plain file");
        if (problem.isNotEmpty())
            return notUsable (chosen.getFileName(), problem);
        if (! copyThroughAtomicFile (source, destination))
            return "\"" + chosen.getFileName() + "\" could not be copied into the IR folder.";
    }
    else
    {
        ImportPlan plan;
        planFolder (source, source, plan, 0);
        const auto tooDeepNote = countOf (plan.tooDeep, "file", "files") + " deeper than "
                                 + juce::String (maximumDepth) + " folder levels";
        const auto notUtf8Note = countOf (plan.namesNotUtf8, "file with a name that is not UTF-8",
                                          "files with names that are not UTF-8");
        if (plan.files.empty())
        {
            juce::StringArray notes;
            if (plan.tooDeep > 0)
                notes.add (tooDeepNote);
            if (plan.namesNotUtf8 > 0)
                notes.add (notUtf8Note);
            return "\"" + chosen.getFileName() + "\" holds no usable impulse responses"
                   + (notes.isEmpty() ? juce::String (".") : " (" + notes.joinIntoString (" and ") + " left out).")
                   + whyUnusable (plan.unusable);
        }

        // Every destination is built one name at a time below the new folder and checked to land
        // inside the library before anything is written.
        int leadingOut = 0, failed = 0;
        for (const auto& [from, relative] : plan.files)
        {
            juce::StringArray names;
            for (const auto& part : relative)
                names.add (juce::String::fromUTF8 (part.native().data(), (int) part.native().size()));
            const auto target = VxLibraryFile::descendant (destination, names);
            if (target == juce::File() || ! landsInside (target, library))
                ++leadingOut;
            else if (! copyThroughAtomicFile (from, target))
                ++failed;
        }

        refreshIrMenu();
        selectCurrentIr();
        const int leftOut = plan.refused + plan.tooDeep + plan.namesNotUtf8 + leadingOut + failed;
        if (leftOut == 0)
            return {};

        juce::StringArray reasons;
        if (plan.refused > 0)
            reasons.add (countOf (plan.refused, "not a usable impulse response or a link leading elsewhere",
                                  "not usable impulse responses or links leading elsewhere"));
        if (plan.tooDeep > 0)
            reasons.add (tooDeepNote);
        if (plan.namesNotUtf8 > 0)
            reasons.add (notUtf8Note);
        if (leadingOut > 0)
            reasons.add (countOf (leadingOut, "whose name would lead out of the IR folder",
                                  "whose names would lead out of the IR folder"));
        if (failed > 0)
            reasons.add (countOf (failed, "that could not be copied", "that could not be copied"));
        return juce::String (leftOut) + " of the files in \"" + chosen.getFileName() + "\" "
               + (leftOut == 1 ? "was" : "were") + " left out: " + reasons.joinIntoString ("; ") + "." + whyUnusable (plan.unusable);
    }

    refreshIrMenu();
    selectCurrentIr();
    return {};
}

void CabComponent::showImportNotice (const juce::String& text)
{
    importNotice = text;
    if (text.isEmpty())
        return;

    importNoticeWindow = std::make_unique<juce::AlertWindow> ("Import IRs", text, juce::MessageBoxIconType::WarningIcon, this);
    importNoticeWindow->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey));
    importNoticeWindow->enterModalState (true, nullptr, false);
}

void CabComponent::deleteCurrentIr (bool folder)
{
    const auto current = processor.currentIrFile.getLatest();
    const auto library = realPath (irFolder);

    if (folder)
    {
        const auto holder = current.getParentDirectory();
        if (holder.getFullPathName().equalsIgnoreCase (irFolder.getFullPathName()) || ! holder.isAChildOf (irFolder))
            return;
        // The folder is deleted as it is named, never through a link: no folder on the way to it
        // may be a link, and one that is itself a link is removed as a link, leaving what it
        // points to alone.
        std::error_code error;
        for (auto above = holder.getParentDirectory(); above != irFolder; above = above.getParentDirectory())
            if (! fs::is_directory (fs::symlink_status (above.getFullPathName().toStdString(), error)))
                return;
        const auto parent = realPath (holder.getParentDirectory());
        if (parent != library && ! liesBelow (parent, library))
            return;
        const auto target = parent / holder.getFileName().toStdString();
        const auto status = fs::symlink_status (target, error);
        // Removed by the names as they are on disk, links as links: whatever the folder holds goes,
        // names that are not UTF-8 included.
        if (fs::is_symlink (status))
            fs::remove (target, error);
        else if (fs::is_directory (status))
            fs::remove_all (target, error);
        else
            return;
    }
    else
    {
        if (current.getFullPathName().equalsIgnoreCase (processor.defaultIrFile.getFullPathName())
            || realPath (current) == realPath (processor.defaultIrFile))
            return;
        // The file's own folder is resolved; a link in the IR folder is removed itself, never its target.
        const auto holder = realPath (current.getParentDirectory());
        if (holder != library && ! liesBelow (holder, library))
            return;
        std::error_code error;
        const auto target = holder / current.getFileName().toStdString();
        if (fs::is_directory (fs::symlink_status (target, error)))
            return;
        fs::remove (target, error);
    }

    if (current != processor.defaultIrFile)
        processor.selectImpulseResponse (processor.defaultIrFile);

    refreshIrMenu();
    selectCurrentIr();
    processor.markPresetModified();
}

//==============================================================================
void CabComponent::paint (juce::Graphics& g)
{
    const bool on = panelparts::isOn (processor.isCabOnValue);
    const auto textColour = on ? Palette::light : Palette::grey;
    const auto glyphColour = on ? accentColour : Palette::dark;
    const auto buttonColour = on ? Palette::light : Palette::dark;
    const auto highlightColour = on ? Palette::light.brighter (0.1f) : Palette::light;

    titleLabel.setColour (juce::Label::textColourId, textColour);
    irSelector.setColour (juce::ComboBox::textColourId, textColour);
    vxLookAndFeel.setColour (juce::PopupMenu::textColourId, textColour);
    vxLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, highlightColour);
    for (auto* button : buttons)
    {
        button->setColour (juce::TextButton::textColourOffId, buttonColour);
        button->setColour (juce::TextButton::textColourOnId, buttonColour.darker (0.05f));
    }

    g.setColour (glyphColour);
    g.setFont (iconFont.withHeight (0.9f * (float) glyphArea.getHeight()));
    g.drawFittedText (cabGlyph, glyphArea, juce::Justification::centred, 1);
}

void CabComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    const panelparts::Grid grid (h);
    const int t = grid.t, y = grid.y, k = grid.k;
    panelparts::placeTitleAndPower (titleLabel, powerButton, w, grid);
    menuButton.setBounds (0, 0, t, t);

    const int sw = (int) (0.95f * (float) w);
    irSelector.setBounds ((int) ((float) (w - sw) * 0.5f), y, sw, grid.c);

    glyphArea = { (int) ((float) (w - k) * 0.5f), (int) ((float) (y - k) * 0.98f), k, k };
    const int bw = (int) ((float) glyphArea.getX() * 0.8f);
    previousButton.setBounds (0, glyphArea.getY(), bw, k);
    nextButton.setBounds (w - bw, glyphArea.getY(), bw, k);
}
