/*
 * Checks the editor's effect panels: the value texts of their knobs, the recolouring when a unit
 * is switched from its parameter or its power button, the routing stepper of the chorus and
 * phaser, and the layout at the default size. effectPanels ties each switchable panel to its page
 * and power parameter through a function that picks the panel out of the editor, so one loop can
 * drive them all. showPage writes "fxVisible" and waits until the processor follows, because
 * panels are checked only while their page is shown.
 */
#include "PanelTestSupport.h"
#include "VxConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using uitest::EditorOnDesktop;

namespace
{
struct PanelOnPage
{
    // Used only to label failures through SCOPED_TRACE.
    const char* name;
    int page;
    const char* powerParameterId;
    // A plain function pointer, filled from captureless lambdas, since the table exists before any
    // editor does.
    EffectPanelComponent& (*panel) (VxPluginAudioProcessorEditor&);
};

const PanelOnPage effectPanels[] = {
    { "compressor", 1, "isCompOn", [] (VxPluginAudioProcessorEditor& e) -> EffectPanelComponent& { return e.compPanel; } },
    { "overdrive", 1, "isOverdriveOn", [] (VxPluginAudioProcessorEditor& e) -> EffectPanelComponent& { return e.overdrivePanel; } },
    { "chorus", 2, "isChorusOn", [] (VxPluginAudioProcessorEditor& e) -> EffectPanelComponent& { return e.chorusPanel; } },
    { "phaser", 2, "isPhaserOn", [] (VxPluginAudioProcessorEditor& e) -> EffectPanelComponent& { return e.phaserPanel; } },
    { "reverb", 3, "isReverbOn", [] (VxPluginAudioProcessorEditor& e) -> EffectPanelComponent& { return e.reverbPanel; } },
};

// On failure the ASSERT returns only from this helper, not from the calling test.
void showPage (EditorOnDesktop& fixture, int page)
{
    fixture.setParameter ("fxVisible", (float) page);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return fixture.processor->visiblePage == page; }));
}
} // namespace

TEST (EffectPanels, KnobBubblesShowTruncatedOrRoundedPercent)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& e = *fixture.editor;

    // The knob is held by reference so one table can mix the generic knobs array with the delay
    // panel's named knobs.
    struct Case { juce::Slider& knob; double value; const char* text; };
    const Case cases[] = {
        // 0.29 x 100 lands just below 29 in double precision: the truncating knobs show 28.
        { *e.compPanel.knobs[0], 0.29, "28 %" },
        { *e.overdrivePanel.knobs[0], 0.29, "28 %" },
        { *e.overdrivePanel.knobs[1], 0.29, "28 %" },
        { *e.overdrivePanel.knobs[2], 0.29, "29 %" },
        { *e.chorusPanel.knobs[0], 0.57, "56 %" },
        { *e.chorusPanel.knobs[2], 0.5, "50 %" },
        { *e.phaserPanel.knobs[1], 1.0, "100 %" },
        { *e.phaserPanel.knobs[1], 0.0, "0 %" },
        { *e.reverbPanel.knobs[0], 0.29, "29 %" },
        { *e.reverbPanel.knobs[0], 0.004, "0 %" },
        { *e.reverbPanel.knobs[0], 0.006, "1 %" },
        { *e.reverbPanel.knobs[0], 0.123, "12 %" },
        { *e.reverbPanel.knobs[0], 0.127, "13 %" },
        // The framework's rounding takes exact halves to the even neighbour.
        { *e.reverbPanel.knobs[0], 0.125, "12 %" },
        { *e.reverbPanel.knobs[0], 0.999, "100 %" },
        { e.delayPanel.levelKnob, 0.29, "28 %" },
        { e.delayPanel.feedbackKnob, 0.999, "99 %" },
    };
    // Only the text function is called, with no slider value set, so these cases test formatting
    // alone. On failure, the panel's name is printed next to the value.
    for (const auto& c : cases)
        EXPECT_EQ (c.knob.getTextFromValue (c.value), c.text) << c.knob.getParentComponent()->getName() << " " << c.value;

    // Ranges set after the attachments survive them: the reverb knob moves in thousandths.
    EXPECT_DOUBLE_EQ (e.reverbPanel.knobs[0]->getInterval(), 0.001);
    // The compressor keeps hundredths, while the reverb's thousandths show a later range change
    // was not overwritten.
    EXPECT_DOUBLE_EQ (e.compPanel.knobs[0]->getInterval(), 0.01);
    // The chorus routing knob spans 0 to 2 in whole steps, one step for each routing the stepper
    // test cycles through.
    EXPECT_DOUBLE_EQ (e.chorusPanel.modeKnob->getMaximum(), 2.0);
    EXPECT_DOUBLE_EQ (e.chorusPanel.modeKnob->getInterval(), 1.0);
}

TEST (EffectPanels, SwitchingAUnitFromOutsideRecoloursItsPanel)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& e = *fixture.editor;

    for (const auto& entry : effectPanels)
    {
        SCOPED_TRACE (entry.name);
        showPage (fixture, entry.page);
        auto& panel = entry.panel (e);
        auto& knob = *panel.knobs[0];
        // At full value the drawn arc reaches the point sampled at its top, so the pixel shows the
        // arc's colour.
        knob.setValue (1.0, juce::sendNotificationSync);

        // On, off, on covers both directions and a return from off.
        for (const bool on : { true, false, true })
        {
            // As a preset load or a stage-mode command does it: through the parameter, not the panel.
            fixture.setParameter (entry.powerParameterId, on ? 1.0f : 0.0f);
            const auto text = on ? Palette::light : Palette::grey;
            // The colours come from paint: they change only if the window really repainted the panel.
            EXPECT_TRUE (uitest::pumpUntil ([&] { return panel.titleLabel.findColour (juce::Label::textColourId) == text; }));
            // A pixel from the panel's snapshot, which differs only if the panel was really
            // repainted in the new colour.
            EXPECT_EQ (uitest::pixelAt (panel, paneltest::arcTop (knob)), text);
            EXPECT_EQ (knob.findColour (juce::Slider::thumbColourId), on ? panel.accentColour : Palette::dark);
            // Only panels with a routing knob have a mode button to check. When off, its text
            // keeps the accent colour at alpha 0x80.
            if (panel.modeKnob != nullptr)
            {
                EXPECT_EQ (panel.modeButton.findColour (juce::TextButton::textColourOffId),
                           on ? panel.accentColour : panel.accentColour.withAlpha ((juce::uint8) 0x80));
            }
        }
    }
}

TEST (EffectPanels, ClickingThePowerSwitchRecoloursAtOnce)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& panel = fixture.editor->compPanel;
    fixture.setParameter ("isCompOn", 1.0f);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return panel.titleLabel.findColour (juce::Label::textColourId) == Palette::light; }));

    // The click writes the parameter at once, while the title's colour follows only after the loop
    // is pumped.
    uitest::click (panel.powerButton);
    EXPECT_EQ (fixture.processor->apvts.getRawParameterValue ("isCompOn")->load(), 0.0f);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return panel.titleLabel.findColour (juce::Label::textColourId) == Palette::grey; }));
}

TEST (EffectPanels, RoutingStepperWrapsAndFollowsTheParameter)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    showPage (fixture, 2);

    // The chorus and phaser share the same stepper and run through the same checks.
    for (auto* panel : { (EffectPanelComponent*) &fixture.editor->chorusPanel, (EffectPanelComponent*) &fixture.editor->phaserPanel })
    {
        const auto id = panel == &fixture.editor->chorusPanel ? "isChorusMonoStereo" : "isPhaserMonoStereo";
        // The value 2 selects Stereo-Post, so the first click below wraps to Mono-Pre.
        fixture.setParameter (id, 2.0f);
        ASSERT_TRUE (uitest::pumpUntil ([&] { return panel->modeButton.getTooltip() == "Stereo-Post"; }));
        EXPECT_EQ (panel->modeButton.getButtonText(), iconGlyphs[Icon::stereoDelay]);

        // From Stereo-Post the clicks give Mono-Pre, Mono-Post, Stereo-Post and Mono-Pre again.
        // The parameter expected after click i is i % 3, so 0, 1, 2 and then 0.
        const char* expected[] = { "Mono-Pre", "Mono-Post", "Stereo-Post", "Mono-Pre" };
        const int glyphs[] = { Icon::modulationPre, Icon::modulationPost, Icon::stereoDelay, Icon::modulationPre };
        for (int i = 0; i < 4; ++i)
        {
            uitest::click (panel->modeButton);
            // The button changes on the click; the parameter follows asynchronously.
            EXPECT_EQ (panel->modeButton.getTooltip(), expected[i]);
            EXPECT_EQ (panel->modeButton.getButtonText(), iconGlyphs[(size_t) glyphs[i]]);
            EXPECT_TRUE (uitest::pumpUntil ([&] { return fixture.processor->apvts.getRawParameterValue (id)->load() == (float) (i % 3); }));
        }
        // The routing knob holds the value but is never seen.
        EXPECT_TRUE (panel->modeKnob->isVisible());
        // Visible but with empty bounds, the knob keeps its attachment to the parameter and still
        // takes no space.
        EXPECT_TRUE (panel->modeKnob->getBounds().isEmpty());
    }

    // Whatever value arrives, the glyph index stays inside the tables.
    const float odd[] = { -1.0f, -0.0f, 0.99f, 1.0f, 1.5f, 2.0f, 2.5f, 7.0f,
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    // Values below 1, NaN and minus infinity give 0. Values from 1 up to below 2 give 1, and 2 and
    // above, plus infinity included, give 2. For example, 0.99 gives 0 and 2.5 gives 2.
    const int expectedIndex[] = { 0, 0, 0, 1, 1, 2, 2, 2, 0, 2, 0 };
    for (size_t i = 0; i < std::size (odd); ++i)
        EXPECT_EQ (EffectPanelComponent::modeIndex (odd[i]), expectedIndex[i]) << odd[i];
}

TEST (EffectPanels, LayoutAtTheDefaultSize)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& e = *fixture.editor;
    // All the pixel numbers below hold only at the default width.
    ASSERT_EQ (e.getWidth(), 910);

    using B = juce::Rectangle<int>;
    showPage (fixture, 1);
    EXPECT_EQ (e.compPanel.getLocalBounds(), B (0, 0, 210, 154));
    EXPECT_EQ (e.compPanel.titleLabel.getBounds(), B (0, 0, 210, 38));
    EXPECT_EQ (e.compPanel.powerButton.getBounds(), B (172, 0, 38, 38));
    EXPECT_EQ (e.compPanel.captions[0]->getBounds(), B (0, 120, 210, 30));
    // The 77-pixel knob is centred in the 210-pixel panel: (210 - 77) / 2 is 66.5, truncated to
    // 66.
    EXPECT_EQ (e.compPanel.knobs[0]->getBounds(), B (66, 42, 77, 77));
    EXPECT_FLOAT_EQ (e.compPanel.captions[0]->getFont().getHeight(), 21.0f);

    // Three columns of int(450 x 0.3333) = 149; the overdrive's level knob sits two pixels left.
    EXPECT_EQ (e.overdrivePanel.getWidth(), 450);
    const int knobX[] = { 36, 185, 332 };
    for (int i = 0; i < 3; ++i)
    {
        // Each caption takes one full 149-pixel column at the same y of 120.
        EXPECT_EQ (e.overdrivePanel.captions[(size_t) i]->getBounds(), B (i * 149, 120, 149, 30));
        EXPECT_EQ (e.overdrivePanel.knobs[(size_t) i]->getBounds(), B (knobX[i], 42, 77, 77));
    }

    showPage (fixture, 2);
    EXPECT_EQ (e.chorusPanel.modeButton.getBounds(), B (0, 0, 38, 38));
    EXPECT_EQ (e.chorusPanel.knobs[2]->getBounds(), B (2 * 145 + 72 - 38, 42, 77, 77));

    showPage (fixture, 3);
    // 172 + 38 is 210, so the spill-over button sits at the right edge of the 210-pixel reverb
    // panel.
    EXPECT_EQ (e.reverbPanel.spillOverButton.getBounds(), B (172, 116, 38, 38));
}
