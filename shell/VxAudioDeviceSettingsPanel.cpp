/*
 * Shows the settings of one audio device type: device choosers, input and output channel tick
 * lists, sample-rate and buffer-size boxes, and control-panel and reset buttons when the device
 * has its own control panel. A type without separate inputs and outputs gets one shared device
 * chooser. updateAllControls rebuilds these from the manager's current device on construction and
 * on each change message. User choices go through updateConfig or the lists' flipEnablement, which
 * write a changed AudioDeviceSetup back to the manager, and any error opens an alert. The layout
 * grid matches VxAudioDeviceSelectorComponent's, whose area this panel fills.
 */
#include "VxAudioDeviceSettingsPanel.h"

#include "VxAudioDeviceSelectorComponent.h"
#include "VxConstants.h"

#include <cmath>

namespace
{
// The rates and sizes the panel offers, out of what a device reports.
bool isOfferedRate (int rate)
{
    // Only these three rates are offered. A device reporting 22050 to 192000 Hz shows just those
    // of the three it has.
    return rate == 44100 || rate == 48000 || rate == 96000;
}

bool isOfferedBufferSize (int size)
{
    // Only powers of two from 32 to 1024 pass. 48 fails because log2 48 ≈ 5.58 has different floor
    // and ceiling, and 16 fails the lower bound.
    return size >= 17 && size <= 1024 && std::floor (std::log2 (size)) == std::ceil (std::log2 (size));
}
} // namespace

VxAudioDeviceSettingsPanel::VxAudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const SetupDetails& details)
    : type (t), setup (details), deviceManager (*details.deviceManager)
{
    for (auto* caption : { &inputCaption, &outputCaption, &sampleRateCaption, &bufferSizeCaption, &deviceCaption })
    {
        caption->setJustificationType (juce::Justification::centredLeft);
        caption->setColour (juce::Label::textColourId, Palette::light);
        addAndMakeVisible (caption);
    }
    VxAudioDeviceSelectorComponent::setMenuColours (lookAndFeel);

    // The scan comes before the first update, so getDeviceNames lists the devices present now.
    type.scanForDevices();
    deviceManager.addChangeListener (this);
    updateAllControls();
}

VxAudioDeviceSettingsPanel::~VxAudioDeviceSettingsPanel()
{
    // The listener is removed first. Each owned box and button is then detached, so none still
    // points at the panel's look-and-feel when it is destroyed.
    deviceManager.removeChangeListener (this);
    for (auto* box : { outputDeviceBox.get(), inputDeviceBox.get(), sampleRateBox.get(), bufferSizeBox.get() })
        if (box != nullptr)
            box->setLookAndFeel (nullptr);
    for (auto* button : { controlPanelButton.get(), resetButton.get() })
        if (button != nullptr)
            button->setLookAndFeel (nullptr);
}

void VxAudioDeviceSettingsPanel::paint (juce::Graphics& g)
{
    g.setColour (Palette::dark.withAlpha ((juce::uint8) 0xb2));
    // Both channel areas get the selector's tint: the dark colour at about 70 % opacity.
    for (const auto& area : { inputArea, outputArea })
        g.fillRoundedRectangle (area, 0.035f * area.getHeight());
}

void VxAudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

juce::ComboBox& VxAudioDeviceSettingsPanel::makeBox (std::unique_ptr<juce::ComboBox>& box)
{
    // This replaces any box already held in the given pointer and gives it the panel's combo box
    // style.
    box = std::make_unique<juce::ComboBox>();
    box->setLookAndFeel (&lookAndFeel);
    box->setJustificationType (juce::Justification::centred);
    box->setWantsKeyboardFocus (false);
    box->setComponentID ("setcb");
    addAndMakeVisible (box.get());
    return *box;
}

std::unique_ptr<juce::TextButton> VxAudioDeviceSettingsPanel::makeButton (const juce::String& text,
                                                                          const juce::String& tooltip)
{
    auto button = std::make_unique<juce::TextButton> (text, tooltip);
    VxAudioDeviceSelectorComponent::styleButton (*button, lookAndFeel);
    addAndMakeVisible (button.get());
    return button;
}

juce::ComboBox& VxAudioDeviceSettingsPanel::emptiedOrNewBox (std::unique_ptr<juce::ComboBox>& box)
{
    // An existing box is emptied and its handler dropped, so filling it cannot call updateConfig.
    // Callers attach onChange again once the selection is set.
    if (box == nullptr)
        return makeBox (box);
    box->clear (juce::dontSendNotification);
    box->onChange = nullptr;
    return *box;
}

void VxAudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& box, bool isInputs)
{
    // For example, the names A and B get IDs 1 and 2, and "<< NONE >>" gets ID −1, which stays
    // selected until showCorrectDeviceName picks the open device.
    box.clear (juce::dontSendNotification);
    const auto names = type.getDeviceNames (isInputs);
    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);
    box.addItem ("<< NONE >>", -1);
    box.setSelectedId (-1, juce::dontSendNotification);
}

void VxAudioDeviceSettingsPanel::showCorrectDeviceName (juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;
    auto* device = deviceManager.getCurrentAudioDevice();
    // The result is −1 when no device is open or the open device is not in this type's list on
    // that side, which selects NONE.
    const int index = device != nullptr ? type.getIndexOfDevice (device, isInput) : -1;
    box->setSelectedId (index >= 0 ? index + 1 : -1, juce::dontSendNotification);
}

void VxAudioDeviceSettingsPanel::updateControlPanelButton()
{
    if (controlPanelButton != nullptr)
        controlPanelButton->setLookAndFeel (nullptr);
    controlPanelButton = nullptr;

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        controlPanelButton = makeButton (TRANS ("CONTROL PANEL"), TRANS ("Opens the device's own control panel"));
        controlPanelButton->onClick = [this] { showDeviceControlPanel(); };
    }
    resized();
}

void VxAudioDeviceSettingsPanel::updateResetButton()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    // Unlike the control panel button, an existing reset button is kept. It is removed only once
    // the device has no control panel.
    if (device != nullptr && device->hasControlPanel())
    {
        if (resetButton == nullptr)
        {
            resetButton = makeButton (TRANS ("RESET DEVICE"),
                                      TRANS ("Resets the audio interface - sometimes needed after changing a device's "
                                             "properties in its custom control panel"));
            resetButton->onClick = [this] { resetDevice(); };
        }
        resized();
    }
    else if (resetButton != nullptr)
    {
        resetButton->setLookAndFeel (nullptr);
        resetButton = nullptr;
    }
}

void VxAudioDeviceSettingsPanel::updateAllControls()
{
    // A type with shared inputs and outputs always gets the output box. It then acts as the single
    // device chooser, which resized() puts under deviceCaption.
    if (setup.maxNumOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceBox == nullptr)
            makeBox (outputDeviceBox).onChange = [this] { updateConfig (true, false, false, false); };
        addNamesToDeviceBox (*outputDeviceBox, false);
    }
    showCorrectDeviceName (outputDeviceBox.get(), false);

    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceBox == nullptr)
            makeBox (inputDeviceBox).onChange = [this] { updateConfig (false, true, false, false); };
        addNamesToDeviceBox (*inputDeviceBox, true);
    }
    showCorrectDeviceName (inputDeviceBox.get(), true);

    updateControlPanelButton();
    updateResetButton();

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        // A list only appears when there is a choice to make. With a minimum of 2 and a device
        // with 2 outputs, minChannels < deviceChannels fails and any list is removed.
        const auto updateList = [this, device] (std::unique_ptr<ChannelSelectorListBox>& list, bool isInput)
        {
            const int maxChannels = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
            const int minChannels = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
            const int deviceChannels = (isInput ? device->getInputChannelNames() : device->getOutputChannelNames()).size();
            if (maxChannels > 0 && minChannels < deviceChannels)
            {
                if (list == nullptr)
                {
                    list = std::make_unique<ChannelSelectorListBox> (
                        setup, isInput ? ChannelSelectorListBox::audioInputType : ChannelSelectorListBox::audioOutputType,
                        isInput ? TRANS ("(no audio input channels found)") : TRANS ("(no audio output channels found)"));
                    addAndMakeVisible (list.get());
                }
                list->refresh();
            }
            else
            {
                list = nullptr;
            }
        };
        updateList (outputChannelList, false);
        updateList (inputChannelList, true);

        emptiedOrNewBox (sampleRateBox);
        // The item ID is the rounded rate itself, and repeats are dropped. Rates of 48000.0 and
        // 47999.9 both round to 48000 and give one item.
        for (const auto rate : device->getAvailableSampleRates())
        {
            const int rounded = juce::roundToInt (rate);
            if (isOfferedRate (rounded) && sampleRateBox->indexOfItemId (rounded) < 0)
                sampleRateBox->addItem (juce::String (rounded) + " Hz", rounded);
        }
        // setText shows the current rate even when it is not offered. In that case no item is
        // selected, getSelectedId() is 0, and updateConfig's > 0 check ignores the box.
        sampleRateBox->setText (juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz",
                                juce::dontSendNotification);
        // The handler is attached only after filling and selecting, so this rebuild does not feed
        // back into updateConfig.
        sampleRateBox->onChange = [this] { updateConfig (false, false, true, false); };

        emptiedOrNewBox (bufferSizeBox);
        for (const auto size : device->getAvailableBufferSizes())
            if (isOfferedBufferSize (size) && bufferSizeBox->indexOfItemId (size) < 0)
                bufferSizeBox->addItem (juce::String (size) + " samples", size);
        // If the current size is not one of the offered ones, no item is selected and the box
        // shows empty.
        bufferSizeBox->setSelectedId (device->getCurrentBufferSizeSamples(), juce::dontSendNotification);
        bufferSizeBox->onChange = [this] { updateConfig (false, false, false, true); };
    }
    else
    {
        // With no open device, the channel lists and the rate and size boxes are removed and the
        // device boxes fall back to NONE.
        inputChannelList = nullptr;
        outputChannelList = nullptr;
        for (auto* box : { &sampleRateBox, &bufferSizeBox })
        {
            if (*box != nullptr)
                (*box)->setLookAndFeel (nullptr);
            box->reset();
        }
        for (auto* box : { outputDeviceBox.get(), inputDeviceBox.get() })
            if (box != nullptr)
                box->setSelectedId (-1, juce::dontSendNotification);
    }

    // sendLookAndFeelChange makes any children created during this pass pick up the colours, and
    // resized() places them.
    sendLookAndFeelChange();
    resized();
}

void VxAudioDeviceSettingsPanel::updateConfig (bool outputChanged, bool inputChanged, bool sampleRateChanged,
                                               bool bufferSizeChanged)
{
    // Starting from the manager's current setup keeps every field except the one the user changed.
    auto config = deviceManager.getAudioDeviceSetup();
    juce::String error;

    if (outputChanged || inputChanged)
    {
        // NONE (ID −1) or no selection (ID 0) gives an empty name, which asks for no device on
        // that side.
        const auto chosenName = [] (juce::ComboBox* box)
        { return box != nullptr && box->getSelectedId() >= 0 ? box->getText() : juce::String(); };

        if (outputDeviceBox != nullptr)
            config.outputDeviceName = chosenName (outputDeviceBox.get());
        if (inputDeviceBox != nullptr)
            config.inputDeviceName = chosenName (inputDeviceBox.get());
        // A type without separate inputs and outputs uses one device for both sides, so the input
        // name copies the output name.
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // Only the side that changed falls back to its default channels; the other side keeps its
        // explicit channel choice.
        if (inputChanged)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = deviceManager.setAudioDeviceSetup (config, true);

        // After the attempt, the boxes are reset to what the manager actually has open; a failed
        // open shows NONE.
        showCorrectDeviceName (inputDeviceBox.get(), true);
        showCorrectDeviceName (outputDeviceBox.get(), false);
        updateControlPanelButton();
        resized();
    }
    else if (sampleRateChanged && sampleRateBox != nullptr && sampleRateBox->getSelectedId() > 0)
    {
        // The item ID is the rate in Hz, so for example 48000 goes straight into the setup.
        config.sampleRate = sampleRateBox->getSelectedId();
        error = deviceManager.setAudioDeviceSetup (config, true);
    }
    else if (bufferSizeChanged && bufferSizeBox != nullptr && bufferSizeBox->getSelectedId() > 0)
    {
        // Likewise, the item ID is the buffer size in samples.
        config.bufferSize = bufferSizeBox->getSelectedId();
        error = deviceManager.setAudioDeviceSetup (config, true);
    }

    if (error.isNotEmpty())
        showError (error);
}

void VxAudioDeviceSettingsPanel::showError (const juce::String& error)
{
    // Nothing waits for the answer: the window closes itself on OK, and a newer error replaces it.
    messageBox = std::make_unique<juce::AlertWindow> (TRANS ("Error when trying to open audio device!"), error,
                                                      juce::MessageBoxIconType::WarningIcon);
    messageBox->addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    // A newer error replaces messageBox and deletes the old window. The SafePointer is then null,
    // so that window's late callback does nothing.
    juce::Component::SafePointer<juce::AlertWindow> box (messageBox.get());
    messageBox->enterModalState (true, juce::ModalCallbackFunction::create ([box] (int)
                                                                            {
                                                                                if (box != nullptr)
                                                                                    box->setVisible (false);
                                                                            }),
                                 false);
}

void VxAudioDeviceSettingsPanel::showDeviceControlPanel()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;

    // The device's own panel runs its own loop; a blank modal component keeps the program's windows
    // from taking clicks meanwhile.
    juce::Component blocker;
    blocker.setOpaque (true);
    blocker.addToDesktop (0);
    blocker.enterModalState (false);

    // When showControlPanel() returns true, the device is reopened to take on any new settings,
    // and the program's window is brought back to the front.
    if (device->showControlPanel())
    {
        resetDevice();
        if (auto* top = getTopLevelComponent())
            top->toFront (true);
    }
}

void VxAudioDeviceSettingsPanel::resetDevice()
{
    // Closing and then restarting reopens the manager's last setup with a fresh device object.
    deviceManager.closeAudioDevice();
    deviceManager.restartLastAudioDevice();
}

void VxAudioDeviceSettingsPanel::resized()
{
    // This uses the same grid as the selector. For W = 1000 and H = 600: col = 450, margin = 33,
    // row = 42, gap = 19.
    const int W = getWidth(), H = getHeight();
    const int col = (int) (0.45 * W);
    const int margin = (int) (W * 0.10000002 / 3);
    const int row = (int) (0.07 * H);
    const int gap = (int) (0.033 * H);

    for (auto* caption : { &inputCaption, &outputCaption, &sampleRateCaption, &bufferSizeCaption, &deviceCaption })
        VxAudioDeviceSelectorComponent::setCaptionFont (*caption, 0.7f * (float) row);

    inputCaption.setBounds (margin, gap + row, col, row);
    outputCaption.setBounds (W - margin - col, gap + row, col, row);
    deviceCaption.setBounds (outputCaption.getX(), 0, col, row);
    sampleRateCaption.setBounds (margin, (int) (0.5 * H), col, row);
    bufferSizeCaption.setBounds (margin, sampleRateCaption.getBottom() + gap, col, row);

    // The channel areas run from below the second caption row to one gap above the sample-rate
    // row. In the example, areaY = 122 and areaH = 300 − 19 − 122 = 159.
    const int areaY = outputCaption.getBottom() + gap;
    const int areaH = sampleRateCaption.getY() - gap - areaY;
    inputArea = juce::Rectangle<int> (inputCaption.getX(), areaY, col, areaH).toFloat();
    outputArea = juce::Rectangle<int> (outputCaption.getX(), areaY, col, areaH).toFloat();
    repaint();

    // This is the same row rule as the MIDI list: at least 24 px; 159 / 5.6 gives 28.
    const int listRow = juce::jmax (24, (int) ((float) areaH / 5.6f));
    const int half = (int) (0.5 * col);

    if (inputDeviceBox != nullptr)
        inputDeviceBox->setBounds ((int) inputArea.getRight() - half, inputCaption.getY(), half, row);

    if (outputDeviceBox != nullptr)
    {
        // With separate devices, each box sits at the right of its own caption. A shared device
        // gets a single box beside deviceCaption on the top row.
        if (type.hasSeparateInputsAndOutputs())
        {
            deviceCaption.setVisible (false);
            outputDeviceBox->setBounds ((int) outputArea.getRight() - half, outputCaption.getY(), half, row);
        }
        else
        {
            deviceCaption.setVisible (true);
            outputDeviceBox->setBounds (deviceCaption.getRight() - half, 0, half, row);
        }
    }

    if (sampleRateBox != nullptr)
    {
        sampleRateBox->setBounds (sampleRateCaption.getRight() - half, sampleRateCaption.getY(), half, row);
        sampleRateBox->setVisible (true);
    }
    if (bufferSizeBox != nullptr)
    {
        bufferSizeBox->setBounds (bufferSizeCaption.getRight() - half, bufferSizeCaption.getY(), half, row);
        bufferSizeBox->setVisible (true);
    }

    for (auto* list : { outputChannelList.get(), inputChannelList.get() })
    {
        if (list == nullptr)
            continue;
        list->setRowHeight (listRow);
        // Each list fills its own area, inset 5 px so that the rounded tint shows around it.
        list->setBounds ((list == outputChannelList.get() ? outputArea : inputArea).toNearestInt().reduced (5));
    }

    // The buttons go one gap below the buffer-size row, inset by 2.5 % of col from either side of
    // the left column. In the example: y = 422, bw = 202, bh = 36, at x = 44 and x = 270.
    const int y = bufferSizeCaption.getBottom() + gap;
    const int bw = (int) (0.45 * col), bh = (int) (0.86 * row);
    const int inset = (int) (col * 0.10000002 * 0.25);
    if (controlPanelButton != nullptr)
        controlPanelButton->setBounds (margin + inset, y, bw, bh);
    if (resetButton != nullptr)
        resetButton->setBounds (margin + col - inset - bw, y, bw, bh);
}

//==============================================================================
VxAudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const SetupDetails& details, BoxType t,
                                                                            const juce::String& message)
    : ListBox ({}, nullptr), setup (details), boxType (t), noItemsMessage (message)
{
    // This list is set up like the MIDI list: transparent over the tinted area, with light ticks
    // and text from the panel's helpers.
    setModel (this);
    setOutlineThickness (0);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    VxAudioDeviceSelectorComponent::setListColours (lookAndFeel);
    setLookAndFeel (&lookAndFeel);
}

VxAudioDeviceSettingsPanel::ChannelSelectorListBox::~ChannelSelectorListBox()
{
    // The ListBox base outlives the member lookAndFeel, so the pointer to that member is cleared
    // in the destructor body.
    setLookAndFeel (nullptr);
}

void VxAudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    // The items are cleared first, so without an open device the list is empty and shows its
    // message.
    items.clear();
    if (auto* device = setup.deviceManager->getCurrentAudioDevice())
        items = boxType == audioInputType ? device->getInputChannelNames() : device->getOutputChannelNames();
    updateContent();
    repaint();
}

int VxAudioDeviceSettingsPanel::ChannelSelectorListBox::getNumRows()
{
    return items.size();
}

void VxAudioDeviceSettingsPanel::ChannelSelectorListBox::paint (juce::Graphics& g)
{
    if (! contentUpToDate)
    {
        contentUpToDate = true;
        updateContent();
    }

    // The empty message is half a row high here, smaller than in the MIDI list.
    VxAudioDeviceSelectorComponent::paintListBackground (*this, g, items.isEmpty(), noItemsMessage,
                                                         0.5f * (float) getRowHeight());
}

bool VxAudioDeviceSettingsPanel::ChannelSelectorListBox::isChannelEnabled (int row) const
{
    const auto config = setup.deviceManager->getAudioDeviceSetup();
    // The state is read live from the manager's setup. A bit past the highest set one reads false,
    // so such a row shows unticked.
    return (boxType == audioInputType ? config.inputChannels : config.outputChannels)[row];
}

void VxAudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g, int width,
                                                                           int height, bool)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    // Each row is filled with the transparent list background before the tick and name are drawn.
    g.fillAll (findColour (juce::ListBox::backgroundColourId));

    VxAudioDeviceSelectorComponent::paintTickRow (*this, g, items[row], width, height, isChannelEnabled (row));
}

void VxAudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);
    // A click in the tick column, like a double-click, can only turn a channel on. Return is the
    // only way to turn one off from here, and that is still held to the minimum.
    if (e.x < getRowHeight() && ! isChannelEnabled (row))
        flipEnablement (row);
}

void VxAudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (! isChannelEnabled (row))
        flipEnablement (row);
}

void VxAudioDeviceSettingsPanel::ChannelSelectorListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

void VxAudioDeviceSettingsPanel::ChannelSelectorListBox::flipEnablement (int row)
{
    // This guards against a row of −1 from Return with no selection, and against rows past the
    // channel list.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    auto config = setup.deviceManager->getAudioDeviceSetup();
    const bool isInput = boxType == audioInputType;
    auto& channels = isInput ? config.inputChannels : config.outputChannels;
    (isInput ? config.useDefaultInputChannels : config.useDefaultOutputChannels) = false;
    const int minimum = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const int maximum = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
    const int numOn = channels.countNumberOfSetBits();

    // A channel that is on only turns off while more than the minimum are on. With a minimum of 1
    // and only channel 0 on, nothing changes.
    if (channels[row])
    {
        if (numOn > minimum)
            channels.setBit (row, false);
    }
    else
    {
        if (numOn >= maximum)
        {
            // Make room: the first channel on when the clicked one lies above it, else the highest.
            const int first = channels.findNextSetBit (0);
            channels.setBit (row > first ? first : channels.getHighestBit(), false);
        }
        channels.setBit (row, true);
    }

    // There is no repaint here; the manager's change message reaches the panel, whose
    // updateAllControls calls refresh on this list.
    setup.deviceManager->setAudioDeviceSetup (config, true);
}
