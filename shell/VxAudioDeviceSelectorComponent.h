#pragma once

#include "VxAudioDeviceSettingsPanel.h"
#include "VxLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/*  The application's audio and MIDI device settings, shown inside the editor's audio-settings
    overlay: on the left the audio driver and the device settings panel, on the right the MIDI inputs
    with the Bluetooth MIDI button. Every choice goes straight to the device manager, whose change
    messages rebuild the controls; the selector keeps nothing of its own.

    Message thread only. */
class VxAudioDeviceSelectorComponent : public juce::Component,
                                       private juce::ChangeListener
{
public:
    VxAudioDeviceSelectorComponent (juce::AudioDeviceManager& deviceManager, int minInputChannels,
                                    int maxInputChannels, int minOutputChannels, int maxOutputChannels,
                                    bool showMidiInputOptions, bool showMidiOutputSelector,
                                    bool showChannelsAsStereoPairs, bool hideAdvancedOptions);
    ~VxAudioDeviceSelectorComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateAllControls();
    void updateDeviceType();
    void handleBluetoothButton();

    // One line of text in a row of the MIDI or channel lists: the list's text colour, half as
    // opaque when the item is off.
    static void drawTextLayout (juce::Graphics& g, juce::Component& list, const juce::String& text,
                                juce::Rectangle<int> bounds, bool enabled);

    // The parts of a tick list (MIDI inputs here, channels in the panel): the background with the
    // message of an empty list, and a row with its tick box and name.
    static void paintListBackground (juce::ListBox& list, juce::Graphics& g, bool isEmpty, const juce::String& noItemsMessage,
                                     float messageHeight);
    static void paintTickRow (juce::ListBox& list, juce::Graphics& g, const juce::String& name, int width, int height,
                              bool ticked);

    // Styling shared with the device settings panel.
    static void setMenuColours (juce::LookAndFeel& lookAndFeel);
    static void setListColours (juce::LookAndFeel& lookAndFeel);
    static void setCaptionFont (juce::Label& caption, float height);
    static void styleButton (juce::TextButton& button, juce::LookAndFeel& lookAndFeel);

    // Where the MIDI list finds its inputs and their enabled state. By default the system's MIDI
    // inputs (ALSA sequencer ports) and the device manager; a machine without any can be given
    // inputs of its own.
    struct MidiInputs
    {
        std::function<juce::Array<juce::MidiDeviceInfo>()> available;
        std::function<bool (const juce::String& identifier)> isEnabled;
        std::function<void (const juce::String& identifier, bool enabled)> setEnabled;
    };

    class VxMidiInputSelectorComponentListBox : public juce::ListBox,
                                                private juce::ListBoxModel
    {
    public:
        VxMidiInputSelectorComponentListBox (juce::AudioDeviceManager& deviceManager, const juce::String& noItemsMessage);
        ~VxMidiInputSelectorComponentListBox() override;

        void updateDevices();
        void setInputs (MidiInputs newInputs);

        void paint (juce::Graphics& g) override;
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int lastRowSelected) override;

        VxLookAndFeel lookAndFeel;
        juce::AudioDeviceManager& deviceManager;
        const juce::String noItemsMessage;
        juce::Array<juce::MidiDeviceInfo> items;

    private:
        void flipEnablement (int row);
        bool isEnabled (int row) const;

        MidiInputs inputs;
        bool contentUpToDate = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxMidiInputSelectorComponentListBox)
    };

    juce::AudioDeviceManager& deviceManager;
    VxLookAndFeel lookAndFeel;
    std::unique_ptr<juce::ComboBox> deviceTypeBox;
    juce::Label driverCaption { "AUDIO DRIVER", "AUDIO DRIVER" };
    juce::Label driverNameLabel;
    juce::Label midiInputCaption { "MIDI INPUT", "MIDI INPUT" };
    std::unique_ptr<VxAudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;
    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs;
    std::unique_ptr<VxMidiInputSelectorComponentListBox> midiInputList;
    juce::Rectangle<float> midiArea;
    std::unique_ptr<juce::TextButton> bluetoothButton;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxAudioDeviceSelectorComponent)
};
