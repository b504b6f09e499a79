/*
 * Tests for the echo page's delay panel, run against an editor shown on the desktop. Each test
 * sets parameters through the fixture, types or clicks through the panel's window peer, then waits
 * with pumpUntil because labels, knobs and the stored parameter update asynchronously. A
 * FixedTempoHost plus one processed block is how a host tempo reaches the processor, and the two
 * tests that install one clear the play head and release resources before the host goes out of
 * scope. Other tests cover text parsing, captions, standalone behaviour, layout and state colours.
 */
#include "PanelTestSupport.h"
#include "VxConstants.h"

#include <gtest/gtest.h>

#include <functional>

using uitest::EditorOnDesktop;

namespace
{
// Page 3 is selected through the fxVisible parameter, and the helper waits until the processor
// reports it visible before any panel control is used.
void showEchoPage (EditorOnDesktop& fixture)
{
    fixture.setParameter ("fxVisible", 3.0f);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return fixture.processor->visiblePage == 3; }));
}

// Reads the raw atomic value of delayBpm, so it shows what the processor holds rather than what
// the label displays.
float tempo (EditorOnDesktop& fixture) { return fixture.processor->apvts.getRawParameterValue ("delayBpm")->load(); }

// Sets the tempo to 80 and opens the tempo field with a click, as the player does.
bool openTempoFieldAt80 (EditorOnDesktop& fixture, DelayComponent& panel)
{
    // Every case starts from 80, so a refused input shows up as the tempo staying at 80. Waiting
    // for the label to read "80" first makes the click open the field on the updated text.
    fixture.setParameter ("delayBpm", 80.0f);
    if (! uitest::pumpUntil ([&] { return panel.bpmLabel.getText() == "80"; }))
        return false;
    uitest::click (panel.bpmLabel);
    // Returns false when the click did not open the text editor; callers assert on it.
    return panel.bpmLabel.isBeingEdited();
}

// A host whose transport reports a fixed tempo.
struct FixedTempoHost : juce::AudioPlayHead
{
    explicit FixedTempoHost (double bpm) : bpm (bpm) {}
    // Each call reports the same bpm and a playing transport; no other position fields are set.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
    double bpm;
};

// One block processed under a host, which is how the host's tempo reaches the processor.
void processOneBlockUnder (VxPluginAudioProcessor& processor, juce::AudioPlayHead& host)
{
    // The play head is installed before prepareToPlay and processBlock; the tests read
    // processor.hostBpm only after this silent 256-sample stereo block at 48 kHz.
    processor.setPlayHead (&host);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (DelayPanel, TypedTempoIsTakenOnlyInsideItsRange)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    showEchoPage (fixture);
    auto& panel = fixture.editor->delayPanel;

    struct Case { const char* typed; float tempo; const char* shown; };
    // 120, 150 and 64 are taken while 39 and 181 are refused, so the accepted range lies strictly
    // between those two. Text after the leading number is ignored, and leading spaces and a plus
    // sign are allowed. Negative, empty, non-numeric and overflowing input leave 80.
    const Case cases[] = {
        { "120", 120.0f, "120" },
        { "39", 80.0f, "80" },
        { "181", 80.0f, "80" },
        { "abc", 80.0f, "80" },
        { "", 80.0f, "80" },
        { "150bpm", 150.0f, "150" },
        { "  +64", 64.0f, "64" },
        { "-90", 80.0f, "80" },
        { "99999999999999999999", 80.0f, "80" },
        // The tempo it already has: nothing changes, so the field keeps the text as typed.
        { "80bpm", 80.0f, "80bpm" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        ASSERT_TRUE (openTempoFieldAt80 (fixture, panel));
        auto* peer = panel.getPeer();
        // For the empty-string case this backspace is the only edit sent before Return.
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
        paneltest::typeAndReturn (panel, c.typed);

        // typeAndReturn ends with Return, so the editor must already be closed; the value and
        // caption can arrive later, hence the pump.
        EXPECT_FALSE (panel.bpmLabel.isBeingEdited());
        EXPECT_TRUE (uitest::pumpUntil ([&] { return tempo (fixture) == c.tempo && panel.bpmLabel.getText() == c.shown; }))
            << tempo (fixture) << " " << panel.bpmLabel.getText();
    }

    // Leaving the field commits what was typed.
    fixture.setParameter ("delayBpm", 80.0f);
    uitest::click (panel.bpmLabel);
    auto* peer = panel.getPeer();
    for (auto ch : juce::String ("133"))
        peer->handleKeyPress (juce::KeyPress (0, {}, ch));
    // Clicking another control takes focus from the field, which commits the typed 133 without
    // Return.
    uitest::click (panel.levelKnob);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return tempo (fixture) == 133.0f; }));
}

// parseTempo skips whitespace, accepts a sign only when digits follow it at once, and stops at the
// first non-digit. "- 3" gives 0 because of the space, and "x1" gives 0 because no digits lead.
// Out-of-range values saturate: "2147483648" gives 2147483647.
TEST (DelayPanel, ReadsTheLeadingNumberWithoutOverflow)
{
    struct Case { const char* text; int value; };
    const Case cases[] = {
        { "120", 120 }, { " \t42x", 42 }, { "+7", 7 }, { "-5", -5 }, { "x1", 0 }, { "", 0 }, { "- 3", 0 },
        { "2147483647", 2147483647 }, { "2147483648", 2147483647 }, { "99999999999999999999", 2147483647 },
        { "-99999999999999999999", std::numeric_limits<int>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DelayComponent::parseTempo (c.text), c.value) << c.text;
}

TEST (DelayPanel, DivisionAndTempoCaptionsFollowTheParameters)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& panel = fixture.editor->delayPanel;

    struct Case { float division; const char* name; };
    // Captions come straight from the delayTimeDivision value, for example 7 gives "1/8 D" and 8
    // gives "1/4", with no interaction with the editor.
    for (const auto& c : { Case { 0.0f, "1/16 T" }, Case { 8.0f, "1/4" }, Case { 7.0f, "1/8 D" }, Case { 14.0f, "1/1" } })
    {
        fixture.setParameter ("delayTimeDivision", c.division);
        EXPECT_TRUE (uitest::pumpUntil ([&] { return panel.divisionLabel.getText() == c.name; })) << c.name;
    }
    fixture.setParameter ("delayBpm", 97.0f);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return panel.bpmLabel.getText() == "97"; }));
}

TEST (DelayPanel, InAPluginHostTheTempoFollowsTheHostWhileSynced)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    showEchoPage (fixture);
    auto& processor = *fixture.processor;
    auto& panel = fixture.editor->delayPanel;
    ASSERT_TRUE (panel.syncButton.isShowing());
    // The sync switch is a 38 by 38 square at the panel's top-left corner.
    EXPECT_EQ (panel.syncButton.getBounds(), juce::Rectangle<int> (0, 0, 38, 38));

    // The host's tempo reaches the processor through block processing.
    FixedTempoHost host (133.0);
    processOneBlockUnder (processor, host);
    ASSERT_EQ (processor.hostBpm.load(), 133);

    // Sync starts switched on; the player switches it off and on again.
    uitest::click (panel.syncButton);
    ASSERT_EQ (processor.isDelaySyncOnValue->load(), 0.0f);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return panel.bpmKnob.isEnabled(); }, 1500));
    uitest::click (panel.syncButton);
    ASSERT_NE (processor.isDelaySyncOnValue->load(), 0.0f);
    // Once sync is back on, the tempo must reach the host's 133 within 1200 ms while the knob
    // stays disabled. The wait itself allows 1500 ms, but the measured time is what bounds how
    // soon the panel follows.
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (uitest::pumpUntil ([&] { return tempo (fixture) == 133.0f; }, 1500));
    EXPECT_LE (juce::Time::getMillisecondCounter() - start, 1200u);
    EXPECT_FALSE (panel.bpmKnob.isEnabled());
    EXPECT_TRUE (uitest::pumpUntil ([&] { return panel.bpmLabel.getText() == "133"; }));

    uitest::click (panel.syncButton);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return panel.bpmKnob.isEnabled(); }, 1500));
    // The host is a local object, so the processor must stop pointing at it before the test
    // returns.
    processor.setPlayHead (nullptr);
    processor.releaseResources();
}

// Following the host's tempo is not a change by the player: it leaves the preset unmarked. Until
// the host reports a tempo there is nothing to follow.
TEST (DelayPanel, FollowingTheHostLeavesThePresetUnmarked)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& processor = *fixture.processor;
    auto& selector = fixture.editor->topBar.presetSelector;
    // Until the processor tracks modifications, later parameter changes would not be judged for
    // marking the preset.
    ASSERT_TRUE (uitest::pumpUntil ([&] { return processor.trackModifications.load(); }));
    ASSERT_NE (processor.isDelaySyncOnValue->load(), 0.0f);
    ASSERT_EQ (selector.getText(), "Default");
    const float presetTempo = tempo (fixture);

    // A host that reports no tempo: more than one tick later nothing has moved.
    uitest::pumpFor (1300);
    EXPECT_EQ (tempo (fixture), presetTempo);
    EXPECT_FALSE (processor.presetModified.load());
    EXPECT_EQ (selector.getText(), "Default");

    // The host tempo is chosen to differ from the preset's, so following it is an observable
    // change.
    FixedTempoHost host (presetTempo == 133.0f ? 97.0 : 133.0);
    processOneBlockUnder (processor, host);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return tempo (fixture) == (float) host.bpm; }, 3000));
    // The extra 50 ms gives a late modification flag time to appear before the check.
    uitest::pumpFor (50);
    EXPECT_FALSE (processor.presetModified.load());
    EXPECT_EQ (selector.getText(), "Default");

    // A change by the player still marks it.
    fixture.setParameter ("delayLevel", processor.apvts.getRawParameterValue ("delayLevel")->load() > 0.5f ? 0.2f : 0.8f);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return selector.getText() == "*Default"; }));
    processor.setPlayHead (nullptr);
    processor.releaseResources();
}

// The tempo may change while the field is open; a field the player leaves without typing, or with
// Escape, then shows the tempo that plays. Typed text is still taken.
TEST (DelayPanel, TempoFieldLeftWithoutTypingShowsTheCurrentTempo)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    showEchoPage (fixture);
    auto& panel = fixture.editor->delayPanel;
    auto* peer = panel.getPeer();

    struct Case { const char* what; float changedTo; std::function<void()> leave; float tempo; const char* shown; };
    const Case cases[] = {
        { "clicked away", 120.0f, [&] { uitest::click (panel.levelKnob); }, 120.0f, "120" },
        { "Escape", 150.0f, [&] { peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)); }, 150.0f, "150" },
        { "Return", 97.0f, [&] { peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)); }, 97.0f, "97" },
        { "typed, then clicked away", 110.0f, [&] {
              peer->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
              for (auto ch : juce::String ("133"))
                  peer->handleKeyPress (juce::KeyPress (0, {}, ch));
              uitest::click (panel.levelKnob);
          }, 133.0f, "133" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (openTempoFieldAt80 (fixture, panel));

        // A preset load, the host or automation moves the tempo meanwhile.
        fixture.setParameter ("delayBpm", c.changedTo);
        // The tempo change is delivered while the field is still open, before the case's way of
        // leaving it.
        uitest::pumpFor (50);
        c.leave();
        // Return and Escape reach the field as messages of their own.
        EXPECT_TRUE (uitest::pumpUntil ([&] { return ! panel.bpmLabel.isBeingEdited(); }));
        EXPECT_TRUE (uitest::pumpUntil ([&] { return tempo (fixture) == c.tempo && panel.bpmLabel.getText() == c.shown; }))
            << tempo (fixture) << " " << panel.bpmLabel.getText();
    }
}

// In the standalone application the sync switch has no parent, and the panel's timer is not
// running. Even with isDelaySyncOn set to 1, the tempo knob stays enabled after 1.1 s.
TEST (DelayPanel, TheApplicationHasNoSyncSwitch)
{
    uitest::ScopedStandalone standalone;
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& panel = fixture.editor->delayPanel;
    EXPECT_EQ (panel.syncButton.getParentComponent(), nullptr);
    EXPECT_FALSE (panel.isTimerRunning());
    fixture.setParameter ("isDelaySyncOn", 1.0f);
    uitest::pumpFor (1100);
    EXPECT_TRUE (panel.bpmKnob.isEnabled());
}

TEST (DelayPanel, LayoutAndColoursOfTheSeparatorAndStateGlyphs)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    showEchoPage (fixture);
    auto& panel = fixture.editor->delayPanel;
    ASSERT_EQ (panel.getLocalBounds(), juce::Rectangle<int> (0, 0, 670, 154));

    using B = juce::Rectangle<int>;
    EXPECT_EQ (panel.separatorBar, juce::Rectangle<float> (542.0f, 78.0f, 93.0f, 3.0f));
    EXPECT_EQ (panel.bpmKnob.getBounds(), B (431, 42, 77, 77));
    EXPECT_EQ (panel.bpmLabel.getBounds(), B (402, 120, 134, 30));
    EXPECT_EQ (panel.typeButton.getBounds(), B (550, 1, 77, 77));
    EXPECT_EQ (panel.stereoButton.getBounds(), B (550, 81, 77, 77));
    EXPECT_EQ (panel.spillOverButton.getBounds(), B (632, 116, 38, 38));

    // The bar spans x 542 to 635 and y 78 to 81, so its centre is about (588.5, 79.5). The pixel
    // at (588, 79) therefore lies inside it.
    const juce::Point<int> barCentre (588, 79);
    for (const bool on : { true, false })
    {
        // isDelayOn sets the type button's tick colour and the bar's colour together, purple when
        // on and dark when off, and greys the level caption when off.
        fixture.setParameter ("isDelayOn", on ? 1.0f : 0.0f);
        const auto state = on ? Palette::purple : Palette::dark;
        EXPECT_TRUE (uitest::pumpUntil ([&] { return panel.typeButton.findColour (juce::ToggleButton::tickColourId) == state; }));
        EXPECT_EQ (uitest::pixelAt (panel, barCentre), state);
        EXPECT_EQ (panel.levelLabel.findColour (juce::Label::textColourId), on ? Palette::light : Palette::grey);
    }

    // The glyphs show the switches' states.
    for (const bool analog : { true, false })
    {
        // Analog is paired with mono and digital with stereo, so both buttons change glyph on
        // every pass of the loop.
        fixture.setParameter ("isDelayDigitalAnalog", analog ? 1.0f : 0.0f);
        fixture.setParameter ("isDelayMonoStereo", analog ? 0.0f : 1.0f);
        EXPECT_TRUE (uitest::pumpUntil ([&] {
            return panel.typeButton.getButtonText() == iconGlyphs[analog ? Icon::analogDelay : Icon::digitalDelay]
                   && panel.stereoButton.getButtonText() == iconGlyphs[analog ? Icon::monoDelay : Icon::stereoDelay];
        }));
    }
}
