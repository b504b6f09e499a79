// The audio-settings overlay, the device selector and its device panel, worked with real mouse
// events on Xvfb. The devices are the tests' own (a device type of their own inside a real device
// manager), so that rates, sizes, channels and failures can be chosen; the application's own path
// runs in the end-to-end test with a JACK server.

#include "IOSettingsComponent.h"
#include "UiTestSupport.h"
#include "VxAudioDeviceSelectorComponent.h"
#include "VxAudioDeviceSettingsPanel.h"
#include "VxConstants.h"
#include "VxStandaloneFilterWindow.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <utility>

namespace
{
using uitest::click;
using uitest::clickInPeer;
using uitest::pumpUntil;

// Describes one fake device: its channel counts, the rates and sizes it reports, whether it claims
// a control panel, and, if openError is set, the error that every open returns instead of opening.
struct DeviceSpec
{
    int inputs = 2, outputs = 2;
    // The first rate and the first size also serve as the defaults when open is given 0 for either
    // of them.
    juce::Array<double> rates { 44100.0, 48000.0 };
    juce::Array<int> sizes { 64, 128, 256 };
    bool controlPanel = false;
    juce::String openError;
};

// An AudioIODevice that only records what it is opened with and tells the callback when it starts
// and stops. It never calls the callback to process audio, so the tests run with no hardware.
class FakeDevice : public juce::AudioIODevice
{
public:
    // The device takes the output name as its own, or the input name when the output name is
    // empty.
    FakeDevice (const juce::String& output, const juce::String& input, const juce::String& typeName, DeviceSpec s)
        : AudioIODevice (output.isNotEmpty() ? output : input, typeName), outputName (output), inputName (input),
          spec (std::move (s))
    {
    }

    const juce::String outputName, inputName;
    // close calls stop first, so a callback that is still attached gets audioDeviceStopped before
    // the device is destroyed.
    ~FakeDevice() override { close(); }

    // Names are numbered from 1: four inputs give In 1 to In 4.
    juce::StringArray getOutputChannelNames() override { return names ("Out", spec.outputs); }
    juce::StringArray getInputChannelNames() override { return names ("In", spec.inputs); }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.sizes; }
    int getDefaultBufferSize() override { return spec.sizes.getFirst(); }

    // When openError is set, nothing is recorded and opened stays false, so the manager receives
    // the error text. Otherwise a rate or size of 0 or below falls back to the first listed rate
    // or to the default size. With rates 44100 and 48000, opening at 0 gives 44100.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double r, int size) override
    {
        if (spec.openError.isNotEmpty())
            return spec.openError;
        activeIns = ins;
        activeOuts = outs;
        rate = r > 0 ? r : spec.rates.getFirst();
        bufferSize = size > 0 ? size : getDefaultBufferSize();
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    // The callback hears audioDeviceAboutToStart at once. A null callback is stored as well and
    // leaves isPlaying false.
    void start (juce::AudioIODeviceCallback* cb) override
    {
        callback = cb;
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
    }
    void stop() override
    {
        // std::exchange clears the pointer before the callback is told, so a second stop, such as
        // the one close makes after an explicit stop, does nothing.
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool hasControlPanel() const override { return spec.controlPanel; }

private:
    static juce::StringArray names (const juce::String& prefix, int n)
    {
        juce::StringArray result;
        for (int i = 1; i <= n; ++i)
            result.add (prefix + " " + juce::String (i));
        return result;
    }

    DeviceSpec spec;
    juce::BigInteger activeIns, activeOuts;
    double rate = 0;
    int bufferSize = 0;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// A device type whose devices are described by the test; each name is one device with an input and
// an output side.
class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    // The order of devices is the order that getDeviceNames reports, and index 0 is always given
    // as the default.
    FakeDeviceType (const juce::String& name, std::vector<std::pair<juce::String, DeviceSpec>> d)
        : AudioIODeviceType (name), devices (std::move (d))
    {
    }

    // Scanning does nothing. getDeviceNames reads the vector afresh on every call, which is how a
    // device put in later with add becomes visible.
    void scanForDevices() override {}
    // Inputs and outputs list the same names; the flag that asks for one side or the other is
    // ignored.
    juce::StringArray getDeviceNames (bool) const override
    {
        juce::StringArray names;
        for (const auto& d : devices)
            names.add (d.first);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // The device is looked up by the name of the side asked for. A device of another class, or a
    // name not in the list, gives -1.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        auto* fake = dynamic_cast<FakeDevice*> (device);
        return fake != nullptr ? getDeviceNames (asInput).indexOf (asInput ? fake->inputName : fake->outputName) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // A new FakeDevice is built with a copy of the matching spec, and the output name is tried
    // first. An unknown name gives nullptr.
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        const auto& name = output.isNotEmpty() ? output : input;
        for (const auto& d : devices)
            if (d.first == name)
                return new FakeDevice (output, input, getTypeName(), d.second);
        return nullptr;
    }

    // A device that appears later, as a sound server that starts after the application.
    void add (const juce::String& name, DeviceSpec spec = {}) { devices.emplace_back (name, std::move (spec)); }

private:
    std::vector<std::pair<juce::String, DeviceSpec>> devices;
};

// A device manager that knows only the tests' device types, opened on the first device of the first.
struct FakeDevices
{
    // The types are moved into the manager, which owns them from then on. The manager is
    // initialised for 1 input and 2 output channels with no saved state.
    explicit FakeDevices (std::vector<std::unique_ptr<FakeDeviceType>> types)
    {
        for (auto& t : types)
            manager.addAudioDeviceType (std::move (t));
        manager.initialise (1, 2, nullptr, false);
    }
    // The common case: one driver with a single device called Interface of the given spec.
    explicit FakeDevices (DeviceSpec spec, const juce::String& typeName = "Fake")
        : FakeDevices (one (typeName, { { "Interface", spec } }))
    {
    }
    // Returns a list holding a single type. A test may push more types onto it before passing it
    // to the constructor.
    static std::vector<std::unique_ptr<FakeDeviceType>> one (const juce::String& name,
                                                             std::vector<std::pair<juce::String, DeviceSpec>> d)
    {
        std::vector<std::unique_ptr<FakeDeviceType>> types;
        types.push_back (std::make_unique<FakeDeviceType> (name, std::move (d)));
        return types;
    }
    // The device is closed while the manager and the types it owns are still whole.
    ~FakeDevices() { manager.closeAudioDevice(); }

    juce::AudioDeviceManager manager;
};

// A selector as the application builds it, alone on the desktop at 900 x 600.
struct SelectorOnDesktop
{
    // The selector is built with the same arguments every selector in these tests uses, then sized
    // and put on the desktop. onDesktop records whether that worked, and tests assert it before
    // they send mouse events.
    explicit SelectorOnDesktop (juce::AudioDeviceManager& manager)
        : selector (manager, 1, 1, 2, 2, true, false, false, false)
    {
        selector.setSize (900, 600);
        onDesktop = uitest::putOnDesktop (selector);
    }
    // The pointer is dereferenced on each call, so the panel returned is whichever one the
    // selector holds at that moment.
    VxAudioDeviceSettingsPanel& panel() { return *selector.audioDeviceSettingsComp; }

    VxAudioDeviceSelectorComponent selector;
    bool onDesktop = false;
};

// Collects the item texts in menu order, so that a test can compare a whole menu at once.
juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    return texts;
}

// Clicks a point of a list's row (x as a fraction of the row height, at the row's middle).
void clickRow (juce::ListBox& list, int row, float xInRowHeights)
{
    // getRowPosition with true gives the row relative to the list, so the point is in list
    // coordinates. It is then converted to the peer's top-level component, where the click is
    // delivered. With rows 28 high, 0.6 lands 17 pixels in and 3.0 lands 84 pixels in.
    const auto rowArea = list.getRowPosition (row, true);
    const juce::Point<int> inList { juce::roundToInt (xInRowHeights * (float) list.getRowHeight()), rowArea.getCentreY() };
    auto* peer = list.getPeer();
    clickInPeer (*peer, peer->getComponent().getLocalPoint (&list, inList).toFloat());
}

// Chooses a combo box item as its pop-up menu does. The menu of this framework version follows the
// real pointer of the X server, which events sent through a peer do not move; the end-to-end test
// chooses from a real menu with the X server's pointer.
bool choose (juce::ComboBox& box, int itemId)
{
    // An item id that is not in the box makes the call return false, so the ASSERT around it stops
    // a test whose choice has gone away. The synchronous notification runs the box's handler
    // before setSelectedId returns, and the pumping afterwards lets pending messages run.
    if (box.indexOfItemId (itemId) < 0)
        return false;
    box.setSelectedId (itemId, juce::sendNotificationSync);
    uitest::pumpFor (20);
    return true;
}
} // namespace

// ---- the overlay ---------------------------------------------------------------------------------

TEST (AudioSettingsOverlay, TitleStripCloseButtonAndContentFollowTheHeight)
{
    // The strip is 14 % of the height: 0.14 x 700 = 98 and 0.14 x 600 = 84. The close button sits
    // a quarter of the strip in, truncated, and is half a strip wide: 24 and 49 for 98, 21 and 42
    // for 84. The title font is 0.7 of the strip, 68.6 and 58.8.
    struct Case
    {
        int w, h, strip;
        juce::Rectangle<int> close;
        float titleFont;
    };
    for (const auto& c : { Case { 910, 700, 98, { 24, 24, 49, 49 }, 68.6f }, Case { 800, 600, 84, { 21, 21, 42, 42 }, 58.8f } })
    {
        IOSettingsComponent overlay;
        overlay.setSize (c.w, c.h);
        overlay.setContent (std::make_unique<juce::Component>());
        EXPECT_EQ (overlay.titleLabel.getBounds(), juce::Rectangle<int> (0, 0, c.w, c.strip)) << c.h;
        EXPECT_EQ (overlay.closeButton.getBounds(), c.close) << c.h;
        EXPECT_FLOAT_EQ (overlay.titleLabel.getFont().getHeight(), c.titleFont) << c.h;
        EXPECT_EQ (overlay.content->getBounds(), juce::Rectangle<int> (0, c.strip, c.w, c.h - c.strip)) << c.h;
        EXPECT_EQ (overlay.closeButton.getButtonText(), iconGlyphs[Icon::remove]);
        EXPECT_EQ (overlay.closeButton.getComponentID(), "icn");
        EXPECT_EQ (overlay.closeButton.getTooltip(), "Close");

        // Resizing the open overlay resizes its content.
        overlay.setSize (c.w / 2, c.h / 2);
        // At half size, 350 high, the strip is (int) (0.14 x 350) = 49 and the content takes the
        // other 301 pixels.
        EXPECT_EQ (overlay.content->getBounds().getY(), (int) (0.14 * (c.h / 2)));
        EXPECT_EQ (overlay.content->getHeight(), c.h / 2 - (int) (0.14 * (c.h / 2)));
    }
}

TEST (AudioSettingsOverlay, CloseButtonHidesTheOverlayAndDeletesItsContent)
{
    IOSettingsComponent overlay;
    overlay.setSize (910, 700);
    ASSERT_TRUE (uitest::putOnDesktop (overlay));
    overlay.setContent (std::make_unique<juce::Component>());
    // A SafePointer becomes null when the component it watches is deleted, which lets the test
    // observe the deletion without touching freed memory.
    juce::Component::SafePointer<juce::Component> first (overlay.content.get());

    // Putting in another content deletes the one before.
    overlay.setContent (std::make_unique<juce::Component>());
    EXPECT_EQ (first.getComponent(), nullptr);
    juce::Component::SafePointer<juce::Component> second (overlay.content.get());

    click (overlay.closeButton);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.content.get(), nullptr);
    EXPECT_EQ (second.getComponent(), nullptr);
    // Once the content is gone, only the overlay's own two children are left.
    EXPECT_EQ (overlay.getNumChildComponents(), 2);
    // A pixel in the former content area now shows the plain background.
    EXPECT_EQ (uitest::pixelAt (overlay, 5, 300), Palette::background);
}

// Inside a plug-in host there are no device settings: the hook builds nothing and nothing shows.
TEST (AudioSettingsOverlay, PluginHostShowsNothing)
{
    FakeDevices devices { DeviceSpec {} };
    // The factory is a static hook, so it is set before any editor exists. The inner block
    // destroys the editor before the hook is reset, and devices, captured by reference, outlives
    // both.
    IOSettingsComponent::deviceSettingsFactory = [&]
    { return std::make_unique<VxAudioDeviceSelectorComponent> (devices.manager, 1, 1, 2, 2, true, false, false, false); };
    {
        uitest::EditorOnDesktop e;
        ASSERT_TRUE (e.onDesktop);
        e.editor->topBar.onShowAudioSettings();
        EXPECT_FALSE (e.editor->ioSettings.isVisible());
        EXPECT_EQ (e.editor->ioSettings.content.get(), nullptr);
    }
    IOSettingsComponent::deviceSettingsFactory = nullptr;
}

// In the application the window installs the selector on its own device manager: each opening
// builds a fresh selector, closing deletes it, and the device settings stay as they were.
TEST (AudioSettingsOverlay, ApplicationWindowOpensAFreshSelectorEachTime)
{
    uitest::ScopedStandalone standalone;
    VxStandaloneFilterWindow window ("TOLVEN", juce::Colours::black, nullptr);
    window.setVisible (true);
    auto* editor = dynamic_cast<VxPluginAudioProcessorEditor*> (window.getMainContent()->getEditor());
    ASSERT_NE (editor, nullptr);
    auto& overlay = editor->ioSettings;
    auto& manager = window.getPluginHolder().deviceManager;

    // Without any device here the window's bar offers the settings: its button opens the overlay.
    auto& bar = window.getMainContent()->getNotificationArea();
    // The notification bar appears asynchronously, so the test waits for it before reading its
    // message.
    ASSERT_TRUE (pumpUntil ([&] { return bar.isShowing(); }));
    ASSERT_EQ (bar.getMessage(), NotificationArea::Message::noAudioDevice);
    click (bar.getButton());
    ASSERT_TRUE (overlay.isVisible());
    auto* selector = dynamic_cast<VxAudioDeviceSelectorComponent*> (overlay.content.get());
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (&selector->deviceManager, &manager);
    // The selector fills the overlay's float content area rounded to whole pixels.
    EXPECT_EQ (selector->getBounds(), overlay.contentArea.toNearestInt());
    // With no driver chosen before, the first opening offers one; from then on the settings stay.
    const auto offered = manager.getCurrentAudioDeviceType();
    EXPECT_TRUE (offered.isNotEmpty());
    juce::Component::SafePointer<juce::Component> first (selector);

    // Opening again while the overlay is open builds a new selector and deletes the one before.
    editor->topBar.onShowAudioSettings();
    EXPECT_EQ (first.getComponent(), nullptr);
    juce::Component::SafePointer<juce::Component> second (overlay.content.get());
    ASSERT_NE (second.getComponent(), nullptr);

    click (overlay.closeButton);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), offered);
}

// The page buttons lie above the overlays. At the default size the tick box of the fourth row of
// the MIDI list is under one of them: while the overlay is open the click there is the overlay's,
// and once it is closed the page buttons work again.
TEST (AudioSettingsOverlay, PageButtonsLeaveTheOverlaysClicksToIt)
{
    uitest::ScopedStandalone standalone;
    FakeDevices devices { DeviceSpec {} };
    IOSettingsComponent::deviceSettingsFactory = [&]
    { return std::make_unique<VxAudioDeviceSelectorComponent> (devices.manager, 1, 1, 2, 2, true, false, false, false); };
    {
        uitest::EditorOnDesktop e;
        ASSERT_TRUE (e.onDesktop);
        auto& editor = *e.editor;
        ASSERT_EQ (editor.getBounds().getWidth(), 910);
        // Reads the fxVisible parameter afresh on each call, so it reflects any page change made
        // since.
        const auto page = [&] { return e.processor->apvts.getRawParameterValue ("fxVisible")->load(); };
        const float pageBefore = page();

        editor.topBar.onShowAudioSettings();
        ASSERT_TRUE (editor.ioSettings.isVisible());
        auto* selector = dynamic_cast<VxAudioDeviceSelectorComponent*> (editor.ioSettings.content.get());
        ASSERT_NE (selector, nullptr);
        auto& list = *selector->midiInputList;
        std::map<juce::String, bool> enabled;
        VxAudioDeviceSelectorComponent::MidiInputs inputs;
        // Six fake inputs make the list long enough to reach under the page buttons. enabled
        // records ticks by identifier, and a key that is not yet in the map reads as false.
        inputs.available = [] {
            juce::Array<juce::MidiDeviceInfo> six;
            for (int i = 0; i < 6; ++i)
                six.add (juce::MidiDeviceInfo ("Pedal " + juce::String (i), "seq-" + juce::String (i)));
            return six;
        };
        inputs.isEnabled = [&] (const juce::String& id) { return enabled[id]; };
        inputs.setEnabled = [&] (const juce::String& id, bool on) { enabled[id] = on; };
        list.setInputs (inputs);
        ASSERT_EQ (list.getNumRows(), 6);

        // The first row whose tick box lies under a page button.
        int row = -1, under = -1;
        // Rows are scanned until one's tick-box point, 0.6 row heights in at the row's centre,
        // falls inside a page button. The point is converted to editor coordinates because the
        // page buttons are the editor's children; if two buttons contained it, the later one would
        // win.
        for (int r = 0; r < list.getNumRows() && row < 0; ++r)
        {
            const auto tickBox = editor.getLocalPoint (&list, juce::Point<int> (juce::roundToInt (0.6f * (float) list.getRowHeight()),
                                                                                list.getRowPosition (r, true).getCentreY()));
            for (int i = 0; i < VxPluginAudioProcessorEditor::numPages; ++i)
                if (editor.pageButtons[(size_t) i].getBounds().contains (tickBox))
                    row = r, under = i;
        }
        ASSERT_GE (row, 0) << "no tick box lies under a page button any more";
        // The button under the tick box must not be the current page, so that clicking it later
        // shows a change.
        ASSERT_NE ((float) under, pageBefore);

        // The click uses the same 0.6 as the search and so lands on that tick box.
        clickRow (list, row, 0.6f);
        EXPECT_TRUE (enabled["seq-" + juce::String (row)]) << "row " << row << " under page button " << under;
        uitest::pumpFor (100);
        // The page is unchanged, so the button under the tick box did not get the click.
        EXPECT_EQ (page(), pageBefore);

        click (editor.ioSettings.closeButton);
        ASSERT_FALSE (editor.ioSettings.isVisible());
        click (editor.pageButtons[(size_t) under]);
        EXPECT_TRUE (pumpUntil ([&] { return page() == (float) under; }));
    }
    IOSettingsComponent::deviceSettingsFactory = nullptr;
}

// ---- the selector --------------------------------------------------------------------------------

TEST (AudioDeviceSelector, LayoutAt900x600WithOneAndWithTwoDrivers)
{
    for (const bool twoTypes : { false, true })
    {
        auto types = FakeDevices::one ("First", { { "Interface", {} } });
        if (twoTypes)
            types.push_back (std::make_unique<FakeDeviceType> ("Second", std::vector<std::pair<juce::String, DeviceSpec>> {
                                                                              { "Other", {} } }));
        FakeDevices devices (std::move (types));
        SelectorOnDesktop s (devices.manager);
        ASSERT_TRUE (s.onDesktop);
        auto& sel = s.selector;

        // With two drivers a combo box takes this place; with one driver, a label naming it takes
        // the same place.
        const juce::Rectangle<int> driverPlace (233, 0, 202, 42);
        EXPECT_EQ (sel.driverCaption.getBounds(), juce::Rectangle<int> (30, 0, 405, 42));
        // 29.4 is 0.7 of the 42-pixel caption height.
        EXPECT_FLOAT_EQ (sel.driverCaption.getFont().getHeight(), 29.4f);
        if (twoTypes)
        {
            ASSERT_NE (sel.deviceTypeBox.get(), nullptr);
            EXPECT_EQ (sel.deviceTypeBox->getBounds(), driverPlace);
            EXPECT_EQ (itemTexts (*sel.deviceTypeBox), juce::StringArray ({ "First", "Second" }));
            EXPECT_EQ (sel.deviceTypeBox->getText(), "First");
            EXPECT_FALSE (sel.driverNameLabel.isVisible());
        }
        else
        {
            EXPECT_EQ (sel.deviceTypeBox.get(), nullptr);
            EXPECT_TRUE (sel.driverNameLabel.isVisible());
            EXPECT_EQ (sel.driverNameLabel.getText(), "First");
            EXPECT_EQ (sel.driverNameLabel.getBounds(), driverPlace);
        }
        EXPECT_EQ (sel.midiInputCaption.getBounds(), juce::Rectangle<int> (465, 300, 405, 42));
        EXPECT_EQ (sel.midiArea, juce::Rectangle<float> (465, 361, 405, 159));
        // The list is inset 5 pixels on each side of the MIDI area: 465 + 5 = 470 and 405 - 10 =
        // 395.
        EXPECT_EQ (sel.midiInputList->getBounds(), juce::Rectangle<int> (470, 366, 395, 149));
        EXPECT_EQ (sel.midiInputList->getRowHeight(), 28);
        EXPECT_EQ (sel.bluetoothButton->getBounds(), juce::Rectangle<int> (566, 542, 202, 35));
        EXPECT_EQ (sel.audioDeviceSettingsComp->getBounds(), sel.getLocalBounds());
        // The device panel is the first child, so every other child of the selector lies above it.
        EXPECT_EQ (sel.getIndexOfChildComponent (sel.audioDeviceSettingsComp.get()), 0);
        // The rounded MIDI panel is painted; the selector around it is not.
        EXPECT_EQ (uitest::pixelAt (sel, 667, 362).getAlpha(), 0xb2);
    }
}

// With no device anywhere at start-up the manager has no driver yet. The selector offers the first
// driver that has devices by now (a server started since), else the first driver, so the device
// settings show at once instead of an empty driver box.
TEST (AudioDeviceSelector, WithoutAnyDeviceTheFirstDriverIsOfferedAtOnce)
{
    struct Case { const char* what; bool serverStartedSince; const char* driver; };
    for (const auto& c : { Case { "nothing anywhere", false, "ALSA" }, Case { "a server started since", true, "JACK" } })
    {
        SCOPED_TRACE (c.what);
        std::vector<std::unique_ptr<FakeDeviceType>> types;
        types.push_back (std::make_unique<FakeDeviceType> ("ALSA", std::vector<std::pair<juce::String, DeviceSpec>> {}));
        types.push_back (std::make_unique<FakeDeviceType> ("JACK", std::vector<std::pair<juce::String, DeviceSpec>> {}));
        // server is a reference taken before the types are moved into the manager. Adding to it
        // after initialise stands for a server that started since.
        auto& server = *types[1];
        FakeDevices devices (std::move (types));
        // initialise found no device in either driver, so none is chosen.
        ASSERT_EQ (devices.manager.getCurrentAudioDeviceType(), "");
        if (c.serverStartedSince)
            server.add ("system");

        SelectorOnDesktop s (devices.manager);
        ASSERT_TRUE (s.onDesktop);
        ASSERT_NE (s.selector.deviceTypeBox, nullptr);
        EXPECT_EQ (s.selector.deviceTypeBox->getText(), c.driver);
        EXPECT_EQ (devices.manager.getCurrentAudioDeviceType(), c.driver);
        ASSERT_NE (s.selector.audioDeviceSettingsComp, nullptr);
        EXPECT_TRUE (s.panel().isVisible());
        // A device opens only when the driver offered has one.
        EXPECT_EQ (devices.manager.getCurrentAudioDevice() != nullptr, c.serverStartedSince);
    }
}

TEST (AudioDeviceSelector, SmallMidiAreaKeepsRowsOf24)
{
    FakeDevices devices { DeviceSpec {} };
    VxAudioDeviceSelectorComponent sel (devices.manager, 1, 1, 2, 2, true, false, false, false);
    sel.setSize (600, 400);
    // At 600 x 400 the MIDI area is less than 140 pixels high, and the rows shrink from 28 to 24.
    ASSERT_LT (sel.midiArea.getHeight(), 140.0f);
    EXPECT_EQ (sel.midiInputList->getRowHeight(), 24);
}

TEST (AudioDeviceSelector, ChoosingTheOtherDriverSwitchesTheManager)
{
    auto types = FakeDevices::one ("First", { { "Interface", {} } });
    types.push_back (std::make_unique<FakeDeviceType> ("Second", std::vector<std::pair<juce::String, DeviceSpec>> {
                                                                     { "Other", { 1, 2, { 48000.0 }, { 128 }, false, {} } } }));
    FakeDevices devices (std::move (types));
    SelectorOnDesktop s (devices.manager);
    ASSERT_TRUE (s.onDesktop);

    ASSERT_TRUE (choose (*s.selector.deviceTypeBox, 2));
    EXPECT_EQ (devices.manager.getCurrentAudioDeviceType(), "Second");
    ASSERT_NE (devices.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.manager.getCurrentAudioDevice()->getName(), "Other");
    EXPECT_EQ (s.selector.audioDeviceSettingsCompType, "Second");
    // The panel refers to the manager's own second type object.
    EXPECT_EQ (&s.panel().type, devices.manager.getAvailableDeviceTypes()[1]);
    EXPECT_EQ (s.panel().sampleRateBox->getText(), "48000 Hz");
    EXPECT_EQ (s.panel().bufferSizeBox->getText(), "128 samples");
}

TEST (AudioDeviceSelector, MidiInputsTickOnlyOnTheTickBox)
{
    FakeDevices devices { DeviceSpec {} };
    SelectorOnDesktop s (devices.manager);
    ASSERT_TRUE (s.onDesktop);
    auto& list = *s.selector.midiInputList;

    // The real path: whatever ALSA sequencer inputs this machine has, in the system's order.
    EXPECT_EQ (list.items, juce::MidiInput::getAvailableDevices());
    EXPECT_EQ (list.noItemsMessage, "(No MIDI inputs available)");

    std::map<juce::String, bool> enabled;
    VxAudioDeviceSelectorComponent::MidiInputs inputs;
    inputs.available = [] { return juce::Array<juce::MidiDeviceInfo> { juce::MidiDeviceInfo ("Pedal board", "seq-1"), juce::MidiDeviceInfo ("Keys", "seq-2") }; };
    inputs.isEnabled = [&] (const juce::String& id) { return enabled[id]; };
    inputs.setEnabled = [&] (const juce::String& id, bool on) { enabled[id] = on; };
    list.setInputs (inputs);
    ASSERT_EQ (list.getNumRows(), 2);

    clickRow (list, 1, 3.0f);   // the name: selects only
    EXPECT_FALSE (enabled["seq-2"]);
    EXPECT_TRUE (list.isRowSelected (1));
    uitest::pumpFor (600);      // two clicks in a row would be a double click, which toggles too
    clickRow (list, 1, 0.6f);   // the tick box
    EXPECT_TRUE (enabled["seq-2"]);
    uitest::pumpFor (600);
    clickRow (list, 1, 0.6f);
    EXPECT_FALSE (enabled["seq-2"]);
    EXPECT_FALSE (enabled["seq-1"]);

    // Without inputs the list says so.
    inputs.available = [] { return juce::Array<juce::MidiDeviceInfo>(); };
    list.setInputs (inputs);
    EXPECT_EQ (list.getNumRows(), 0);
}

TEST (AudioDeviceSelector, BluetoothMidiKeepsItsPlaceDisabledWithAReason)
{
    FakeDevices devices { DeviceSpec {} };
    SelectorOnDesktop s (devices.manager);
    // Only the button's properties are read, so whether the selector reached the desktop is not
    // asserted.
    auto& button = *s.selector.bluetoothButton;
    EXPECT_EQ (button.getButtonText(), "BLUETOOTH MIDI");
    EXPECT_EQ (button.getComponentID(), "stxt");
    EXPECT_FALSE (button.isEnabled());
    EXPECT_EQ (button.getTooltip(), "Bluetooth MIDI pairing is not available on this system");
}

// ---- the device panel ----------------------------------------------------------------------------

TEST (AudioDeviceSettingsPanel, LayoutAt900x600)
{
    DeviceSpec spec;
    spec.inputs = 4;
    spec.outputs = 4;
    spec.controlPanel = true;
    FakeDevices devices { spec };
    SelectorOnDesktop s (devices.manager);
    ASSERT_TRUE (s.onDesktop);
    auto& p = s.panel();

    using R = juce::Rectangle<int>;
    // The columns begin at 30 and 465 and are each 405 wide, with captions 42 high: the same grid
    // as the selector's MIDI section.
    EXPECT_EQ (p.inputCaption.getBounds(), R (30, 61, 405, 42));
    EXPECT_EQ (p.outputCaption.getBounds(), R (465, 61, 405, 42));
    EXPECT_EQ (p.sampleRateCaption.getPosition(), juce::Point<int> (30, 300));
    EXPECT_EQ (p.bufferSizeCaption.getPosition(), juce::Point<int> (30, 361));
    EXPECT_EQ (p.inputArea, juce::Rectangle<float> (30, 122, 405, 159));
    EXPECT_EQ (p.outputArea, juce::Rectangle<float> (465, 122, 405, 159));
    ASSERT_NE (p.inputChannelList.get(), nullptr);
    ASSERT_NE (p.outputChannelList.get(), nullptr);
    EXPECT_EQ (p.inputChannelList->getBounds(), R (35, 127, 395, 149));
    EXPECT_EQ (p.outputChannelList->getBounds(), R (470, 127, 395, 149));
    EXPECT_EQ (p.inputChannelList->getRowHeight(), 28);
    // The device boxes fill the right half of each caption row: 233 + 202 = 435, the left column's
    // right edge.
    EXPECT_EQ (p.inputDeviceBox->getBounds(), R (233, 61, 202, 42));
    EXPECT_EQ (p.outputDeviceBox->getBounds(), R (668, 61, 202, 42));
    EXPECT_EQ (p.sampleRateBox->getX(), 233);
    EXPECT_EQ (p.bufferSizeBox->getX(), 233);
    ASSERT_NE (p.controlPanelButton.get(), nullptr);
    ASSERT_NE (p.resetButton.get(), nullptr);
    EXPECT_EQ (p.controlPanelButton->getBounds(), R (40, 422, 182, 36));
    EXPECT_EQ (p.resetButton->getBounds(), R (243, 422, 182, 36));
    EXPECT_FALSE (p.deviceCaption.isVisible());
    EXPECT_EQ (p.inputChannelList->items, juce::StringArray ({ "In 1", "In 2", "In 3", "In 4" }));
}

TEST (AudioDeviceSettingsPanel, OffersOnlyCommonRatesAndPowerOfTwoSizes)
{
    struct Case
    {
        juce::Array<double> rates;
        juce::Array<int> sizes;
        juce::StringArray rateItems, sizeItems;
        juce::String rateText, sizeText;
    };
    // First case: 32000 and 88200 are dropped, and of the sizes only 32, 64 and 128 remain. The
    // device opens at 14, its first size, which is not an item, so the size box is empty. Second
    // case: 44100.4 is not offered beside 44100, and 4096 is dropped. Third case: neither 22050
    // nor 8 is offered, yet the rate box still shows 22050.
    const Case cases[] = {
        { { 32000, 44100, 48000, 88200, 96000 },
          { 14, 16, 32, 48, 64, 96, 128, 2048 },
          { "44100 Hz", "48000 Hz", "96000 Hz" },
          { "32 samples", "64 samples", "128 samples" },
          "44100 Hz", "" },   // the device opens at its first size, which is not offered
        { { 44100.0, 44100.4, 48000 }, { 256, 512, 1024, 4096 }, { "44100 Hz", "48000 Hz" },
          { "256 samples", "512 samples", "1024 samples" }, "44100 Hz", "256 samples" },
        { { 22050 }, { 8 }, {}, {}, "22050 Hz", "" },
    };
    for (const auto& c : cases)
    {
        DeviceSpec spec;
        spec.rates = c.rates;
        spec.sizes = c.sizes;
        FakeDevices devices { spec };
        VxAudioDeviceSelectorComponent sel (devices.manager, 1, 1, 2, 2, true, false, false, false);
        auto& p = *sel.audioDeviceSettingsComp;
        ASSERT_NE (p.sampleRateBox.get(), nullptr);
        EXPECT_EQ (itemTexts (*p.sampleRateBox), c.rateItems);
        EXPECT_EQ (itemTexts (*p.bufferSizeBox), c.sizeItems);
        EXPECT_EQ (p.sampleRateBox->getText(), c.rateText);
        EXPECT_EQ (p.bufferSizeBox->getText(), c.sizeText);
    }
}

TEST (AudioDeviceSettingsPanel, ChosenRateAndSizeReachTheDevice)
{
    DeviceSpec spec;
    spec.rates = { 44100, 48000, 96000 };
    spec.sizes = { 64, 128, 256 };
    FakeDevices devices { spec };
    SelectorOnDesktop s (devices.manager);
    ASSERT_TRUE (s.onDesktop);

    // These boxes use the value itself as the item id, as choosing 96000 and 256 shows.
    ASSERT_TRUE (choose (*s.panel().sampleRateBox, 96000));
    EXPECT_EQ (devices.manager.getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);
    ASSERT_TRUE (choose (*s.panel().bufferSizeBox, 256));
    EXPECT_EQ (devices.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (s.panel().sampleRateBox->getText(), "96000 Hz");
    EXPECT_EQ (s.panel().bufferSizeBox->getText(), "256 samples");
}

TEST (AudioDeviceSettingsPanel, ChannelListsOnlyWhereThereIsAChoice)
{
    struct Case
    {
        int inputs, outputs;
        bool inputList, outputList;
    };
    // The selector wants exactly 1 input and 2 outputs. A list appears only where the device has
    // more channels than that: 2 inputs or 8 outputs give a choice, while 1 input or exactly 2
    // outputs do not.
    for (const auto& c : { Case { 1, 2, false, false }, Case { 2, 2, true, false }, Case { 1, 8, false, true } })
    {
        DeviceSpec spec;
        spec.inputs = c.inputs;
        spec.outputs = c.outputs;
        FakeDevices devices { spec };
        VxAudioDeviceSelectorComponent sel (devices.manager, 1, 1, 2, 2, true, false, false, false);
        sel.setSize (900, 600);
        auto& p = *sel.audioDeviceSettingsComp;
        EXPECT_EQ (p.inputChannelList != nullptr, c.inputList) << c.inputs << " in";
        EXPECT_EQ (p.outputChannelList != nullptr, c.outputList) << c.outputs << " out";
        // The rounded areas are there either way.
        EXPECT_EQ (uitest::pixelAt (p, 232, 200).getAlpha(), 0xb2) << c.inputs;
    }
}

TEST (AudioDeviceSettingsPanel, ClickedChannelTicksMoveTheSelectionWithinTheLimits)
{
    DeviceSpec spec;
    spec.inputs = 4;
    spec.outputs = 4;
    FakeDevices devices { spec };
    SelectorOnDesktop s (devices.manager);
    ASSERT_TRUE (s.onDesktop);
    // Channel sets are read as bit masks in which bit 0 is the first channel.
    const auto inputs = [&] { return devices.manager.getAudioDeviceSetup().inputChannels.toInteger(); };
    const auto outputs = [&] { return devices.manager.getAudioDeviceSetup().outputChannels.toInteger(); };
    // Opening chose the first input and the first two outputs.
    ASSERT_EQ (inputs(), 0b0001);
    ASSERT_EQ (outputs(), 0b0011);

    struct Step
    {
        bool input;
        int row;
        float x;   // in row heights: below 1 is the tick box
        int inputsAfter, outputsAfter;
    };
    const Step steps[] = {
        { true, 0, 0.6f, 0b0001, 0b0011 },    // the only input stays on
        { true, 2, 3.0f, 0b0001, 0b0011 },    // a name only selects
        { true, 2, 0.6f, 0b0100, 0b0011 },    // another input's tick moves the input
        { false, 3, 0.6f, 0b0100, 0b1010 },   // above both outputs: replaces the lower
        { false, 0, 0.6f, 0b0100, 0b0011 },   // below both: replaces the higher
        { false, 1, 0.6f, 0b0100, 0b0011 },   // an enabled output is not switched off by a click
    };
    // Outputs worked through: from 0b0011, a tick on row 3 drops the lower row 0 and leaves rows 1
    // and 3, 0b1010. A tick on row 0 then drops the higher row 3, giving 0b0011 again.
    for (const auto& step : steps)
    {
        auto& p = s.panel();
        clickRow (step.input ? *p.inputChannelList : *p.outputChannelList, step.row, step.x);
        // A condition that never holds makes this a fixed wait of 50, long enough for the manager
        // to apply the new setup before it is read.
        pumpUntil ([] { return false; }, 50);
        EXPECT_EQ (inputs(), step.inputsAfter) << step.row;
        EXPECT_EQ (outputs(), step.outputsAfter) << step.row;
    }
}

TEST (AudioDeviceSettingsPanel, NoneClosesTheDeviceAndAFailingDeviceShowsAnError)
{
    DeviceSpec broken;
    broken.openError = "The interface went away";
    FakeDevices devices (FakeDevices::one ("Fake", { { "Interface", {} }, { "Broken", broken } }));
    SelectorOnDesktop s (devices.manager);
    ASSERT_TRUE (s.onDesktop);
    // The box lists the devices in the driver's order, followed by the entry for no device.
    EXPECT_EQ (itemTexts (*s.panel().outputDeviceBox), juce::StringArray ({ "Interface", "Broken", "<< NONE >>" }));

    // "<< NONE >>" on both sides: no device, and the rate, size and channel controls go away.
    ASSERT_TRUE (choose (*s.panel().outputDeviceBox, -1));
    ASSERT_TRUE (choose (*s.panel().inputDeviceBox, -1));
    EXPECT_EQ (devices.manager.getCurrentAudioDevice(), nullptr);
    // With no device on either side, the setup keeps no output device name.
    EXPECT_EQ (devices.manager.getAudioDeviceSetup().outputDeviceName, "");
    EXPECT_EQ (s.panel().sampleRateBox.get(), nullptr);
    EXPECT_EQ (s.panel().bufferSizeBox.get(), nullptr);
    EXPECT_EQ (s.panel().outputDeviceBox->getText(), "<< NONE >>");

    // Choosing a device again opens it with the default channels of that side.
    ASSERT_TRUE (choose (*s.panel().outputDeviceBox, 1));
    ASSERT_NE (devices.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.manager.getAudioDeviceSetup().outputDeviceName, "Interface");
    EXPECT_EQ (devices.manager.getAudioDeviceSetup().outputChannels.countNumberOfSetBits(), 2);

    // A device that fails to open: the manager's error in a warning window, closed by its OK.
    ASSERT_TRUE (choose (*s.panel().outputDeviceBox, 2));
    // The panel holds the warning window, so the test reaches it through the panel and does not
    // search the desktop.
    auto* box = s.panel().messageBox.get();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return box->isShowing(); }));
    EXPECT_EQ (box->getName(), "Error when trying to open audio device!");
    ASSERT_EQ (box->getNumButtons(), 1);
    juce::TextButton* ok = nullptr;
    // The OK button is found among the window's children by its text and then clicked like any
    // other button.
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "OK")
            ok = button;
    ASSERT_NE (ok, nullptr);
    click (*ok);
    // The window hides once OK has been handled, which the test waits for.
    EXPECT_TRUE (pumpUntil ([&] { return ! box->isVisible(); }));
}
