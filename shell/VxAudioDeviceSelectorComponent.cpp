/*
 * Builds the audio and MIDI settings page: a driver chooser, a VxAudioDeviceSettingsPanel for the
 * current driver, a MIDI input tick list and a Bluetooth MIDI button. The driver chooser is a
 * combo box when several drivers exist and a fixed label otherwise. Every choice is written into
 * the AudioDeviceManager. Its change messages call updateAllControls, which builds a new settings
 * panel when none exists or the driver name changed, refreshes the MIDI list and lays everything
 * out again. The static helpers for colours, caption fonts, buttons and tick-list painting are
 * also called by the settings panel, so both parts look alike.
 */
#include "VxAudioDeviceSelectorComponent.h"

#include "VxConstants.h"

#include <juce_audio_utils/juce_audio_utils.h>

void VxAudioDeviceSelectorComponent::setMenuColours (juce::LookAndFeel& lf)
{
    lf.setColour (juce::PopupMenu::backgroundColourId, Palette::dark);
    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::dark.brighter (0.1f));
}

// Both tick colours are the same light colour. Rows that are off are told apart by the unticked
// box and by drawTextLayout's halved text alpha.
void VxAudioDeviceSelectorComponent::setListColours (juce::LookAndFeel& lf)
{
    lf.setColour (juce::ToggleButton::tickColourId, Palette::light);
    lf.setColour (juce::ToggleButton::tickDisabledColourId, Palette::light);
    lf.setColour (juce::ScrollBar::thumbColourId, Palette::light);
    lf.setColour (juce::ListBox::textColourId, Palette::light);
}

// The font is only set when it differs, because resized() runs after every device change and calls
// this for each caption.
void VxAudioDeviceSelectorComponent::setCaptionFont (juce::Label& caption, float height)
{
    const juce::Font font (height, juce::Font::plain);
    if (caption.getFont() != font)
        caption.setFont (font);
}

void VxAudioDeviceSelectorComponent::styleButton (juce::TextButton& button, juce::LookAndFeel& lf)
{
    // The given look-and-feel must outlive the button; owners call setLookAndFeel (nullptr) on
    // their buttons before they go. With keyboard focus off, clicking the button does not take
    // focus.
    button.setLookAndFeel (&lf);
    button.setColour (juce::TextButton::textColourOffId, Palette::light);
    button.setColour (juce::TextButton::textColourOnId, Palette::light.darker (0.05f));
    button.setWantsKeyboardFocus (false);
    button.setComponentID ("stxt");
}

void VxAudioDeviceSelectorComponent::drawTextLayout (juce::Graphics& g, juce::Component& list, const juce::String& text,
                                                     juce::Rectangle<int> bounds, bool enabled)
{
    const auto colour = list.findColour (juce::ListBox::textColourId, true);
    // An item that is off gets half the list colour's alpha. For example, alpha 255 becomes 128,
    // and the jmin keeps the result within the 0..255 a uint8 can hold.
    const auto alpha = juce::jmin (255, juce::roundToInt (colour.getAlpha() * (enabled ? 1.0f : 0.5f)));

    juce::AttributedString line;
    line.setJustification (juce::Justification::centredLeft);
    line.setWordWrap (juce::AttributedString::none);
    // The font height is 60 % of the row, so a 28 px row gets 16.8 px text. With word wrap off, a
    // long name stays on one line.
    line.append (text, juce::Font ((float) bounds.getHeight() * 0.6f, juce::Font::plain),
                 colour.withAlpha ((juce::uint8) alpha));

    juce::TextLayout layout;
    // The layout is built for the bounds' width and height, then drawn into those same bounds, so
    // centredLeft centres it vertically within the row.
    layout.createLayout (line, (float) bounds.getWidth(), (float) bounds.getHeight());
    layout.draw (g, bounds.toFloat());
}

void VxAudioDeviceSelectorComponent::paintListBackground (juce::ListBox& list, juce::Graphics& g, bool isEmpty,
                                                          const juce::String& noItemsMessage, float messageHeight)
{
    // The background colour comes first; both lists set it to transparent, so the owner's tinted
    // rounded area shows through.
    g.fillAll (list.findColour (juce::ListBox::backgroundColourId));

    if (isEmpty)
    {
        g.setColour (Palette::light);
        g.setFont (messageHeight);
        // The empty-list message is centred in the whole list. The final true lets drawText
        // shorten a message too wide for the box with an ellipsis.
        g.drawText (noItemsMessage, list.getLocalBounds(), juce::Justification::centred, true);
    }
}

void VxAudioDeviceSelectorComponent::paintTickRow (juce::ListBox& list, juce::Graphics& g, const juce::String& name,
                                                   int width, int height, bool ticked)
{
    // The tick box is a square of three quarters of the row height, right-aligned inside the first
    // row-height-wide column and centred vertically. A 28 px row gives a 21 px box at x = 7, y =
    // 3.5.
    const float side = 0.75f * (float) height;
    list.getLookAndFeel().drawTickBox (g, list, (float) list.getRowHeight() - side, ((float) height - side) / 2.0f, side,
                                       side, ticked, true, true, false);

    // Text starts 5 px after the tick column. That same column, e.x < getRowHeight(), is what the
    // click handlers treat as a click on the tick.
    const int x = list.getRowHeight() + 5;
    drawTextLayout (g, list, name, { x, 0, width - x, height }, ticked);
}

namespace
{
// The driver to offer when none is chosen yet: the first one that has devices now (JACK once its
// server runs), else the first one (ALSA).
juce::String driverToPreselect (const juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    // Each type it reaches is rescanned, and the first with any input or output device name wins.
    // When none has devices, the first type is returned, which needs a non-empty array; the only
    // caller checks that.
    for (auto* type : types)
    {
        type->scanForDevices();
        if (! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty())
            return type->getTypeName();
    }
    return types.getFirst()->getTypeName();
}
} // namespace

//==============================================================================
VxAudioDeviceSelectorComponent::VxAudioDeviceSelectorComponent (juce::AudioDeviceManager& dm, int minInputs, int maxInputs,
                                                                int minOutputs, int maxOutputs, bool showMidiInputOptions,
                                                                bool /*showMidiOutputSelector*/, bool stereoPairs,
                                                                bool /*hideAdvancedOptions*/)
    : deviceManager (dm),
      minOutputChannels (minOutputs),
      maxOutputChannels (maxOutputs),
      minInputChannels (minInputs),
      maxInputChannels (maxInputs),
      showChannelsAsStereoPairs (stereoPairs)
{
    setMenuColours (lookAndFeel);

    for (auto* caption : { &driverCaption, &midiInputCaption })
        caption->setJustificationType (juce::Justification::centredLeft);
    driverNameLabel.setJustificationType (juce::Justification::centred);
    for (auto* caption : { &driverCaption, &driverNameLabel, &midiInputCaption })
        caption->setColour (juce::Label::textColourId, Palette::light);

    const auto& types = deviceManager.getAvailableDeviceTypes();
    if (types.size() > 1)
    {
        deviceTypeBox = std::make_unique<juce::ComboBox>();
        // Item IDs are the index plus one, because ComboBox IDs cannot be 0. updateAllControls and
        // updateDeviceType subtract one to get back the index into getAvailableDeviceTypes().
        for (int i = 0; i < types.size(); ++i)
            deviceTypeBox->addItem (types.getUnchecked (i)->getTypeName(), i + 1);
        deviceTypeBox->setLookAndFeel (&lookAndFeel);
        deviceTypeBox->setJustificationType (juce::Justification::centred);
        deviceTypeBox->setWantsKeyboardFocus (false);
        deviceTypeBox->setComponentID ("setcb");
        deviceTypeBox->onChange = [this] { updateDeviceType(); };
    }
    // A single driver shows as a plain label with that driver's own name.
    const auto driverName = types.isEmpty() ? juce::String() : types.getFirst()->getTypeName();
    driverNameLabel.setName (driverName);
    driverNameLabel.setText (driverName, juce::dontSendNotification);
    // The label is visible only when there is no combo box; resized() later puts the box where the
    // label is.
    driverNameLabel.setVisible (deviceTypeBox == nullptr);

    addAndMakeVisible (driverCaption);
    addChildComponent (driverNameLabel);
    addAndMakeVisible (midiInputCaption);
    midiInputCaption.setVisible (showMidiInputOptions);

    // The MIDI list only exists when asked for. Otherwise the caption is hidden and midiInputList
    // stays null, which resized() and updateAllControls check.
    if (showMidiInputOptions)
        midiInputList = std::make_unique<VxMidiInputSelectorComponentListBox> (
            deviceManager, "(" + TRANS ("No MIDI inputs available") + ")");

    // Linux has no Bluetooth MIDI pairing: the button keeps its place, disabled, and says why.
    const bool pairingAvailable = juce::BluetoothMidiDevicePairingDialogue::isAvailable();
    bluetoothButton = std::make_unique<juce::TextButton> (TRANS ("BLUETOOTH MIDI"));
    bluetoothButton->setTooltip (pairingAvailable ? TRANS ("Scan for Bluetooth MIDI devices")
                                                  : TRANS ("Bluetooth MIDI pairing is not available on this system"));
    bluetoothButton->setEnabled (pairingAvailable);
    styleButton (*bluetoothButton, lookAndFeel);
    bluetoothButton->onClick = [this] { handleBluetoothButton(); };

    // Without any device at start-up the manager has no driver: the box would stay empty and no
    // device lists would show until the player picked one.
    if (deviceManager.getCurrentAudioDeviceType().isEmpty() && ! types.isEmpty())
        deviceManager.setCurrentAudioDeviceType (driverToPreselect (types), false);

    // The listener is registered before the first update so that every later change in the manager
    // rebuilds the controls. updateAllControls also performs the first layout through resized().
    deviceManager.addChangeListener (this);
    updateAllControls();

    // These are added after updateAllControls; the settings panel it creates is inserted at the
    // back, so these stay above it.
    if (deviceTypeBox != nullptr)
        addAndMakeVisible (deviceTypeBox.get());
    if (midiInputList != nullptr)
        addAndMakeVisible (midiInputList.get());
    addAndMakeVisible (bluetoothButton.get());
}

VxAudioDeviceSelectorComponent::~VxAudioDeviceSelectorComponent()
{
    // The listener is removed first so that no change message reaches a half-destroyed selector.
    // The children are then detached from the shared look-and-feel and released, so none refers to
    // it when it is destroyed.
    deviceManager.removeChangeListener (this);
    if (deviceTypeBox != nullptr)
        deviceTypeBox->setLookAndFeel (nullptr);
    bluetoothButton->setLookAndFeel (nullptr);
    bluetoothButton = nullptr;
    midiInputList = nullptr;
    audioDeviceSettingsComp = nullptr;
    deviceTypeBox = nullptr;
}

void VxAudioDeviceSelectorComponent::paint (juce::Graphics& g)
{
    // The MIDI area is tinted with the dark palette colour at about 70 % opacity, with a corner
    // radius of 3.5 % of the area's height.
    g.setColour (Palette::dark.withAlpha ((juce::uint8) 0xb2));
    g.fillRoundedRectangle (midiArea, 0.035f * midiArea.getHeight());
}

void VxAudioDeviceSelectorComponent::resized()
{
    // All sizes are proportional. For W = 1000 and H = 600: col = 450, margin = 33, row = 42, gap
    // = 19. The settings panel uses the same grid, so their captions line up.
    const int W = getWidth(), H = getHeight();
    const int col = (int) (0.45 * W);
    const int margin = (int) (W * 0.10000002 / 3);
    const int row = (int) (0.07 * H);
    const int gap = (int) (0.033 * H);

    for (auto* caption : { &driverCaption, &driverNameLabel, &midiInputCaption })
        setCaptionFont (*caption, 0.7f * (float) row);

    driverCaption.setBounds (margin, 0, col, row);
    const int half = (int) (0.5 * col);
    // The driver name takes the right half of the caption column; in the example, x = 258 and
    // width = 225.
    driverNameLabel.setBounds (margin + col - half, 0, half, row);
    midiInputCaption.setBounds (W - margin - col, (int) (0.5 * H), col, row);

    if (deviceTypeBox != nullptr)
    {
        // The combo box takes the label's place, and the label stays hidden.
        deviceTypeBox->setBounds (driverNameLabel.getBounds());
        driverNameLabel.setVisible (false);
    }

    if (audioDeviceSettingsComp != nullptr)
    {
        // The settings panel covers the whole selector and lays out its own children over the left
        // column and the upper right part.
        audioDeviceSettingsComp->resized();
        audioDeviceSettingsComp->setBounds (0, 0, W, H);
    }

    // The MIDI area sits below its caption, which starts at half height. In the example it is at y
    // = 300 + 42 + 19 = 361, with height 300 − 84 − 57 = 159.
    midiArea = { (float) midiInputCaption.getX(), (float) (midiInputCaption.getBottom() + gap), (float) col,
                 0.5f * (float) H - 2.0f * (float) row - 3.0f * (float) gap };
    repaint();

    if (midiInputList != nullptr)
    {
        // There are about 5.6 rows per area, but never fewer than 24 px; 159 / 5.6 gives 28.
        midiInputList->setRowHeight (juce::jmax (24, (int) (midiArea.getHeight() / 5.6f)));
        // The list is inset 5 px inside the rounded area so that the rounded corners stay visible.
        midiInputList->setBounds (midiArea.toNearestInt().reduced (5));
    }

    const float bottom = midiArea.getBottom();
    const int bw = (int) (0.5f * midiArea.getWidth());
    const int bh = (int) (0.44f * ((float) H - bottom));
    // The button is half the area's width, centred under it, and centred vertically in the strip
    // between the area and the bottom edge. In the example: bw = 225, bh = 35, y = 542.
    bluetoothButton->setBounds ((int) (midiArea.getX() + (midiArea.getWidth() - (float) bw) / 2.0f),
                                (int) ((bottom + (float) H - (float) bh) / 2.0f), bw, bh);
}

void VxAudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void VxAudioDeviceSelectorComponent::updateAllControls()
{
    const auto currentType = deviceManager.getCurrentAudioDeviceType();

    // The box text is set without notification, so copying the manager's state does not call
    // updateDeviceType back.
    if (deviceTypeBox != nullptr)
        deviceTypeBox->setText (currentType, juce::dontSendNotification);

    // An existing panel is kept while the driver is unchanged, because the panel listens to the
    // manager itself and updates its own controls.
    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != currentType)
    {
        audioDeviceSettingsCompType = currentType;
        audioDeviceSettingsComp = nullptr;

        // If the box text matches no item, getSelectedId() is 0 and the index is −1. OwnedArray's
        // operator[] then returns nullptr and no panel is built. Without a box, the first type is
        // used.
        const int index = deviceTypeBox != nullptr ? deviceTypeBox->getSelectedId() - 1 : 0;
        if (auto* type = deviceManager.getAvailableDeviceTypes()[index])
        {
            VxAudioDeviceSettingsPanel::SetupDetails details;
            details.deviceManager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;

            audioDeviceSettingsComp = std::make_unique<VxAudioDeviceSettingsPanel> (*type, details);
            // Z-order index 0 puts the panel behind the driver box, the MIDI list and the button
            // wherever they overlap.
            addAndMakeVisible (audioDeviceSettingsComp.get(), 0);
        }
    }

    if (midiInputList != nullptr)
    {
        // This reloads the input snapshot from the MIDI source before the ListBox re-queries the
        // rows.
        midiInputList->updateDevices();
        midiInputList->updateContent();
        midiInputList->repaint();
    }

    resized();
}

void VxAudioDeviceSelectorComponent::updateDeviceType()
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    // This uses the same ID-minus-one mapping as above; nothing selected gives a null type and no
    // change.
    if (auto* type = types[deviceTypeBox->getSelectedId() - 1])
    {
        // The old panel is dropped before the switch, so it gets no change message while the
        // manager changes driver. The updateAllControls call below builds one for the new type.
        audioDeviceSettingsComp = nullptr;
        // The type's device list dates from the start: a JACK server started since then would
        // otherwise be missed, and the switch would open no device at all.
        type->scanForDevices();
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
        updateAllControls();
    }
}

void VxAudioDeviceSelectorComponent::handleBluetoothButton()
{
    // This is checked again at click time as well as through the button's enabled state.
    if (juce::BluetoothMidiDevicePairingDialogue::isAvailable())
        juce::BluetoothMidiDevicePairingDialogue::open();
}

//==============================================================================
VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::VxMidiInputSelectorComponentListBox (
    juce::AudioDeviceManager& dm, const juce::String& message)
    : ListBox ({}, nullptr), deviceManager (dm), noItemsMessage (message)
{
    // By default the list shows the system's MIDI inputs and the manager's enabled flags. The
    // lambdas keep the manager by reference, so it must outlive the list; setInputs replaces all
    // three.
    inputs.available = [] { return juce::MidiInput::getAvailableDevices(); };
    inputs.isEnabled = [&dm] (const juce::String& id) { return dm.isMidiInputDeviceEnabled (id); };
    inputs.setEnabled = [&dm] (const juce::String& id, bool on) { dm.setMidiInputDeviceEnabled (id, on); };

    // The items are loaded before setModel, so the first getNumRows already counts them.
    updateDevices();
    setModel (this);
    setOutlineThickness (0);
    // The background is transparent so the selector's tinted rounded area shows behind the rows.
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setListColours (lookAndFeel);
    setLookAndFeel (&lookAndFeel);
}

VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::~VxMidiInputSelectorComponentListBox()
{
    // The ListBox base is destroyed after the member lookAndFeel, so the pointer to that member is
    // cleared first.
    setLookAndFeel (nullptr);
}

void VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::setInputs (MidiInputs newInputs)
{
    // All three functions must be set, since the list calls each one without a check. The new
    // source is read at once and the rows are redrawn.
    inputs = std::move (newInputs);
    updateDevices();
    updateContent();
    repaint();
}

void VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::updateDevices()
{
    // Rows index into this snapshot until the next call, so the identifiers used for ticking come
    // from it, not from the live device list.
    items = inputs.available();
}

int VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::getNumRows()
{
    return items.size();
}

void VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::paint (juce::Graphics& g)
{
    // The first paint forces one updateContent, so the rows match items even if nothing called it
    // after construction.
    if (! contentUpToDate)
    {
        contentUpToDate = true;
        updateContent();
    }

    paintListBackground (*this, g, items.isEmpty(), noItemsMessage, (float) getRowHeight());
}

bool VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::isEnabled (int row) const
{
    // Nothing is cached; each paint asks the source, so the tick always shows the current enabled
    // state.
    return inputs.isEnabled (items.getReference (row).identifier);
}

void VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::paintListBoxItem (int row, juce::Graphics& g,
                                                                                            int width, int height, bool)
{
    // ListBox also paints rows past the item count to fill its height, so those rows are skipped.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    paintTickRow (*this, g, items.getReference (row).name, width, height, isEnabled (row));
}

void VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::listBoxItemClicked (int row,
                                                                                              const juce::MouseEvent& e)
{
    selectRow (row);
    // A single click only toggles inside the tick column; elsewhere it just selects the row. A
    // double-click anywhere or Return toggles in every case.
    if (e.x < getRowHeight())
        flipEnablement (row);
}

void VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::listBoxItemDoubleClicked (int row,
                                                                                                    const juce::MouseEvent&)
{
    flipEnablement (row);
}

void VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

void VxAudioDeviceSelectorComponent::VxMidiInputSelectorComponentListBox::flipEnablement (int row)
{
    // This guards against a row of −1, as Return gives with no selection, and against a row that
    // is out of date.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;
    const auto& id = items.getReference (row).identifier;
    inputs.setEnabled (id, ! inputs.isEnabled (id));
    // Only this row is repainted, to show the new tick.
    repaintRow (row);
}
