/*
 * Tests the standalone window: where it first opens on the attached displays, how the notification
 * bar above the editor is laid out and painted, which text buttons the look and feel outlines, and
 * which stored strings count as a readable state. The later tests build the real window off the
 * desktop around a plain property set. That lets them check directly what the window reads at
 * construction and writes in storeProcessorState, including across a second window built from the
 * same set.
 */
#include "NotificationArea.h"
#include "StandaloneLookAndFeel.h"
#include "VxConstants.h"
#include "VxStandaloneFilterWindow.h"
#include "VxStateDocument.h"

#include <gtest/gtest.h>

namespace
{
// Builds a display entry with only the total area, the user area and the main flag set, the three
// fields initialBounds is fed here.
juce::Displays::Display display (juce::Rectangle<int> total, juce::Rectangle<int> user, bool isMain)
{
    juce::Displays::Display d;
    d.totalArea = total;
    d.userArea = user;
    d.isMain = isMain;
    return d;
}

// NotificationArea needs a button listener; this one ignores clicks, so the layout can be checked
// without acting on them.
struct NoButtonListener : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override {}
};
} // namespace

TEST (StandaloneWindowTest, OpensAtTheStoredPlaceClampedOntoAnAttachedDisplay)
{
    // The main display is the second one: left 1920 x 1080 with a panel at the top, right 2560 x 1440.
    const juce::Array<juce::Displays::Display> two {
        display ({ 0, 0, 1920, 1080 }, { 0, 40, 1920, 1040 }, false),
        display ({ 1920, 0, 2560, 1440 }, { 1920, 0, 2560, 1400 }, true),
    };
    const juce::Array<juce::Displays::Display> leftOnly { two[0] };

    // One placement per row: the display list, the window size, the stored position and the
    // rectangle expected back.
    struct Case
    {
        const char* what;
        // A reference is enough because both display arrays outlive the loop.
        const juce::Array<juce::Displays::Display>& displays;
        int w, h, x, y;
        juce::Rectangle<int> expected;
    } cases[] = {
        { "never stored: centred on the main display", two, 910, 732, -100, -100, { 2745, 334, 910, 732 } },
        { "(-100, y) counts as unset", two, 910, 732, -100, 250, { 2745, 334, 910, 732 } },
        { "(x, -100) counts as unset", two, 910, 732, 250, -100, { 2745, 334, 910, 732 } },
        { "stored inside a display", two, 910, 732, 100, 200, { 100, 200, 910, 732 } },
        { "under the left display's panel", two, 910, 732, 300, 0, { 300, 40, 910, 732 } },
        { "mostly on the right display", two, 910, 732, 1800, 900, { 1920, 668, 910, 732 } },
        { "on a display no longer attached", leftOnly, 910, 732, 3000, 500, { 1010, 348, 910, 732 } },
        { "far off to the top left", leftOnly, 910, 732, -5000, -5000, { 0, 40, 910, 732 } },
        { "larger than the display", leftOnly, 2000, 1200, 500, 500, { 0, 40, 2000, 1200 } },
        { "a negative position that is stored", two, 910, 732, -50, 100, { 0, 100, 910, 732 } },
    };

    // Worked rows: unset centres on the main user area, x = 1920 + (2560 - 910) / 2 = 2745 and y =
    // (1400 - 732) / 2 = 334. At (1800, 900) the window overlaps the right user area by 790 x 500
    // against 120 x 180 on the left, so it goes right with y clamped to 1400 - 732 = 668. At
    // (3000, 500) with only the left display it is clamped to 1920 - 910 = 1010 and 1080 - 732 =
    // 348, not centred.
    for (const auto& c : cases)
    {
        const auto bounds = VxStandaloneFilterWindow::initialBounds (c.displays, c.w, c.h, c.x, c.y);
        ASSERT_TRUE (bounds.has_value()) << c.what;
        EXPECT_EQ (*bounds, c.expected) << c.what << ": " << bounds->toString();
    }

    // With no display there is nothing to place on, so no bounds come back, whether a position was
    // stored or not.
    EXPECT_FALSE (VxStandaloneFilterWindow::initialBounds ({}, 910, 732, 10, 10).has_value());
    EXPECT_FALSE (VxStandaloneFilterWindow::initialBounds ({}, 910, 732, -100, -100).has_value());
}

TEST (StandaloneWindowTest, NotificationBarLayout)
{
    NoButtonListener listener;
    NotificationArea bar (listener);

    struct Case
    {
        int w, h;
        juce::Rectangle<int> button;
    } cases[] = {
        { 910, 32, { 787, 3, 120, 26 } },
        { 126, 32, { 3, 3, 120, 26 } },   // exactly room for the whole button
        { 100, 32, { 3, 3, 94, 26 } },
        { 7, 32, { 3, 3, 1, 26 } },
        { 6, 32, { 3, 3, 0, 26 } },       // narrower than 7: no button, the label still covers the bar
        { 910, 4, { 787, 3, 120, 0 } },
    };
    // The button keeps a 3-pixel margin at the right edge and a width of at most 120. At 910 wide
    // x = 910 - 3 - 120 = 787; at 100 wide it shrinks to 100 - 6 = 94. Its height is the bar's
    // less 6, so a bar 4 high leaves 0.
    for (const auto& c : cases)
    {
        bar.setSize (c.w, c.h);
        EXPECT_EQ (bar.getButton().getBounds(), c.button) << c.w << " x " << c.h;
        EXPECT_EQ (bar.getLabel().getBounds(), juce::Rectangle<int> (0, 0, c.w, c.h));
        // The label font scales with the bar: 32 high gives 25.6.
        EXPECT_FLOAT_EQ (bar.getLabel().getFont().getHeight(), 0.8f * (float) c.h);
    }

    EXPECT_EQ (bar.getLabel().getText(), "AUDIO INPUT IS MUTED TO AVOID FEEDBACK LOOP !!");
    EXPECT_EQ (bar.getButton().getButtonText(), "UNMUTE INPUT");
    EXPECT_EQ (bar.getButton().getComponentID(), "stxt");
    EXPECT_FALSE (bar.getButton().getWantsKeyboardFocus());
    EXPECT_EQ (bar.getLabel().findColour (juce::Label::textColourId), Palette::light);
    EXPECT_EQ (bar.getButton().findColour (juce::TextButton::textColourOffId), Palette::light);
    EXPECT_EQ (bar.getButton().findColour (juce::TextButton::textColourOnId).getARGB(), 0xffdfdfdfu);
    EXPECT_EQ (NotificationArea::backgroundColour().getARGB(), 0xffac5d49u);

    // Painted: the red-brown strip with the light outline of the button at its right.
    bar.setSize (910, 32);
    // Snapshot at scale 1.0, so pixel coordinates match the component's own.
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (400, 2).getARGB(), 0xffac5d49u);
    EXPECT_EQ (image.getPixelAt (787 + 60, 3 + 1).getARGB(), Palette::light.getARGB()); // top edge of the outline
    EXPECT_EQ (image.getPixelAt (787 + 3, 3 + 13).getARGB(), 0xffac5d49u);             // inside the outline, left of the text

    // Switching the message replaces both the label text and the button text.
    bar.setMessage (NotificationArea::Message::noAudioDevice);
    EXPECT_EQ (bar.getLabel().getText(), "NO AUDIO DEVICE COULD BE OPENED");
    EXPECT_EQ (bar.getButton().getButtonText(), "SETTINGS");
}

TEST (StandaloneWindowTest, LookAndFeelOutlinesOnlyTextButtonsOfItsTwoIds)
{
    juce::StandaloneLookAndFeel lookAndFeel;
    // "txt" and "stxt" get text height fractions 0.7 and 0.64; any other id, the empty one
    // included, gets 0, which the loop also takes as the sign that no outline is drawn.
    const std::pair<const char*, float> cases[] = { { "txt", 0.7f }, { "stxt", 0.64f }, { "icn", 0.0f }, { "", 0.0f } };

    for (const auto& [id, fraction] : cases)
    {
        EXPECT_FLOAT_EQ (juce::StandaloneLookAndFeel::textHeightFraction (id), fraction) << id;

        juce::TextButton button;
        button.setComponentID (id);
        // Empty text and a white off colour: the only white pixels can come from the outline, and
        // the red background colour passed in must never be painted.
        button.setButtonText ("");
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        button.setSize (120, 40);
        juce::Image image (juce::Image::ARGB, 120, 40, true);
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, false, false);

        // t = 3: a 3-pixel outline whose top edge runs through y = 3 .. 4.
        const bool outlined = image.getPixelAt (60, 3).getAlpha() == 255;
        EXPECT_EQ (outlined, fraction > 0.0f) << id;
        EXPECT_EQ (image.getPixelAt (60, 20).getAlpha(), 0) << id; // never filled
        if (outlined)
            EXPECT_EQ (image.getPixelAt (60, 3).getARGB(), 0xffffffffu);
    }
}

TEST (StandaloneWindowTest, OnlyAStateDocumentCountsAsReadableStoredState)
{
    // A TOLVEN_STATE root with one parameter child; the OTHER_STATE root is encoded the same way
    // but must be refused.
    juce::XmlElement state ("TOLVEN_STATE");
    state.createNewChildElement ("PARAM")->setAttribute ("id", "gain_1");
    juce::XmlElement other ("OTHER_STATE");

    // The strings use the "size.data" form of MemoryBlock::toBase64Encoding. "17.notAStateAtAll"
    // and "0." have that form but hold no state document, and the plain bytes decode to something
    // that is not an encoded document.
    const std::pair<juce::String, bool> cases[] = {
        { VxStateDocument::encode (state).toBase64Encoding(), true },
        { VxStateDocument::encode (other).toBase64Encoding(), false },
        { juce::MemoryBlock ("plain bytes", 11).toBase64Encoding(), false },
        { "17.notAStateAtAll", false },
        { "0.", false },
        { "", false },
    };
    for (const auto& [text, readable] : cases)
        EXPECT_EQ (VxStandaloneFilterWindow::isReadableState (text), readable) << text;
}

namespace
{
// The window as the application builds it, kept off the desktop: no peer, no frame.
struct OffscreenWindow
{
    // The settings go in by address, so the window reads and writes the test's own property set.
    explicit OffscreenWindow (juce::PropertySet& settings) : window ("TOLVEN", juce::Colours::black, &settings, false) {}

    VxStandaloneFilterWindow window;
    // Both accessors dereference without a check and rely on the window having made its content
    // and editor at construction.
    MainContentComponent& content() { return *window.getMainContent(); }
    juce::AudioProcessorEditor& editor() { return *content().getEditor(); }

    // Finds the parameter by identifier rather than index, and throws if none is named gain_1, so
    // the test fails instead of moving some other parameter.
    juce::AudioProcessorParameter& gain()
    {
        for (auto* p : window.getAudioProcessor()->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == "gain_1")
                return *p;
        throw std::runtime_error ("no gain_1");
    }
};
} // namespace

TEST (StandaloneWindowTest, FirstRunWindowIsTheEditorPlusTheBarWithinTheEditorsLimitsPlusTheBar)
{
    juce::PropertySet settings;
    OffscreenWindow w (settings);
    auto& editor = w.editor();
    // Captured before any resize, as the editor's first-run size.
    const auto ew = editor.getWidth(), eh = editor.getHeight();

    // Muted on first run (and without any device here): the bar sits above the editor.
    ASSERT_TRUE (w.content().isNotificationShown());
    EXPECT_EQ (w.window.getWidth(), ew);
    EXPECT_EQ (w.window.getHeight(), eh + 32);
    EXPECT_EQ (w.content().getNotificationArea().getBounds(), juce::Rectangle<int> (0, 0, ew, 32));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 32, ew, eh));

    // The window's limits are the editor's, 32 pixels higher.
    // An editor without limits of its own (the framework's generic one) gets some for the test.
    if (editor.getConstrainer() == nullptr || editor.getConstrainer()->getMinimumWidth() == 0)
        editor.setResizeLimits (400, 300, 1200, 900);
    // Read after the fallback above, so both paths check the same constrainer.
    const auto& limits = *editor.getConstrainer();
    const int minW = limits.getMinimumWidth(), minH = limits.getMinimumHeight();
    const int maxW = limits.getMaximumWidth(), maxH = limits.getMaximumHeight();
    // Requests below the minimum or above the maximum clamp to the editor's limits with 32 added
    // to the height; a request already at the minimum comes back unchanged.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> cases[] = {
        { { 0, 0, 100, 100 }, { 0, 0, minW, minH + 32 } },
        { { 0, 0, 10000, 10000 }, { 0, 0, maxW, maxH + 32 } },
        { { 0, 0, minW, minH + 32 }, { 0, 0, minW, minH + 32 } },
    };
    for (const auto& [requested, expected] : cases)
    {
        auto bounds = requested;
        // The 20000 square stands for the screen, so only the size limits act; stretching bottom
        // and right keeps the top-left corner fixed.
        w.window.getConstrainer()->checkBounds (bounds, w.window.getBounds(), { 0, 0, 20000, 20000 }, false, false,
                                                true, true);
        EXPECT_EQ (bounds, expected) << requested.toString();
    }

    // Resizing the window keeps the bar 32 high and gives the editor the rest.
    w.window.setSize (maxW, maxH + 32);
    EXPECT_EQ (w.content().getNotificationArea().getHeight(), 32);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 32, maxW, maxH));
}

TEST (StandaloneWindowTest, TheEditorFindsTheHolderOfTheWindowWhileItLives)
{
    // The holder is found only while a window exists: none before, the window's own during its
    // life, none after its destruction.
    EXPECT_EQ (VxRunningPluginHolder::get(), nullptr);
    {
        juce::PropertySet settings;
        OffscreenWindow w (settings);
        EXPECT_EQ (VxRunningPluginHolder::get(), &w.window.getPluginHolder());
    }
    EXPECT_EQ (VxRunningPluginHolder::get(), nullptr);
}

TEST (StandaloneWindowTest, AnUnreadableStoredStateIsKeptUntilSomethingChanges)
{
    juce::PropertySet settings;
    // A string in the "size.data" form whose bytes are no state document.
    settings.setValue ("filterState", "17.notAStateAtAll");
    OffscreenWindow w (settings);

    // While nothing about the sound has changed, storing leaves the unreadable string in place
    // rather than writing the window's defaults over it.
    w.window.storeProcessorState();
    EXPECT_EQ (settings.getValue ("filterState"), "17.notAStateAtAll");
    // Only the editor's size changed: still nothing the player did to the sound.
    w.window.setSize (w.window.getWidth() + 10, w.window.getHeight());
    w.window.storeProcessorState();
    EXPECT_EQ (settings.getValue ("filterState"), "17.notAStateAtAll");

    auto& gain = w.gain();
    // Moves gain to 0.1 or 0.9, whichever is away from its current value, so the call is always a
    // real change.
    gain.setValueNotifyingHost (gain.getValue() > 0.5f ? 0.1f : 0.9f);
    w.window.storeProcessorState();
    EXPECT_TRUE (VxStandaloneFilterWindow::isReadableState (settings.getValue ("filterState")));
}

TEST (StandaloneWindowTest, AReadableStateIsStoredAndRestored)
{
    juce::PropertySet settings;
    float changed = 0.0f;
    {
        OffscreenWindow w (settings);
        auto& gain = w.gain();
        changed = gain.getValue() > 0.5f ? 0.1f : 0.9f;
        gain.setValueNotifyingHost (changed);
        // Stored while the window lives; the end of the scope destroys it before the second window
        // reads the same settings.
        w.window.storeProcessorState();
    }
    ASSERT_TRUE (VxStandaloneFilterWindow::isReadableState (settings.getValue ("filterState")));
    EXPECT_TRUE (settings.containsKey ("audioSetup"));
    // The stored settings also carry the audio setup, the input mute flag, still on, and the
    // window position.
    EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput", false));
    EXPECT_TRUE (settings.containsKey ("windowX") && settings.containsKey ("windowY"));

    OffscreenWindow again (settings);
    // The second window takes gain back from the stored state, within 0.01 of the value set.
    EXPECT_NEAR (again.gain().getValue(), changed, 0.01f);
}
