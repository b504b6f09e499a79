/*
 * Runs the stage-mode page: a scene-name row with previous, next, close and settings buttons, and
 * slot cards laid out three per row. Each card has a name, a power switch and a preset selector.
 * stageModeStateChanged reads the current scene of processor.stageModeData into the labels,
 * selectors and switches. Name edits go back through storeName, selector choices go to
 * saveSceneSlot and switches go to loadSceneSlot. The component registers as the processor's
 * stage-mode listener for its whole lifetime. showStageMode refills the selectors before reading
 * the state, so preset names resolve to the current item ids.
 */
#include "StageModeComponent.h"

#include "VxConstants.h"
#include "VxStageModeDocument.h"

namespace
{
// Keys are one-based: scene 0 is "scene_1", and slot 2 has "slot_3_name" and "slot_3_preset".
juce::String sceneKey (int scene) { return "scene_" + juce::String (scene + 1); }
juce::String slotNameKey (int slot) { return "slot_" + juce::String (slot + 1) + "_name"; }
juce::String slotPresetKey (int slot) { return "slot_" + juce::String (slot + 1) + "_preset"; }

const juce::Colour pressedText = Palette::light.darker (0.05f);

bool isPrivateTen (const juce::IPAddress& a) { return a.address[0] == 10; }
bool isPrivateLan (const juce::IPAddress& a) { return a.address[0] == 192 && a.address[1] == 168; }
bool isPrivateSeventeen (const juce::IPAddress& a) { return a.address[0] == 172 && a.address[1] >= 16 && a.address[1] <= 31; }
// Only IPv4 addresses count, and never loopback (127.x) or the null address.
bool isUsable (const juce::IPAddress& a) { return ! a.isIPv6 && a.address[0] != 127 && ! a.isNull(); }
} // namespace

juce::String StageModeComponent::chooseOscAddress (const juce::Array<juce::IPAddress>& addresses)
{
    const std::function<bool (const juce::IPAddress&)> preferences[] = {
        isPrivateLan,
        [] (const juce::IPAddress& a) { return isPrivateTen (a) || isPrivateSeventeen (a); },
        [] (const juce::IPAddress&) { return true; },
    };

    for (const auto& preferred : preferences)
        for (const auto& address : addresses)
            if (isUsable (address) && preferred (address))
                return address.toString();
    return {};
}

juce::String StageModeComponent::oscCaption (const juce::Array<juce::IPAddress>& addresses)
{
    const auto address = chooseOscAddress (addresses);
    if (address.isEmpty())
        return "OSC Address: no network is up";
    return "OSC Address: " + address + "::" + juce::String (oscPort);
}

StageModeComponent::StageModeComponent (VxPluginAudioProcessor& p)
    : processor (p), settingsTable (p)
{
    // Kept as a function and called on each settings click, so the caption shows the interfaces as
    // they are at that moment; an empty function gives the no-network caption.
    interfaceAddresses = []
    {
        juce::Array<juce::IPAddress> addresses;
        juce::IPAddress::findAllAddresses (addresses, false);
        return addresses;
    };

    // These colours drive the pop-up menus of the slot selectors and the other controls that draw
    // with lookAndFeel.
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, Palette::dark);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::dark.brighter (0.1f));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, Palette::light);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, pressedText);

    setUpButton (closeButton, Icon::remove, "icn", "Close");
    setUpButton (settingsButton, Icon::audioSettings, "icn", "Settings");
    setUpButton (previousButton, Icon::previous, "s_icn", "Previous");
    setUpButton (nextButton, Icon::next, "s_icn", "Next");

    sceneNameLabel.setText ("Scene 1", juce::dontSendNotification);
    // The key is a function so that storeName asks for it at edit time; the scene-name label
    // always writes "name" inside the current scene.
    setUpNameLabel (sceneNameLabel, [] { return juce::Identifier ("name"); });

    // The folder paths are copied out so they can be read without going through presetLists.
    presetLists = PresetFileList (processor.presetFolder);
    factoryFolder = presetLists.factoryFolder;
    userFolder = presetLists.userFolder;

    for (int i = 0; i < numSlots; ++i)
    {
        const auto slot = (size_t) i;
        slotCardColours[slot] = Palette::blue;
        slotStripColours[slot] = Palette::dark;

        slotNameLabels[slot].setText ("SLOT " + juce::String (i + 1), juce::dontSendNotification);
        // i is captured by value because the lambda runs later, on each edit, long after the loop
        // has ended.
        setUpNameLabel (slotNameLabels[slot], [i] { return juce::Identifier (slotNameKey (i)); });

        auto& button = slotButtons[slot];
        button.setButtonText (iconGlyphs[Icon::power]);
        button.setComponentID ("s_icn");
        button.setLookAndFeel (&lookAndFeel);
        button.setColour (juce::ToggleButton::tickColourId, Palette::light);
        button.setColour (juce::ToggleButton::tickDisabledColourId, Palette::grey);
        button.setWantsKeyboardFocus (false);
        button.addListener (this);
        addAndMakeVisible (button);

        auto& selector = slotSelectors[slot];
        selector.setComponentID ("bigcb");
        selector.setLookAndFeel (&lookAndFeel);
        selector.setJustificationType (juce::Justification::centred);
        selector.setTextWhenNothingSelected ("Select a preset...");
        selector.setWantsKeyboardFocus (false);
        selector.addListener (this);
        addAndMakeVisible (selector);
    }

    // The scene name spans the whole top row: the buttons lie over it.
    for (auto* button : { &closeButton, &settingsButton, &previousButton, &nextButton })
        button->toFront (false);

    addChildComponent (settingsTable);
    // Paired with removeStageModeListener in the destructor.
    processor.addStageModeListener (this);
}

StageModeComponent::~StageModeComponent()
{
    // Covers every child, settingsTable included, so none keeps pointing at lookAndFeel.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
    processor.removeStageModeListener (this);
}

void StageModeComponent::setUpButton (juce::TextButton& button, int glyph, const char* componentId,
                                      const juce::String& tooltip)
{
    button.setButtonText (iconGlyphs[(size_t) glyph]);
    button.setComponentID (componentId);
    button.setTooltip (tooltip);
    button.setLookAndFeel (&lookAndFeel);
    button.setColour (juce::TextButton::textColourOffId, Palette::light);
    button.setColour (juce::TextButton::textColourOnId, pressedText);
    button.setWantsKeyboardFocus (false);
    button.addListener (this);
    addAndMakeVisible (button);
}

void StageModeComponent::setUpNameLabel (juce::Label& label, std::function<juce::Identifier()> key)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, Palette::light);
    label.setColour (juce::Label::outlineWhenEditingColourId, Palette::transparent);
    label.setEditable (true, false, false);
    // The editor exists only while editing, so it is centred each time it is shown.
    label.onEditorShow = [&label]
    {
        if (auto* editor = label.getCurrentTextEditor())
            editor->setJustification (juce::Justification::centred);
    };
    // key() is evaluated when the text changes, after the slot index was fixed at set-up.
    label.onTextChange = [this, &label, key] { storeName (label, key()); };
    addAndMakeVisible (label);
}

void StageModeComponent::storeName (juce::Label& label, const juce::Identifier& key)
{
    const auto name = label.getText().toUpperCase();
    // Written back without notification so that upper-casing does not call onTextChange, and this
    // method, again.
    label.setText (name, juce::dontSendNotification);

    // The current scene may have no entry yet: it gets one rather than losing the name.
    auto* scenes = VxStageModeDocument::member (processor.stageModeData, "scenes").getDynamicObject();
    // Without a "scenes" object the upper-cased name stays on screen but is neither stored nor
    // written.
    if (scenes == nullptr)
        return;
    const juce::Identifier sceneId (sceneKey (processor.currentScene));
    if (scenes->getProperty (sceneId).getDynamicObject() == nullptr)
        scenes->setProperty (sceneId, juce::var (new juce::DynamicObject()));
    scenes->getProperty (sceneId).getDynamicObject()->setProperty (key, name);

    // The processor keeps an unreadable user file aside before its first write.
    processor.writeStageModeDocument();
}

juce::var StageModeComponent::currentSceneObject() const
{
    return VxStageModeDocument::member (VxStageModeDocument::member (processor.stageModeData, "scenes"),
                                        sceneKey (processor.currentScene));
}

void StageModeComponent::refillSelectors()
{
    presetLists.refresh();
    factoryPresets = presetLists.factoryFiles;
    userPresets = presetLists.userFiles;

    // Cleared and filled without notification: a refill is no choice of the player's, so it must
    // neither store a slot's preset nor load one.
    for (size_t slot = 0; slot < (size_t) numSlots; ++slot)
        presetLists.fillSelector (slotSelectors[slot], factoryMenus[slot], userMenus[slot]);
}

void StageModeComponent::showStageMode()
{
    // The lists must be fresh before stageModeStateChanged turns stored preset names into item
    // ids.
    refillSelectors();
    stageModeStateChanged();
    setVisible (true);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void StageModeComponent::stageModeStateChanged()
{
    const auto scene = currentSceneObject();
    sceneNameLabel.setText (VxStageModeDocument::member (scene, "name").toString(), juce::dontSendNotification);

    for (int i = 0; i < numSlots; ++i)
    {
        const auto slot = (size_t) i;
        slotNameLabels[slot].setText (VxStageModeDocument::member (scene, slotNameKey (i)).toString(),
                                      juce::dontSendNotification);
        const auto preset = VxStageModeDocument::member (scene, slotPresetKey (i)).toString();
        // An unknown or empty preset name gives id 0, which leaves the selector showing its
        // nothing-selected text.
        slotSelectors[slot].setSelectedId (presetLists.itemIdForName (preset, processor.defaultPresetFile),
                                           juce::dontSendNotification);
        // Only the processor's current slot shows as on; every other switch is set off.
        slotButtons[slot].setToggleState (processor.currentSlot == i, juce::dontSendNotification);
    }
    repaint();
}

void StageModeComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        if (auto* parent = getParentComponent())
            parent->repaint();
        setVisible (false);
    }
    else if (button == &settingsButton)
    {
        // Fetches the addresses only when the settings table opens.
        settingsTable.oscAddressLabel.setText (oscCaption (interfaceAddresses ? interfaceAddresses()
                                                                              : juce::Array<juce::IPAddress>()),
                                               juce::dontSendNotification);
        settingsTable.commandTable.updateContent();
        settingsTable.commandTable.repaint();
        settingsTable.setVisible (true);
        settingsTable.toFront (false);
    }
    else if (button == &previousButton)
    {
        processor.previousScene();
    }
    else if (button == &nextButton)
    {
        processor.nextScene();
    }
    else
    {
        for (int i = 0; i < numSlots; ++i)
            if (button == &slotButtons[(size_t) i])
                processor.loadSceneSlot (button->getToggleState() ? i : -1);
    }
}

void StageModeComponent::comboBoxChanged (juce::ComboBox* box)
{
    for (int i = 0; i < numSlots; ++i)
    {
        if (box != &slotSelectors[(size_t) i])
            continue;

        // The preset is only stored; it is loaded when the slot is next switched on.
        const auto file = presetLists.fileForItemId (box->getSelectedId(), processor.defaultPresetFile);
        // Id 0 (nothing selected) or an out-of-range id yields an empty File, so nothing is
        // stored.
        if (file != juce::File())
            processor.saveSceneSlot (file.getFileNameWithoutExtension(), i);
        return;
    }
}

void StageModeComponent::paint (juce::Graphics& g)
{
    g.setColour (Palette::background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);

    for (int i = 0; i < numSlots; ++i)
    {
        const auto slot = (size_t) i;
        const bool on = slotButtons[slot].getToggleState();
        // Cards of slots that are off are drawn at alpha 0x59 of 0xff, about a third opaque; the
        // strip colour does not change.
        g.setColour (on ? slotCardColours[slot] : slotCardColours[slot].withAlpha ((juce::uint8) 0x59));
        g.fillRoundedRectangle (slotCardBounds[slot], slotCornerRadius);
        g.setColour (slotStripColours[slot]);
        g.fillRoundedRectangle (slotStripBounds[slot], slotCornerRadius);

        const auto text = on ? Palette::light : Palette::light.withAlpha ((juce::uint8) 0xa6);
        // Text colours are set from the toggle state during painting, so a switch change shows
        // after the next repaint.
        slotNameLabels[slot].setColour (juce::Label::textColourId, text);
        slotSelectors[slot].setColour (juce::ComboBox::textColourId, text);
    }
}

void StageModeComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    const float w = (float) W, h = (float) H;
    settingsTable.setBounds (getLocalBounds());

    cornerRadius = 0.01181f * w;
    // Example W = 1000, H = 500: f 30, m 15, t 150, cw 300, ch 135, top 120, gx 25, gy 36.3.
    // Columns start at 24.25, 350 and 675.75, rows at 156.3 and 327.6, and p is 74.
    const int f = (int) (0.03f * w);
    const int m = (int) (0.5f * (float) f);
    closeButton.setBounds (m, m, f, f);
    settingsButton.setBounds (W - f - m, m, f, f);

    const int t = (int) (0.3f * h);
    sceneNameLabel.setBounds (0, 0, W, t);
    sceneNameLabel.setFont (juce::Font (0.55f * (float) t));
    previousButton.setBounds ((int) (0.18f * w), 0, t, t);
    nextButton.setBounds (W - (int) (0.18f * w) - t, 0, t, t);

    const float cw = 0.3f * w, ch = 0.27f * h;
    const float top = (float) t - 0.2f * (float) t;
    const float gx = 0.25f * (w - 3.0f * cw);
    const float gy = 0.33f * (h - top - 2.0f * ch);
    // The outer columns move slightly inward and outward (0.97 and 3.03 of a gap) instead of using
    // exactly even gaps.
    const float columns[] = { 0.97f * gx, 2.0f * gx + cw, 3.03f * gx + 2.0f * cw };
    const float rows[] = { top + gy, top + 2.0f * gy + ch };
    const int p = (int) (0.55f * ch);

    for (int i = 0; i < numSlots; ++i)
    {
        const auto slot = (size_t) i;
        // Slot i sits in column i % 3 and row i / 3; rows has two entries, so the layout has room
        // for six slots.
        const float x = columns[i % 3], y = rows[i / 3];
        slotCardBounds[slot] = { x, y, cw, ch };
        // The strip is the top p pixels of the card; the name label covers it, the power switch
        // sits in its left square, and the selector fills the rest of the card below.
        slotStripBounds[slot] = { x, y, cw, (float) p };
        slotNameLabels[slot].setBounds ((int) x, (int) y, (int) cw, p);
        slotNameLabels[slot].setFont (juce::Font (0.45f * (float) p));
        slotButtons[slot].setBounds ((int) x, (int) y, p, p);
        slotSelectors[slot].setBounds ((int) x, (int) (y + (float) p), (int) cw, (int) (ch - (float) p));
    }
    // The card corners scale with the strip height, for example 29.6 when p is 74.
    slotCornerRadius = 0.4f * (float) p;
}
