/*
 * Runs the plug-in editor in a real desktop window and checks its layout at two sizes, page
 * switching from buttons and from the "fxVisible" parameter, the painting of the plates, the
 * top-bar hooks, what the editor hands back when destroyed, shrinking to a small screen and the
 * tooltip delay. The Layout table holds the expected bounds for each size. rowPanels maps a page
 * number to its effect panels, and visibleRowPanels with asSet lets a test compare the shown
 * panels with one page's panels regardless of order. Each test builds its own EditorOnDesktop
 * fixture and pumps the message loop until asynchronous changes land.
 */
#include "UiTestSupport.h"
#include "VxConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using uitest::EditorOnDesktop;

namespace
{
using Bounds = juce::Rectangle<int>;

// Expected bounds for one editor size, all in the editor's own coordinates.
struct Layout
{
    int width, height;
    // overlay is the rectangle that both the stage-mode and the dynamic-control overlays must
    // take.
    Bounds topBar, ampPanel, leftPlate, rightPlate, bottomBar, overlay;
    // Effect row of each page, in the order of the page's panels.
    std::map<int, std::vector<Bounds>> rows;
    // Left edge of each of the four page buttons; all four share one y and one square size.
    std::array<int, 4> pageButtonX;
    int pageButtonY, pageButtonSize;
};

// One entry per tested size, the default 910 x 700 and 1560 x 1200. The larger entry is not the
// smaller one scaled exactly, because margins are truncated to whole pixels.
const Layout layouts[] = {
    { 910, 700,
      { 0, 0, 910, 85 }, { 10, 85, 890, 329 }, { 10, 85, 437, 329 }, { 463, 85, 437, 329 },
      { 0, 578, 910, 122 }, { 10, 10, 890, 404 },
      { { 0, { { 10, 424, 890, 154 } } },
        { 1, { { 10, 424, 210, 154 }, { 230, 424, 450, 154 }, { 690, 424, 210, 154 } } },
        { 2, { { 10, 424, 437, 154 }, { 463, 424, 437, 154 } } },
        { 3, { { 10, 424, 670, 154 }, { 690, 424, 210, 154 } } } },
      { 359, 408, 457, 506 }, 589, 45 },
    // 0.011538 x 1560 is 17.99928 in single precision: the margin is 17.
    { 1560, 1200,
      { 0, 0, 1560, 147 }, { 17, 147, 1526, 564 }, { 17, 147, 750, 564 }, { 793, 147, 750, 564 },
      { 0, 992, 1560, 208 }, { 17, 17, 1526, 694 },
      { { 0, { { 17, 728, 1526, 264 } } },
        { 1, { { 17, 728, 360, 264 }, { 394, 728, 772, 264 }, { 1183, 728, 360, 264 } } },
        { 2, { { 17, 728, 750, 264 }, { 793, 728, 750, 264 } } },
        { 3, { { 17, 728, 1149, 264 }, { 1183, 728, 360, 264 } } } },
      { 613, 698, 783, 868 }, 1011, 78 },
};

// Row panels of each page in left-to-right order, the same order as Layout::rows. Every page
// number above 2 falls to the delay and reverb page, so callers pass only 0 to 3.
std::vector<juce::Component*> rowPanels (VxPluginAudioProcessorEditor& e, int page)
{
    switch (page)
    {
        case 0: return { &e.tunerPanel };
        case 1: return { &e.compPanel, &e.overdrivePanel, &e.cabPanel };
        case 2: return { &e.chorusPanel, &e.phaserPanel };
        default: return { &e.delayPanel, &e.reverbPanel };
    }
}

// Gathers the visible panels of all four pages, so a test can tell that only the selected page's
// panels show and that none from another page stays visible.
std::set<juce::Component*> visibleRowPanels (VxPluginAudioProcessorEditor& e)
{
    std::set<juce::Component*> shown;
    for (int page = 0; page < 4; ++page)
        for (auto* panel : rowPanels (e, page))
            if (panel->isVisible())
                shown.insert (panel);
    return shown;
}

// A set makes the comparison with visibleRowPanels independent of order.
std::set<juce::Component*> asSet (const std::vector<juce::Component*>& panels) { return { panels.begin(), panels.end() }; }

// Switches the page the way a host or controller does, through the parameter and not a click. The
// processor's visiblePage follows asynchronously, so the loop is pumped until it matches. The
// ASSERT leaves only this helper on failure, not the calling test.
void showPageFromController (EditorOnDesktop& fixture, int page)
{
    fixture.setParameter ("fxVisible", (float) page);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return fixture.processor->visiblePage == page; }));
}

// The editor's own painting, without its children's.
juce::Colour editorPixel (VxPluginAudioProcessorEditor& editor, juce::Point<int> point)
{
    // Passing false leaves the children out of the snapshot, so the pixel is what the editor
    // paints beneath its panels and buttons.
    return editor.createComponentSnapshot (editor.getLocalBounds(), false, 1.0f).getPixelAt (point.x, point.y);
}
} // namespace

TEST (Editor, LaysOutEveryPageInProportionToItsSize)
{
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (juce::String (layout.width) + " x " + juce::String (layout.height));
        // The lambda runs on the processor before the editor is built, so the editor opens at the
        // saved size.
        EditorOnDesktop fixture ([&] (VxPluginAudioProcessor& p) {
            p.savedEditorWidth = layout.width;
            p.savedEditorHeight = layout.height;
        });
        ASSERT_TRUE (fixture.onDesktop);
        auto& editor = *fixture.editor;
        EXPECT_EQ (editor.getLocalBounds(), Bounds (0, 0, layout.width, layout.height));
        EXPECT_EQ (editor.topBar.getBounds(), layout.topBar);
        EXPECT_EQ (editor.ampPanel.getBounds(), layout.ampPanel);
        EXPECT_EQ (editor.ampPlates[0], layout.leftPlate);
        EXPECT_EQ (editor.ampPlates[1], layout.rightPlate);
        EXPECT_EQ (editor.bottomBar.getBounds(), layout.bottomBar);
        EXPECT_EQ (editor.stageMode.getBounds(), layout.overlay);
        EXPECT_EQ (editor.dynControl.getBounds(), layout.overlay);
        // The audio settings cover the whole editor, unlike the two smaller overlays.
        EXPECT_EQ (editor.ioSettings.getBounds(), editor.getLocalBounds());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (editor.pageButtons[(size_t) i].getBounds(),
                       Bounds (layout.pageButtonX[(size_t) i], layout.pageButtonY, layout.pageButtonSize, layout.pageButtonSize));

        // Each page is shown in turn. The last check proves that switching also hid the panels of
        // the page shown before.
        for (const auto& [page, expected] : layout.rows)
        {
            SCOPED_TRACE ("page " + juce::String (page));
            showPageFromController (fixture, page);
            const auto panels = rowPanels (editor, page);
            // Stopping on a count mismatch keeps the index loop below from reading past the
            // expected list.
            ASSERT_EQ (panels.size(), expected.size());
            for (size_t i = 0; i < panels.size(); ++i)
                EXPECT_EQ (panels[i]->getBounds(), expected[i]);
            EXPECT_EQ (visibleRowPanels (editor), asSet (panels));
        }
    }
}

TEST (Editor, PageButtonsSwitchThePageAboveOverlaysThatLeaveThePillFree)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& editor = *fixture.editor;

    // Stage mode and dynamic control end above the bottom bar: the pill stays in sight and in use.
    for (const bool overlaysShown : { false, true })
    {
        SCOPED_TRACE (overlaysShown ? "overlays shown" : "no overlay");
        // The second pass repeats the page clicks with both overlays on top, to show they leave
        // the buttons reachable.
        for (auto* overlay : std::initializer_list<juce::Component*> { &editor.stageMode, &editor.dynControl })
            overlay->setVisible (overlaysShown);

        // The order 0, 2, 3, 1, 0 clicks each button from a different previous page and ends with
        // a return to page 0.
        for (const int page : { 0, 2, 3, 1, 0 })
        {
            SCOPED_TRACE ("page " + juce::String (page));
            uitest::click (editor.pageButtons[(size_t) page]);
            ASSERT_TRUE (uitest::pumpUntil ([&] { return fixture.processor->visiblePage == page; }));
            EXPECT_EQ (fixture.processor->fxVisibleValue->load(), (float) page);
            EXPECT_EQ (visibleRowPanels (editor), asSet (rowPanels (editor, page)));
            // The selected page's button shows the light circle, the others the dark pill.
            for (int i = 0; i < 4; ++i)
            {
                // Sampled 4 pixels in from the button's left edge at mid height. editorPixel
                // leaves out the button itself, so this is the editor's own drawing.
                const auto area = editor.pageButtonAreas[(size_t) i];
                EXPECT_EQ (editorPixel (editor, { area.getX() + 4, area.getCentreY() }),
                           i == page ? Palette::light : Palette::dark) << "button " << i;
            }
        }
    }
    // The audio settings cover the whole editor: their clicks are their own, the page stays.
    editor.ioSettings.setVisible (true);
    // Only pages other than 0, the page left by the loop above, so any change of page would show.
    for (const int page : { 2, 3, 1 })
    {
        uitest::click (editor.pageButtons[(size_t) page]);
        // A fixed wait rather than pumpUntil, because the expected outcome is that nothing
        // changes.
        uitest::pumpFor (100);
        EXPECT_EQ (fixture.processor->visiblePage, 0) << "page " << page;
    }
    editor.ioSettings.setVisible (false);
    // Once the settings are hidden, the same buttons switch the page again.
    uitest::click (editor.pageButtons[2]);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return fixture.processor->visiblePage == 2; }));

    // The page buttons never show themselves.
    for (auto& button : editor.pageButtons)
        EXPECT_EQ (button.getAlpha(), 0.0f);
    EXPECT_EQ (editor.pageButtons[0].getTooltip(), "Tuner");
    EXPECT_EQ (editor.pageButtons[3].getTooltip(), "Echo");
}

TEST (Editor, PaintsBackgroundAndPlatesDarkeningSwitchedOffUnits)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& editor = *fixture.editor;
    // Plate colours behind a switched-on and a switched-off unit.
    const auto plateOn = juce::Colour (0xff313132);
    const auto plateOff = juce::Colour (0xff282829);

    // Both left corners lie outside every plate, so they show the plain background.
    EXPECT_EQ (editorPixel (editor, { 0, 0 }), juce::Colour (0xff2b2b2c));
    EXPECT_EQ (editorPixel (editor, { 0, editor.getHeight() - 1 }), juce::Colour (0xff2b2b2c));

    // Each case writes one switch and samples the plate of the named panel on the given page.
    struct Case { int page; const char* switchId; float value; juce::Component* panel; juce::Colour expected; };
    // The -0.0f case requires negative zero to count as off, like 0.0f. The last case shows that
    // the tuner's plate on page 0 does not follow the compressor switch.
    const Case cases[] = {
        { 1, "isCompOn", 0.0f, &editor.compPanel, plateOff },
        { 1, "isCompOn", -0.0f, &editor.compPanel, plateOff },
        { 1, "isCompOn", 1.0f, &editor.compPanel, plateOn },
        { 1, "isCabOn", 0.0f, &editor.cabPanel, plateOff },
        { 2, "isPhaserOn", 0.0f, &editor.phaserPanel, plateOff },
        { 2, "isPhaserOn", 1.0f, &editor.phaserPanel, plateOn },
        { 3, "isReverbOn", 0.0f, &editor.reverbPanel, plateOff },
        { 3, "isDelayOn", 1.0f, &editor.delayPanel, plateOn },
        { 0, "isCompOn", 0.0f, &editor.tunerPanel, plateOn },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.switchId) + " = " + juce::String (c.value) + " on page " + juce::String (c.page));
        // The page is set first, so the sampled panel is the one being painted.
        showPageFromController (fixture, c.page);
        // The raw value as a host or the audio thread leaves it, sign of zero included.
        fixture.processor->apvts.getRawParameterValue (c.switchId)->store (c.value);
        // Below the panel's captions, where no control covers the plate.
        EXPECT_EQ (editorPixel (editor, { c.panel->getBounds().getCentreX(), c.panel->getBottom() - 2 }), c.expected);
        // The amplifier plates never darken.
        EXPECT_EQ (editorPixel (editor, editor.ampPlates[0].getCentre()), plateOn);
        EXPECT_EQ (editorPixel (editor, editor.ampPlates[1].getCentre()), plateOn);
    }
}

TEST (Editor, HooksOfTheTopBarShowTheirOverlays)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& editor = *fixture.editor;
    // Calling an empty hook would fail, so the test stops first if any hook is unset.
    ASSERT_TRUE (editor.topBar.onShowDynControl && editor.topBar.onShowStageMode && editor.topBar.onShowAudioSettings);

    // The hooks are called directly, not through clicks, so only the editor's wiring is under
    // test.
    editor.topBar.onShowDynControl();
    EXPECT_TRUE (editor.dynControl.isVisible());
    editor.topBar.onShowStageMode();
    EXPECT_TRUE (editor.stageMode.isVisible());
    // Inside a plug-in host there are no device settings to show.
    editor.topBar.onShowAudioSettings();
    EXPECT_FALSE (editor.ioSettings.isVisible());
}

TEST (Editor, HandsItsSizeBackAndEmptiesTheProcessorHooksWhenDestroyed)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    // The editor installs both processor callbacks while it lives.
    EXPECT_TRUE (fixture.processor->onPresetModified != nullptr);
    EXPECT_TRUE (fixture.processor->onIrChanged != nullptr);

    fixture.editor->setSize (1040, 800);
    // Destroying the editor through the fixture's pointer runs its destructor while the processor
    // lives on.
    fixture.editor.reset();

    auto& processor = *fixture.processor;
    // The size set just before destruction is written back to the processor.
    EXPECT_EQ (processor.savedEditorWidth, 1040);
    EXPECT_EQ (processor.savedEditorHeight, 800);
    EXPECT_TRUE (processor.onPresetModified == nullptr);
    EXPECT_TRUE (processor.onIrChanged == nullptr);

    juce::MemoryBlock state;
    // A round trip through the saved state shows that the size reaches the stored XML under
    // windowWidth and windowHeight.
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("windowWidth"), 1040);
    EXPECT_EQ (xml->getIntAttribute ("windowHeight"), 800);
}

// Runs on a 1280 x 1024 screen: the editor keeps within 86 % of the usable height.
TEST (SmallScreen, EditorShrinksToTheDisplay)
{
    // The expected sizes hold only for a 1024-pixel-high screen, so the test stops on any other.
    ASSERT_EQ (uitest::screenArea().getHeight(), 1024);
    EditorOnDesktop fixture ([] (VxPluginAudioProcessor& p) {
        p.savedEditorWidth = 1560;
        p.savedEditorHeight = 1200;
    });
    ASSERT_TRUE (fixture.onDesktop);
    // 1560 x 1200 becomes 1144 x 880, which keeps the same 1.3 ratio of width to height.
    EXPECT_EQ (fixture.editor->getWidth(), 1144);
    EXPECT_EQ (fixture.editor->getHeight(), 880);

    // Growing it again is undone at once, below the resize limits if need be.
    fixture.editor->setSize (1300, 1000);
    EXPECT_EQ (fixture.editor->getBounds().getWidth(), 1144);
    EXPECT_EQ (fixture.editor->getHeight(), 880);
    // The bottom bar ends on the editor's last row, so the layout followed the corrected size.
    EXPECT_EQ (fixture.editor->bottomBar.getBottom(), 880);
}

TEST (Editor, RestingOnAPageButtonShowsItsTooltipSoon)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& editor = *fixture.editor;

    // Tips show only for the application in front.
    editor.toFront (true);
    // Tooltips need the process in front, so the test waits until it is.
    ASSERT_TRUE (uitest::pumpUntil ([] { return juce::Process::isForegroundProcess(); }));
    // The screen's bottom-right pixel serves as a resting place well away from the editor.
    const auto away = uitest::screenArea().getBottomRight() - juce::Point<int> (1, 1);

    // The tip can never come before its delay, however busy the machine, so every rest takes at
    // least that. A rest that shows the tip well before the framework's default of 700 ms proves
    // the shorter delay; a busy machine gets a few tries at it, a 700 ms delay never passes.
    std::vector<juce::uint32> rests;
    // At most eight tries, and the loop stops at the first rest under 600 ms.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        juce::Desktop::setMousePosition (away);
        // Each try starts with no tip visible, so the next appearance is measured from scratch.
        ASSERT_TRUE (uitest::pumpUntil ([&] { return ! editor.tooltipWindow.isVisible(); }, 3000));
        // Past the moment in which a tip that just went would come back at once.
        uitest::pumpFor (700);

        // attempt % numPages moves each try to the next button in turn.
        auto& button = editor.pageButtons[(size_t) (attempt % VxPluginAudioProcessorEditor::numPages)];
        // The difference of two unsigned 32-bit counter values stays correct even if the counter
        // wraps between them.
        const auto start = juce::Time::getMillisecondCounter();
        uitest::hover (button);
        ASSERT_TRUE (uitest::pumpUntil ([&] { return editor.tooltipWindow.isVisible(); }, 3000));
        rests.push_back (juce::Time::getMillisecondCounter() - start);
        // The shown tip is the hovered button's own text, not one left over from another control.
        EXPECT_EQ (editor.tooltipWindow.getTipFor (button), button.getTooltip());
        if (rests.back() < 600)
            break;
    }
    juce::Desktop::setMousePosition (away);

    // No rest may be under 150 ms, so the tip did not appear at the instant of hovering.
    for (auto rest : rests)
        EXPECT_GE (rest, 150u);
    EXPECT_LT (*std::min_element (rests.begin(), rests.end()), 600u)
        << "every rest took at least 600 ms: the tip waits longer than 200 ms";
}
