#include "UiTestSupport.h"
#include "VxConstants.h"

#include <gtest/gtest.h>

using uitest::EditorOnDesktop;

namespace
{
// Opens the overlay the way the top bar's button does.
DynControlComponent& openOverlay (EditorOnDesktop& fixture)
{
    fixture.editor->topBar.onShowDynControl();
    uitest::pumpFor (20);
    return fixture.editor->dynControl;
}

// The brightest channel sum found in an area of a component, from a snapshot.
int brightestIn (juce::Component& component, juce::Rectangle<int> area)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            best = juce::jmax (best, c.getRed() + c.getGreen() + c.getBlue());
        }
    return best;
}

int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

// A point on the filled part of a slider's track, in the overlay's coordinates.
juce::Point<int> onTrack (DynControlComponent& overlay, juce::Slider& slider, float fraction)
{
    const auto bounds = slider.getBounds();
    juce::Point<int> local = slider.isVertical()
                               ? juce::Point<int> (bounds.getWidth() / 2, (int) ((float) bounds.getHeight() * fraction))
                               : juce::Point<int> ((int) ((float) bounds.getWidth() * fraction), bounds.getHeight() / 2);
    return overlay.getLocalPoint (&slider, local);
}
} // namespace

TEST (DynControlOverlay, ValueTextsOfTheSliders)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& overlay = openOverlay (fixture);

    struct Case
    {
        const char* parameter;
        float value;
        juce::Slider* slider;
        const char* text;
    };
    const Case cases[] = {
        { "dynBal", 0.5f, &overlay.balanceSlider, "Balanced" },
        { "dynBal", 0.75f, &overlay.balanceSlider, "50% Lead" },
        { "dynBal", 0.2f, &overlay.balanceSlider, "60% Rhytm" },
        { "dynBal", 0.0f, &overlay.balanceSlider, "100% Rhytm" },
        { "dynRhytmVal_1", -3.0f, &overlay.rhythmSliders[1], "-3.0 dB" },
        { "dynLeadVal_3", 12.0f, &overlay.leadSliders[3], "12.0 dB" },
        { "dynLeadVal_4", 0.257f, &overlay.leadSliders[4], "26 %" },
        { "dynRhytmVal_9", 0.0f, &overlay.rhythmSliders[9], "0 %" },
        // Smoothing is truncated: a step held just below its hundredth reads one lower.
        { "dynSmooth", 0.499f, &overlay.smoothSlider, "49 %" },
        { "dynSmooth", 0.29f, &overlay.smoothSlider, "28 %" },
        { "dynSmooth", 1.0f, &overlay.smoothSlider, "100 %" },
    };
    for (const auto& c : cases)
    {
        fixture.setParameter (c.parameter, c.value);
        // The parameters hold hundredths: the slider shows the nearest one, its text function any value.
        ASSERT_TRUE (uitest::pumpUntil ([&] { return std::abs (c.slider->getValue() - c.value) < 0.005 + 1.0e-6; }))
            << c.parameter << " shows " << c.slider->getValue();
        EXPECT_EQ (c.slider->getTextFromValue (c.value), juce::String (c.text)) << c.parameter << " " << c.value;
    }

    // The two volumes move in half-dB steps, everything else in hundredths.
    EXPECT_DOUBLE_EQ (overlay.rhythmSliders[1].getInterval(), 0.5);
    EXPECT_DOUBLE_EQ (overlay.leadSliders[3].getInterval(), 0.5);
    EXPECT_DOUBLE_EQ (overlay.rhythmSliders[0].getInterval(), 0.01);
    EXPECT_EQ (overlay.rhythmSliders[1].getMinimum(), -12.0);
    EXPECT_EQ (overlay.rhythmSliders[1].getMaximum(), 12.0);
}

TEST (DynControlOverlay, RowsScrollInsideTheViewportAtTheDefaultSize)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& overlay = openOverlay (fixture);
    ASSERT_EQ (overlay.getBounds(), juce::Rectangle<int> (10, 10, 890, 404));
    EXPECT_EQ (overlay.rowContent.getHeight(), 660);
    EXPECT_EQ (overlay.rowViewport.getHeight(), 327);
    EXPECT_EQ (overlay.rowButtons[9].getBottom(), 660);
    EXPECT_TRUE (overlay.rowViewport.getVerticalScrollBar().isVisible());

    // The last row is out of sight until the player scrolls the wheel over the rows.
    const auto lastRowInViewport = [&]
    {
        return overlay.rowViewport.getViewArea().contains (overlay.rowLabels[9].getBounds());
    };
    EXPECT_FALSE (lastRowInViewport());
    auto* peer = overlay.getPeer();
    // Over a row's caption: the sliders would take the wheel for their values.
    const auto at = uitest::centreInPeer (overlay.rowLabels[0]);
    juce::MouseWheelDetails wheel { 0.0f, -1.0f, false, false, false };
    for (int i = 0; i < 20 && ! lastRowInViewport(); ++i)
    {
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, juce::Time::currentTimeMillis(), wheel);
        uitest::pumpFor (10);
    }
    EXPECT_TRUE (lastRowInViewport());
    EXPECT_EQ (overlay.rowViewport.getViewPositionY(), 660 - overlay.rowViewport.getMaximumVisibleHeight());

    // The overlay keeps its scroll position between showings.
    uitest::click (overlay.closeButton);
    EXPECT_FALSE (overlay.isVisible());
    openOverlay (fixture);
    EXPECT_TRUE (lastRowInViewport());
}

TEST (DynControlOverlay, SwitchedOffUnitAndDisabledRowsShowGrey)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& overlay = openOverlay (fixture);

    fixture.setParameter ("dynBal", 1.0f);
    fixture.setParameter ("dynLeadVal_4", 1.0f);
    fixture.setParameter ("isDynOn_4", 1.0f);
    fixture.setParameter ("isDynControlOn", 1.0f);
    uitest::pumpFor (50);
    overlay.repaint();

    const auto balancePoint = onTrack (overlay, overlay.balanceSlider, 0.25f);
    const auto rowPoint = onTrack (overlay, overlay.leadSliders[4], 0.5f);
    const auto caption = overlay.captionLabels[0].getBounds();
    const auto rowCaption = overlay.getLocalArea (&overlay.rowContent, overlay.rowLabels[4].getBounds());
    const auto orange = dynTargetColours[4];

    EXPECT_EQ (uitest::pixelAt (overlay, balancePoint), Palette::light);
    EXPECT_EQ (uitest::pixelAt (overlay, rowPoint), orange);
    EXPECT_GT (brightestIn (overlay, caption), brightness (Palette::grey) + 60);
    EXPECT_GT (brightestIn (overlay, rowCaption), brightness (Palette::grey) + 60);

    // The player switches the row off with its own switch, then the whole unit with the master.
    uitest::click (overlay.rowButtons[4]);
    EXPECT_EQ (fixture.processor->apvts.getRawParameterValue ("isDynOn_4")->load(), 0.0f);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return ! fixture.processor->dynamicControlUnit.targetEnabled[4].load(); }));
    uitest::pumpFor (30);
    const auto halfOrange = uitest::pixelAt (overlay, rowPoint);
    EXPECT_NE (halfOrange, orange);
    EXPECT_NEAR (halfOrange.getRed(), (orange.getRed() + Palette::dark.getRed()) / 2, 3);
    EXPECT_NEAR (halfOrange.getGreen(), (orange.getGreen() + Palette::dark.getGreen()) / 2, 3);
    EXPECT_LE (brightestIn (overlay, rowCaption), brightness (Palette::grey));
    // A disabled row keeps its values settable.
    EXPECT_TRUE (overlay.leadSliders[4].isEnabled());

    uitest::click (overlay.masterButton);
    EXPECT_EQ (fixture.processor->apvts.getRawParameterValue ("isDynControlOn")->load(), 0.0f);
    uitest::pumpFor (30);
    EXPECT_EQ (uitest::pixelAt (overlay, balancePoint), Palette::grey);
    EXPECT_LE (brightestIn (overlay, caption), brightness (Palette::grey));
    // Rows keep their own colours while the unit is off.
    fixture.setParameter ("isDynOn_4", 1.0f);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return fixture.processor->dynamicControlUnit.targetEnabled[4].load(); }));
    overlay.repaint();
    uitest::pumpFor (30);
    EXPECT_EQ (uitest::pixelAt (overlay, rowPoint), orange);
}

TEST (DynControlOverlay, CloseButtonHidesItAndRepaintsTheEditor)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& overlay = openOverlay (fixture);
    ASSERT_TRUE (overlay.isShowing());
    const auto centre = fixture.editor->getLocalPoint (&overlay, overlay.getLocalBounds().getCentre());
    EXPECT_EQ (uitest::pixelAt (*fixture.editor, centre), Palette::background.darker (1.3f));

    uitest::click (overlay.closeButton);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_NE (uitest::pixelAt (*fixture.editor, centre), Palette::background.darker (1.3f));
}
