/*
 * Checks what the look-and-feel paints for each kind of control by having it draw into an
 * offscreen transparent image and then probing single pixels or scanning strips of it. Controls
 * get a pure red and a pure blue marker colour so that a probe can tell which colour role painted
 * a pixel, and isMostly accepts small antialiasing shifts but no half-covered edges. Each test
 * builds its own look-and-feel and controls, so nothing is shared between tests except the fixed
 * palette colours. The spinner test also depends on the millisecond clock.
 */
#include "UiTestSupport.h"
#include "PopupLookAndFeel.h"
#include "VxConstants.h"
#include "VxLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Opaque red and opaque blue in ARGB, far enough apart that isMostly never confuses one with the
// other or with the palette's dark fills.
const juce::Colour markColour { 0xffff0000 };
const juce::Colour otherColour { 0xff0000ff };

// Draws into a transparent image the size of the control, as the control's own paint would.
template <typename Draw>
juce::Image drawn (int width, int height, Draw&& draw)
{
    // The last argument clears the image to transparent, so any pixel with alpha above zero was
    // painted by the draw callback.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Passes only if every colour channel is within 39 of the expected one and alpha is above 200. A
// stroke edge that covers half a pixel (alpha about 128) fails, so probes must sit well inside a
// stroke or fill.
bool isMostly (juce::Colour pixel, juce::Colour expected)
{
    return std::abs (pixel.getRed() - expected.getRed()) < 40 && std::abs (pixel.getGreen() - expected.getGreen()) < 40
           && std::abs (pixel.getBlue() - expected.getBlue()) < 40 && pixel.getAlpha() > 200;
}
} // namespace

TEST (LookAndFeel, TickBoxOutlinesItsCircleAndFillsTheInnerOneWhenTicked)
{
    VxLookAndFeel lookAndFeel;
    juce::ToggleButton button;
    button.setColour (juce::ToggleButton::tickColourId, markColour);
    button.setColour (juce::ToggleButton::tickDisabledColourId, otherColour);

    // Everything except the centre must look the same in both states, so the same probes run for
    // unticked and ticked.
    for (const bool ticked : { false, true })
    {
        const auto image = drawn (20, 20, [&] (juce::Graphics& g) {
            lookAndFeel.drawTickBox (g, button, 0, 0, 20, 20, ticked, true, false, false);
        });
        // Outline circle (4, 4, 12, 12); inner circle (7.36, 7.36, 5.28, 5.28).
        EXPECT_GT (image.getPixelAt (4, 10).getBlue(), 100);
        // (6, 10) lies between the outline ring and the inner circle, which starts at 7.36, so the
        // gap must stay empty.
        EXPECT_EQ (image.getPixelAt (6, 10).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
        // The centre is painted in the tick colour only when ticked. The unticked state leaves it
        // empty or in another colour.
        EXPECT_EQ (isMostly (image.getPixelAt (10, 10), markColour), ticked);
        // (7, 7) is about 4.2 from the centre (10, 10): outside the inner circle's radius of 2.64
        // and inside the outline's radius of 6, so it is in the gap.
        EXPECT_EQ (image.getPixelAt (7, 7).getAlpha(), 0);
    }
}

TEST (LookAndFeel, RotaryKnobDrawsDiscsArcAndGlyph)
{
    VxLookAndFeel lookAndFeel;
    juce::Slider knob;
    knob.setColour (juce::Slider::rotarySliderFillColourId, markColour);
    knob.setColour (juce::Slider::thumbColourId, otherColour);
    // The arc angle is the start angle plus the slider position times the range: 0 + 0.5 × 2π = π,
    // which is half a turn clockwise from 12 o'clock.
    const float pi = juce::MathConstants<float>::pi;

    // Arc over the right half only: from 12 o'clock clockwise to 6 o'clock.
    const auto image = drawn (100, 100, [&] (juce::Graphics& g) {
        lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, 0.5f, 0.0f, 2.0f * pi, knob);
    });
    // (92, 50) is 42 right of the centre, inside the band 37.5 to 47.5 that a 10-thick arc at
    // radius 42.5 covers.
    EXPECT_TRUE (isMostly (image.getPixelAt (92, 50), markColour));   // arc at radius 42.5, 10 thick
    EXPECT_TRUE (isMostly (image.getPixelAt (8, 50), Palette::dark)); // no arc on the left half
    EXPECT_TRUE (isMostly (image.getPixelAt (52, 5), markColour));    // arc begins at 12 o'clock
    // (50, 1) is 49 from the centre, beyond the arc band's outer edge at 47.5.
    EXPECT_FALSE (isMostly (image.getPixelAt (50, 1), markColour));   // ...inside the rim
    // The corner is about 70.7 from the centre, outside the disc's radius of 50.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);                // outer disc (0, 0, 100, 100)
    // Inner disc (15, 15, 70, 70): between knobInner and background, not the outer dark.
    const auto inner = image.getPixelAt (17, 50);
    // (17, 50) is 33 from the centre, inside the inner disc's radius of 35. Its red level must lie
    // between the two palette colours, so the disc is not filled flat with the outer dark colour.
    EXPECT_GE (inner.getRed(), Palette::knobInner.getRed());
    EXPECT_LE (inner.getRed(), Palette::background.getRed());
    // (13, 50) is 37 from the centre: outside the inner disc (35) and just inside the arc band's
    // start (37.5), so it shows the outer dark disc.
    EXPECT_TRUE (isMostly (image.getPixelAt (13, 50), Palette::dark));

    // The glyph (the slider's name) is drawn 44 high in the thumb colour at the centre.
    knob.setName (iconGlyphs[Icon::gain]);
    const auto withGlyph = drawn (100, 100, [&] (juce::Graphics& g) {
        lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, 0.5f, 0.0f, 2.0f * pi, knob);
    });
    // Records the first and last rows that hold a thumb-coloured pixel in the central columns 20
    // to 79. Both stay -1 if none is found, which the ASSERT catches.
    int glyphTop = -1, glyphBottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 20; x < 80; ++x)
            if (isMostly (withGlyph.getPixelAt (x, y), otherColour))
            {
                glyphTop = glyphTop < 0 ? y : glyphTop;
                glyphBottom = y;
            }
    ASSERT_GE (glyphTop, 0);
    // A glyph 44 high and centred on row 50 must fit within rows 28 to 72.
    EXPECT_GE (glyphTop, 50 - 22);
    EXPECT_LE (glyphBottom, 50 + 22);
}

TEST (LookAndFeel, SettingsComboBoxDrawsItsChevronAndInsetsItsText)
{
    VxLookAndFeel lookAndFeel;
    juce::ComboBox box;
    // The component ID picks the settings styling that this test expects.
    box.setComponentID ("setcb");
    box.setColour (juce::ComboBox::textColourId, markColour);
    // Attaching the look-and-feel to the box lets it position the box's text label, whose bounds
    // are checked below.
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (0, 0, 200, 30);

    const auto image = drawn (200, 30, [&] (juce::Graphics& g) {
        // With the button-area arguments all zero, the chevron's position comes from the width and
        // height alone.
        lookAndFeel.drawComboBox (g, 200, 30, false, 0, 0, 0, 0, box);
    });
    // Chevron through (158, 11), (165, 20), (172, 11), 2 thick, on the dark background.
    for (const auto point : { juce::Point<int> { 165, 19 }, { 161, 14 }, { 169, 14 } })
        EXPECT_GT (image.getPixelAt (point.x, point.y).getRed(), 150) << point.toString();
    // (165, 12) is inside the V, above the apex, so no stroke covers it.
    EXPECT_LT (image.getPixelAt (165, 12).getRed(), 60);
    const auto background = image.getPixelAt (100, 15);
    // The fill's alpha is exactly 0xB2, so the background is drawn translucent rather than opaque.
    EXPECT_EQ (background.getAlpha(), 0xB2);

    ASSERT_GT (box.getNumChildComponents(), 0);
    // The label starts 20 in and ends at x = 155, just before the chevron's leftmost point at 158.
    EXPECT_EQ (box.getChildComponent (0)->getBounds(), juce::Rectangle<int> (20, 0, 135, 30));
    box.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, PopupMenuItemSizes)
{
    VxLookAndFeel lookAndFeel;
    struct Case { bool separator; int standardHeight; int width, height; };
    // Separators get a fixed width of 50, and their height depends on whether a standard height is
    // given. A width of -1 means the width depends on the text and is only checked to exceed twice
    // the height.
    const Case cases[] = {
        { true, 24, 50, 2 },
        { true, 0, 50, 10 },
        { false, 24, -1, 24 },
        { false, 0, -1, 13 },
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSize ("Item", c.separator, c.standardHeight, w, h);
        EXPECT_EQ (h, c.height) << c.separator << " " << c.standardHeight;
        if (c.width >= 0)
            EXPECT_EQ (w, c.width);
        else
            EXPECT_GT (w, 2 * h);
    }
}

TEST (LookAndFeel, PopupMenuItemDrawsTickDotArrowAndText)
{
    VxLookAndFeel lookAndFeel;
    lookAndFeel.setColour (juce::PopupMenu::textColourId, markColour);
    const auto image = drawn (200, 20, [&] (juce::Graphics& g) {
        // The flags ask for an active, unhighlighted, ticked item that has a sub-menu, with the
        // text colour coming from the look-and-feel's colour set above.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 20 }, false, true, false, true, true, "IIIIII", {}, nullptr, nullptr);
    });
    // Dot (7, 7, 6, 6); arrow at the right end; text from one item height in.
    EXPECT_TRUE (isMostly (image.getPixelAt (10, 10), markColour));
    // Scans three column bands over every row: the arrow band 182 to 199 and the text band 20 to
    // 59 need a mostly opaque pixel. Columns 14 to 19 must be fully transparent, because the dot
    // ends at x = 13 and the text starts one item height (20) in.
    bool arrow = false, text = false, beforeText = false;
    for (int y = 0; y < 20; ++y)
    {
        for (int x = 182; x < 200; ++x)
            arrow = arrow || image.getPixelAt (x, y).getAlpha() > 128;
        for (int x = 20; x < 60; ++x)
            text = text || image.getPixelAt (x, y).getAlpha() > 128;
        for (int x = 14; x < 20; ++x)
            beforeText = beforeText || image.getPixelAt (x, y).getAlpha() > 0;
    }
    EXPECT_TRUE (arrow);
    EXPECT_TRUE (text);
    EXPECT_FALSE (beforeText);
}

TEST (LookAndFeel, LinearSlidersMarkTheirOriginWithADot)
{
    VxLookAndFeel lookAndFeel;
    // The component ID chooses where the value bar starts. The position is a pixel position along
    // the 200-wide track, and the probe is the point checked for the track colour.
    struct Case { const char* id; juce::Slider::SliderStyle style; float position; juce::Point<int> probe; bool valueColour; };
    // A 200 x 20 slider: track thickness 19, value line 13.3 thick.
    const Case cases[] = {
        { "bdsl", juce::Slider::LinearHorizontal, 100.0f, { 100, 10 }, true },  // dot at the centre
        { "bdsl", juce::Slider::LinearHorizontal, 100.0f, { 109, 10 }, false }, // ...and only a dot
        { "bdsl", juce::Slider::LinearHorizontal, 150.0f, { 125, 10 }, true },  // bar from the centre
        { "bdsl", juce::Slider::LinearHorizontal, 150.0f, { 80, 10 }, false },
        { "", juce::Slider::LinearHorizontal, 0.0f, { 0, 10 }, true },          // dot at the left end
        { "", juce::Slider::LinearHorizontal, 0.0f, { 9, 10 }, false },
        { "cpslL", juce::Slider::LinearHorizontal, 200.0f, { 100, 10 }, false }, // at its maximum: no bar
        { "cpslL", juce::Slider::LinearHorizontal, 0.0f, { 100, 10 }, true },    // at its minimum: full bar
        { "cpslR", juce::Slider::LinearHorizontal, 200.0f, { 100, 10 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.position));
        juce::Slider slider;
        slider.setComponentID (c.id);
        slider.setColour (juce::Slider::trackColourId, markColour);
        const auto image = drawn (220, 20, [&] (juce::Graphics& g) {
            // Shifting by 10 into a 220-wide image keeps a dot drawn at either end of the track
            // from being clipped. The probe adds the same 10.
            g.setOrigin (10, 0);
            lookAndFeel.drawLinearSlider (g, 0, 0, 200, 20, c.position, 0, 200, c.style, slider);
        });
        EXPECT_EQ (isMostly (image.getPixelAt (c.probe.x + 10, c.probe.y), markColour), c.valueColour);
    }

    // Vertical: no dot at the bottom for a plain slider, a dot at the centre for "bdsl".
    for (const char* id : { "", "bdsl" })
    {
        juce::Slider slider;
        slider.setComponentID (id);
        slider.setColour (juce::Slider::trackColourId, markColour);
        const bool bipolar = juce::String (id) == "bdsl";
        // The position is in pixels: 100 is the middle of a 200-high track and 200 is its bottom
        // end.
        const float origin = bipolar ? 100.0f : 200.0f;
        const auto image = drawn (20, 220, [&] (juce::Graphics& g) {
            g.setOrigin (0, 10);
            lookAndFeel.drawLinearSlider (g, 0, 0, 20, 200, origin, 0, 200, juce::Slider::LinearVertical, slider);
        });
        // Only the bipolar slider paints a dot at its origin. A plain slider sitting at its bottom
        // end leaves that point without the track colour.
        EXPECT_EQ (isMostly (image.getPixelAt (10, (int) origin + 10), markColour), bipolar) << id;
    }
}

TEST (LookAndFeel, SpinnerTurnsWithTimeNotWithProgress)
{
    VxLookAndFeel lookAndFeel;
    double progress = 0.0;
    // The bar keeps a reference to progress, but drawProgressBar is handed its value directly, so
    // the local variable never changes.
    juce::ProgressBar bar (progress);
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ProgressBar::foregroundColourId, markColour);
    const auto draw = [&] (double value) {
        return drawn (100, 100, [&] (juce::Graphics& g) { lookAndFeel.drawProgressBar (g, bar, 100, 100, value, "text"); });
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // Within one 10 ms step of the clock the progress value changes nothing.
    bool compared = false;
    // Draws at progress 0 and 1 and compares them only if the counter stayed within the same 10 ms
    // step during both draws. Otherwise the spinner may have turned between them, so the pair is
    // discarded and retried, up to 20 times.
    for (int attempt = 0; attempt < 20 && ! compared; ++attempt)
    {
        const auto step = juce::Time::getMillisecondCounter() / 10;
        const auto a = draw (0.0), b = draw (1.0);
        if (juce::Time::getMillisecondCounter() / 10 == step)
        {
            EXPECT_TRUE (same (a, b));
            compared = true;
        }
    }
    // At least one of the attempts must have landed inside a single step, or the first check never
    // ran.
    EXPECT_TRUE (compared);

    const auto before = draw (0.5);
    juce::Thread::sleep (500);
    // The same progress drawn half a second apart must differ, so the spinner's angle follows the
    // clock.
    EXPECT_FALSE (same (before, draw (0.5)));
}

TEST (LookAndFeel, TooltipFillsOnlyItsOwnArea)
{
    VxLookAndFeel lookAndFeel;
    lookAndFeel.setColour (juce::TooltipWindow::textColourId, markColour);
    const auto image = drawn (200, 100, [&] (juce::Graphics& g) {
        // The tooltip's area is (20, 20) to (140, 50) in image coordinates. The probes check just
        // inside its corner and at points outside it on both sides.
        g.setOrigin (20, 20);
        lookAndFeel.drawTooltip (g, "Settings", 120, 30);
    });
    // An exact match at (21, 21), one pixel inside the corner, means the fill there is opaque and
    // not antialiased.
    EXPECT_EQ (image.getPixelAt (21, 21), Palette::dark);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 80).getAlpha(), 0);
}

// A button that cannot be used is drawn at half opacity: the outline and text of a text button,
// the glyph of a toggle. Enabled ones keep their full colours.
TEST (LookAndFeel, DisabledButtonsAreDimmed)
{
    VxLookAndFeel lookAndFeel;
    juce::TextButton text ("BLUETOOTH MIDI");
    // The component IDs choose the settings text style and the icon style. The toggle's name is
    // the glyph it draws.
    text.setComponentID ("stxt");
    text.setColour (juce::TextButton::textColourOffId, markColour);
    text.setColour (juce::TextButton::textColourOnId, markColour);
    juce::ToggleButton toggle (iconGlyphs[Icon::spillOver]);
    toggle.setComponentID ("s_icn");
    toggle.setColour (juce::ToggleButton::tickColourId, markColour);
    // Ticked, so the glyph is drawn in the tick colour.
    toggle.setToggleState (true, juce::dontSendNotification);

    // The opacity of the strongest red the drawing leaves: 255 where a stroke covers a pixel fully.
    const auto strongestAlpha = [] (const juce::Image& image) {
        int strongest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                strongest = juce::jmax (strongest, (int) image.getPixelAt (x, y).getAlpha());
        return strongest;
    };
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        text.setEnabled (enabled);
        toggle.setEnabled (enabled);
        // None of these drawing calls takes a size, so the buttons' own sizes must match the
        // images drawn into.
        text.setSize (200, 40);
        toggle.setSize (40, 40);
        const auto outline = drawn (200, 40, [&] (juce::Graphics& g) { lookAndFeel.drawButtonBackground (g, text, {}, false, false); });
        const auto letters = drawn (200, 40, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, text, false, false); });
        const auto glyph = drawn (40, 40, [&] (juce::Graphics& g) { lookAndFeel.drawToggleButton (g, toggle, false, false); });
        for (const auto* image : { &outline, &letters, &glyph })
        {
            const int alpha = strongestAlpha (*image);
            if (enabled)
                EXPECT_EQ (alpha, 255);
            else
                EXPECT_NEAR (alpha, 128, 2);
        }
    }
}
