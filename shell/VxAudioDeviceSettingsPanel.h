#pragma once

#include "VxLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*  The audio device of one device type of the device manager: input and output devices, their
    enabled channels, sample rate and buffer size, and for devices with a control panel of their own
    the buttons that open and reset it. Only the common rates (44100, 48000 and 96000 Hz) and the
    powers of two from 32 to 1024 samples are offered. Every change goes straight to the device
    manager; its change messages rebuild the controls.

    Message thread only. */
class VxAudioDeviceSettingsPanel : public juce::Component,
                                   private juce::ChangeListener
{
public:
    struct SetupDetails
    {
        juce::AudioDeviceManager* deviceManager = nullptr;
        int minNumInputChannels = 1, maxNumInputChannels = 1;
        int minNumOutputChannels = 2, maxNumOutputChannels = 2;
        bool useStereoPairs = false;
    };

    VxAudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const SetupDetails& setup);
    ~VxAudioDeviceSettingsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateAllControls();
    void updateConfig (bool outputChanged, bool inputChanged, bool sampleRateChanged, bool bufferSizeChanged);

    class ChannelSelectorListBox : public juce::ListBox,
                                   private juce::ListBoxModel
    {
    public:
        enum BoxType { audioInputType = 0, audioOutputType = 1 };

        ChannelSelectorListBox (const SetupDetails& setup, BoxType boxType, const juce::String& noItemsMessage);
        ~ChannelSelectorListBox() override;

        void refresh();

        void paint (juce::Graphics& g) override;
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int lastRowSelected) override;

        VxLookAndFeel lookAndFeel;
        const SetupDetails setup;
        const BoxType boxType;
        const juce::String noItemsMessage;
        juce::StringArray items;

    private:
        bool isChannelEnabled (int row) const;
        void flipEnablement (int row);

        bool contentUpToDate = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
    };

    VxLookAndFeel lookAndFeel;
    juce::AudioIODeviceType& type;
    const SetupDetails setup;
    std::unique_ptr<juce::ComboBox> outputDeviceBox, inputDeviceBox, sampleRateBox, bufferSizeBox;
    juce::Label inputCaption { "AUDIO INPUT", "AUDIO INPUT" };
    juce::Label outputCaption { "AUDIO OUTPUT", "AUDIO OUTPUT" };
    juce::Label sampleRateCaption { "SAMPLE RATE", "SAMPLE RATE" };
    juce::Label bufferSizeCaption { "BUFFER SIZE", "BUFFER SIZE" };
    juce::Label deviceCaption { "AUDIO DEVICE", "AUDIO DEVICE" };
    std::unique_ptr<juce::TextButton> controlPanelButton, resetButton;
    juce::Rectangle<float> inputArea, outputArea;
    std::unique_ptr<ChannelSelectorListBox> inputChannelList, outputChannelList;
    // The framework version in use has no scoped message box: the panel owns the open error window.
    std::unique_ptr<juce::AlertWindow> messageBox;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ComboBox& makeBox (std::unique_ptr<juce::ComboBox>& box);
    // A rate or size box without items and without its change action, made when missing.
    juce::ComboBox& emptiedOrNewBox (std::unique_ptr<juce::ComboBox>& box);
    std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, const juce::String& tooltip);
    void addNamesToDeviceBox (juce::ComboBox& box, bool isInputs);
    void showCorrectDeviceName (juce::ComboBox* box, bool isInput);
    void updateControlPanelButton();
    void updateResetButton();
    void showDeviceControlPanel();
    void resetDevice();
    void showError (const juce::String& error);

    juce::AudioDeviceManager& deviceManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxAudioDeviceSettingsPanel)
};
