#include "TopBarComponent.h"

#include "BinaryData.h"
#include "VxAtomicFile.h"
#include "VxConstants.h"
#include "VxLibraryFile.h"
#include "VxStateDocument.h"

#include <cstring>

namespace
{
// Longest name a preset may have, in characters; the file name's limit is counted in bytes.
constexpr int maxPresetNameLength = 100;
constexpr const char* presetExtension = ".xml";

juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

// The guide as built into the program, or nothing when this build has none.
juce::MemoryBlock builtInUserGuide()
{
#if TOLVEN_HAS_UserGuide_html
    return { BinaryData::UserGuide_html, (size_t) BinaryData::UserGuide_htmlSize };
#else
    return {};
#endif
}
} // namespace

TopBarComponent::TopBarComponent (VxPluginAudioProcessor& p)
    : processor (p),
      captionFont (makeFont (rivieraTypeface(), 14.0f)),
      presetList (p.presetFolder)
{
    launchProcess = [this] (const juce::StringArray& command) {
        // The arguments go to the program as they are: no shell sees the path.
        openerProcess = std::make_unique<juce::ChildProcess>();
        return openerProcess->start (command, 0);
    };

    const std::array<int, 9> glyphs { Icon::saveAs, Icon::save, Icon::previous, Icon::next, Icon::remove,
                                       Icon::search, Icon::exportPreset, Icon::manual, Icon::dynamicControl };
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        iconButtons[i]->setName (iconGlyphs[(size_t) glyphs[i]]);
        iconButtons[i]->setButtonText (iconGlyphs[(size_t) glyphs[i]]);
    }
    audioSettingsButton.setName (iconGlyphs[Icon::audioSettings]);
    audioSettingsButton.setButtonText (iconGlyphs[Icon::audioSettings]);
    audioSettingsButton.setTooltip ("Audio Settings");

    confirmOverlay.onConfirm = [this] { deleteConfirmedPreset(); };
    saveAsOverlay.onSave = [this] (const juce::String& name) { return saveAsUserPreset (name); };

    userGuideLink = juce::URL (userGuideFile());

    productCaption.setText (productName, juce::dontSendNotification);
    productCaption.setJustificationType (juce::Justification::horizontallyCentred);
    productCaption.setColour (juce::Label::textColourId, Palette::light);
    productCaption.setFont (captionFont);
    addAndMakeVisible (productCaption);

    for (size_t i = 0; i < tooltips.size(); ++i)
    {
        styleButton (*iconButtons[i], "icn");
        iconButtons[i]->setTooltip (tooltips[i]);
    }
    styleButton (stageModeButton, "stxt");

    saveAsButton.onClick = [this] { openSaveAs(); };
    saveButton.onClick = [this] { saveActivePreset(); };
    previousButton.onClick = [this] { selectPrevious(); };
    nextButton.onClick = [this] { selectNext(); };
    deleteButton.onClick = [this] { askDelete(); };
    searchButton.onClick = [this] { searchPresetsBtnCb(); };
    userGuideButton.onClick = [this] { openUserGuide(); };
    dynControlButton.onClick = [this] { if (onShowDynControl) onShowDynControl(); };
    stageModeButton.onClick = [this] { if (onShowStageMode) onShowStageMode(); };

    lookAndFeel.setColour (juce::ComboBox::textColourId, Palette::light);
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, Palette::dark);
    lookAndFeel.setColour (juce::PopupMenu::textColourId, Palette::light);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::dark.brighter (0.1f));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, Palette::light.brighter (0.1f));
    factoryMenu.setLookAndFeel (&lookAndFeel);
    userMenu.setLookAndFeel (&lookAndFeel);

    refreshPresetList();
    // Only a processor as it was made (no preset loaded, no state of a started instance restored)
    // starts on the default preset. Any other keeps its sound, also when its preset has been deleted
    // since: the selector then shows no preset, as after a Delete. So does a first start whose
    // default preset could not be loaded (a library that could not be installed): the selector names
    // no sound that is not playing.
    if (processor.isFirstStart() && ! processor.loadPresetFile (processor.defaultPresetFile, true, true))
        processor.loadPresetFile (juce::File(), false, true);

    showCurrentPreset();
    presetSelector.setLookAndFeel (&lookAndFeel);
    presetSelector.setJustificationType (juce::Justification::centred);
    presetSelector.setWantsKeyboardFocus (false);
    presetSelector.addListener (this);
    presetSelector.setTextWhenNothingSelected ("Select a preset...");
    addAndMakeVisible (presetSelector);

    processor.onPresetModified = [this] { syncPresetName(); };
    processor.addStageModeListener (this);

    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        styleButton (audioSettingsButton, "icn");
        audioSettingsButton.onClick = [this] { if (onShowAudioSettings) onShowAudioSettings(); };
    }

    addChildComponent (confirmOverlay);
    addChildComponent (saveAsOverlay);
    exportButton.setVisible (false);
}

TopBarComponent::~TopBarComponent()
{
    processor.onPresetModified = nullptr;
    processor.removeStageModeListener (this);
    presetSelector.removeListener (this);
    for (auto* b : iconButtons)
        b->setLookAndFeel (nullptr);
    audioSettingsButton.setLookAndFeel (nullptr);
    presetSelector.setLookAndFeel (nullptr);
    factoryMenu.setLookAndFeel (nullptr);
    userMenu.setLookAndFeel (nullptr);
}

void TopBarComponent::styleButton (juce::TextButton& button, const char* componentId)
{
    button.setLookAndFeel (&lookAndFeel);
    button.setWantsKeyboardFocus (false);
    button.setColour (juce::TextButton::textColourOnId, Palette::light.darker (0.05f));
    button.setColour (juce::TextButton::textColourOffId, Palette::light);
    button.setComponentID (componentId);
    addAndMakeVisible (button);
}

juce::File TopBarComponent::activePreset() const { return processor.activePresetFile.get(); }

juce::File TopBarComponent::selectedPresetFile() const
{
    return presetList.fileForItemId (presetSelector.getSelectedId(), processor.defaultPresetFile);
}

void TopBarComponent::showCurrentPreset()
{
    presetSelector.setSelectedId (findCurrentPresetItemId(), juce::dontSendNotification);
    // Selecting the item shows its plain name; a sound that differs from it keeps its mark.
    if (processor.presetModified.load())
        syncPresetName();
}

//==============================================================================
void TopBarComponent::refreshPresetList()
{
    presetList.refresh();
    presetList.fillSelector (presetSelector, factoryMenu, userMenu);
}

int TopBarComponent::findCurrentPresetItemId() const
{
    return presetList.itemIdForFile (activePreset(), processor.defaultPresetFile);
}

void TopBarComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetSelector)
        return;
    const int id = presetSelector.getSelectedId();
    if (id <= 0)
        return;
    const auto file = presetList.fileForItemId (id, processor.defaultPresetFile);
    // A preset deleted behind the program's back is not loaded; its item stays shown.
    if (VxStateDocument::isRegularFile (file))
        processor.loadPresetFile (file, true, true);
}

void TopBarComponent::stageModeStateChanged() { showCurrentPreset(); }

void TopBarComponent::syncPresetName()
{
    const int id = presetSelector.getSelectedId();
    if (presetSelector.getText().startsWith (modifiedMarker) || id <= 0)
        return;
    lastPresetItemId = id;
    presetSelector.setText (modifiedMarker + presetSelector.getText(), juce::dontSendNotification);
}

void TopBarComponent::selectNext()
{
    const int current = presetSelector.getSelectedId() > 0 ? presetSelector.getSelectedId() : lastPresetItemId;
    const int n = presetList.numItems();
    presetSelector.setSelectedId (current >= n ? 1 : current + 1, juce::sendNotificationAsync);
}

void TopBarComponent::selectPrevious()
{
    const int current = presetSelector.getSelectedId() > 0 ? presetSelector.getSelectedId() : lastPresetItemId;
    const int n = presetList.numItems();
    const int c = current - 1;
    presetSelector.setSelectedId (c > n ? 1 : c <= 0 ? n : c, juce::sendNotificationAsync);
}

//==============================================================================
void TopBarComponent::saveActivePreset()
{
    const auto file = activePreset();
    // After a delete there is no preset to save into.
    if (file == juce::File())
        return;

    if (! processor.savePresetFile (file))
    {
        // The mark stays: the sound is still not on disk.
        confirmOverlay.tell ("COULD NOT SAVE " + quoted (file.getFileNameWithoutExtension().toUpperCase()));
        return;
    }
    showCurrentPreset();
}

void TopBarComponent::openSaveAs() { saveAsOverlay.open(); }

juce::String TopBarComponent::checkPresetName (const juce::String& name)
{
    // The name becomes a file name in the User folder: anything that could reach another folder,
    // hide the file or replace a special entry is refused.
    if (name.isEmpty())
        return "Type a name";
    if (name.length() > maxPresetNameLength)
        return "Use at most " + juce::String (maxPresetNameLength) + " characters";
    // The file's name, and the temporary file's beside it while it is written, must fit.
    if (name.getNumBytesAsUTF8() + std::strlen (presetExtension) > VxAtomicFile::maxNameBytes)
        return "The name is too long";
    if (name.containsChar ('/') || name.containsChar ('\\'))
        return "A name cannot contain / or \\";
    if (name.startsWithChar ('.'))
        return "A name cannot start with a dot";
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
            return "A name cannot contain control characters";
    }
    return {};
}

juce::String TopBarComponent::saveAsUserPreset (const juce::String& name)
{
    if (const auto problem = checkPresetName (name); problem.isNotEmpty())
        return problem;

    // A name starting with "~" is an ordinary name here, never the home folder.
    const auto file = VxLibraryFile::child (userFolder, name + presetExtension);
    if (file == juce::File())
        return "Choose another name";

    // The previous preset stays active unless the new file really is on disk.
    if (! processor.savePresetFile (file))
        return "Could not save " + quoted (name);

    processor.loadPresetFile (file, false, false);
    refreshPresetList();
    showCurrentPreset();
    return {};
}

void TopBarComponent::askDelete()
{
    // Only a factory or user preset shown without the modified mark can be deleted.
    if (presetSelector.getSelectedId() <= 1)
        return;
    fileToDelete = selectedPresetFile();
    confirmOverlay.ask ("DELETE PRESET " + quoted (fileToDelete.getFileNameWithoutExtension().toUpperCase()) + " ?");
}

void TopBarComponent::deleteConfirmedPreset()
{
    const auto file = fileToDelete;
    fileToDelete = juce::File();
    if (file == juce::File())
        return;

    // A preset that cannot be removed stays listed and selected.
    if (! file.deleteFile())
    {
        confirmOverlay.tell ("COULD NOT DELETE " + quoted (file.getFileNameWithoutExtension().toUpperCase()));
        return;
    }

    refreshPresetList();
    // A MIDI or OSC slot load may have made another preset active while the question was open: that
    // one stays active, with its slot. Only when the deleted file was the active preset is no preset
    // active any more; the sound stays as it is either way.
    if (activePreset() != file)
    {
        showCurrentPreset();
        return;
    }
    processor.loadPresetFile (juce::File(), false, true);
    presetSelector.setSelectedId (0, juce::dontSendNotification);
    lastPresetItemId = 1;
}

//==============================================================================
void TopBarComponent::searchPresetsBtnCb()
{
    presetChooser = std::make_unique<juce::FileChooser> ("Search Preset ...", userFolder, "*.xml");
    const auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::canSelectMultipleItems;
    presetChooser->launchAsync (chooserFlags, [this] (const juce::FileChooser& chooser) { importPresetFiles (chooser.getResults()); });
}

juce::StringArray TopBarComponent::importPresetFiles (const juce::Array<juce::File>& chosen)
{
    struct Copy
    {
        juce::File destination;
        juce::MemoryBlock bytes;
        juce::String sourceName;
    };
    std::vector<Copy> copies;
    juce::StringArray refused;

    // Names taken: the listed user presets, whatever else is in the folder, and the names this
    // import has already given out, so no copy replaces a file or another copy.
    juce::StringArray taken;
    for (const auto& f : userFiles)
        taken.add (f.getFileNameWithoutExtension());
    const auto isTaken = [&] (const juce::String& name) {
        return taken.contains (name) || VxLibraryFile::child (userFolder, name + presetExtension).exists();
    };

    for (const auto& f : chosen)
    {
        if (! f.existsAsFile())
            continue;

        if (f.isAChildOf (factoryFolder) || f.isAChildOf (userFolder))
        {
            processor.loadPresetFile (f, true, true);
            continue;
        }

        // Only what reads as a preset is copied: at most 1 MiB and a parameter document.
        juce::MemoryBlock bytes;
        std::unique_ptr<juce::XmlElement> xml;
        if (VxStateDocument::readFile (f, bytes))
            xml = VxStateDocument::decode (bytes.getData(), bytes.getSize());
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.apvts.state.getType().toString()))
        {
            refused.add (f.getFileName());
            continue;
        }

        auto candidate = f.getFileNameWithoutExtension();
        for (int n = 1; isTaken (candidate) && n <= 9999; ++n)
            candidate += ("_" + juce::String (n)).substring (0, 5);
        if (isTaken (candidate) || checkPresetName (candidate).isNotEmpty())
        {
            refused.add (f.getFileName());
            continue;
        }

        taken.add (candidate);
        copies.push_back ({ VxLibraryFile::child (userFolder, candidate + presetExtension), std::move (bytes), f.getFileName() });
    }

    bool copiedOne = false;
    for (const auto& copy : copies)
    {
        if (VxAtomicFile::write (copy.destination, copy.bytes.getData(), copy.bytes.getSize()))
            copiedOne = true;
        else
            refused.add (copy.sourceName);
    }

    if (chosen.size() == 1 && copiedOne)
        processor.loadPresetFile (copies.front().destination, true, true);

    refreshPresetList();
    showCurrentPreset();

    if (refused.size() == 1)
        confirmOverlay.tell ("COULD NOT IMPORT " + quoted (refused[0]));
    else if (refused.size() > 1)
        confirmOverlay.tell ("COULD NOT IMPORT " + juce::String (refused.size()) + " FILES");
    return refused;
}

//==============================================================================
juce::File TopBarComponent::userGuideFile() const
{
    return processor.dataFolder.getChildFile (productName + "_User_Guide.html");
}

void TopBarComponent::openUserGuide()
{
    if (userGuideLink.isEmpty())
        return;

    // The guide is put beside the library files whenever it is missing or from another version.
    const auto guide = builtInUserGuide();
    const auto file = userGuideFile();
    juce::MemoryBlock onDisk;
    bool ready = ! guide.isEmpty();
    if (ready && ! (VxStateDocument::readFile (file, onDisk) && onDisk == guide))
        ready = VxAtomicFile::write (file, guide.getData(), guide.getSize());

    if (! ready || ! launchProcess || ! launchProcess ({ "xdg-open", userGuideLink.toString (false) }))
        confirmOverlay.tell ("COULD NOT OPEN THE USER GUIDE");
}

//==============================================================================
void TopBarComponent::paint (juce::Graphics&)
{
    for (auto* b : { &saveButton, &saveAsButton })
    {
        b->setColour (juce::TextButton::textColourOnId, Palette::light.darker (0.05f));
        b->setColour (juce::TextButton::textColourOffId, Palette::light);
    }

    const bool ready = processor.dynamicControlUnit.isReady.load();
    const bool on = processor.isDynControlOnValue != nullptr && processor.isDynControlOnValue->load() != 0.0f;
    const auto base = ! ready ? Palette::light : on ? Palette::green : Palette::orange;
    dynControlButton.setColour (juce::TextButton::textColourOffId, base);
    dynControlButton.setColour (juce::TextButton::textColourOnId, base.darker (0.05f));
}

void TopBarComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const auto fw = (float) w, fh = (float) h;

    productCaption.setBounds (0, 0, (int) (0.1904f * fw), h);
    const auto font = captionFont.withHeight (0.6f * fh);
    if (font != productCaption.getFont())
    {
        captionFont = font;
        productCaption.setFont (captionFont);
    }

    const int sw = (int) (0.16f * fw);
    const int s = (int) (0.3061f * fh);
    const int sx = (int) ((float) (w - sw) * 0.5f);
    const int sy = (int) ((float) (h - s) * 0.5f);
    presetSelector.setBounds (sx, sy, sw, s);

    const int gap = (int) (0.012f * fw);
    const int half = (int) ((float) gap * 0.5f);
    const int step = gap + s;
    previousButton.setBounds (sx - half - s, sy, s, s);
    saveButton.setBounds (previousButton.getX() - step, sy, s, s);
    saveAsButton.setBounds (saveButton.getX() - step, sy, s, s);
    nextButton.setBounds (sx + sw + half, sy, s, s);
    deleteButton.setBounds (nextButton.getX() + step, sy, s, s);
    searchButton.setBounds (deleteButton.getX() + step, sy, s, s);
    exportButton.setBounds (searchButton.getBounds());

    const int v = (h - 2 * s) / 3;
    const int r = v + s;
    const auto slot = [&] (int k) { return juce::Rectangle<int> (w - k * r, v, s, s); };
    userGuideButton.setBounds (slot (2));
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        audioSettingsButton.setBounds (slot (3));
        dynControlButton.setBounds (slot (4));
    }
    else
    {
        dynControlButton.setBounds (slot (3));
    }

    const int y0 = v + s;
    const int x = dynControlButton.getX();
    stageModeButton.setBounds (x, (int) (0.2f * (float) (h - y0) + (float) y0), w - v - x,
                               (int) (0.6f * (float) (h - y0)));

    confirmOverlay.setBounds (0, 0, w, h);
    saveAsOverlay.setBounds (0, 0, w, h);
}
