/*
 * Drives the editor's bottom bar in a real desktop window through an EditorOnDesktop fixture and
 * checks what it draws and does. The meters get their levels only through the processor's
 * meterLevels atomics, so each case stores a level and then reads pixels back with
 * uitest::pixelAt. The cases cover fill width and colour over a range of levels, including zero,
 * negative and non-finite ones, and a clip mark that stays until its own meter is clicked. They
 * also cover the value texts and the greyed track of the gate slider, and which folder a
 * control-click on the screenshot button writes its image to.
 */
#include "UiTestSupport.h"
#include "VxConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using uitest::EditorOnDesktop;

namespace
{
// Writes the same level into every meter slot, so the two input meters and the two output meters
// all show it at once.
void showLevel (VxPluginAudioProcessor& p, float level)
{
    for (auto& l : p.meterLevels)
        l.store (level);
}

// A click while the control key is held: the window system reports held keys apart from the
// mouse events, and the framework takes them from there.
void ctrlClick (juce::Component& target)
{
    // The modifiers in force before the click are saved and put back afterwards, so the control
    // flag cannot leak into later plain clicks in the same test.
    const auto before = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = before.withFlags (juce::ModifierKeys::ctrlModifier);
    uitest::click (target, juce::ModifierKeys::ctrlModifier);
    juce::ModifierKeys::currentModifiers = before;
}

// Equal up to the rounding of one blend step.
bool closeTo (juce::Colour a, juce::Colour b)
{
    // Channels are compared as ints so that a difference of one either way passes. A blend such as
    // blueGreen can round one step off per channel, while alpha must match exactly.
    return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1
           && std::abs (a.getBlue() - b.getBlue()) <= 1 && a.getAlpha() == b.getAlpha();
}

// Returns an empty File unless exactly one matching screenshot is present, so both "none" and
// "two" compare equal to juce::File().
juce::File onlyScreenshotIn (const juce::File& folder)
{
    const auto found = folder.findChildFiles (juce::File::findFiles, false, "TOLVEN_screenshot_*.png");
    return found.size() == 1 ? found[0] : juce::File();
}
} // namespace

TEST (BottomBar, MetersFollowTheLevelAndKeepTheClipMarkUntilClicked)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& bar = fixture.editor->bottomBar;
    auto& p = *fixture.processor;
    // The meters are 210 pixels wide, the base that filledTo below is measured against. The input
    // meters sit 8 pixels apart vertically.
    EXPECT_EQ (bar.meters[0].getBounds(), juce::Rectangle<int> (10, 34, 210, 7));
    EXPECT_EQ (bar.meters[1].getBounds(), juce::Rectangle<int> (10, 42, 210, 7));
    EXPECT_EQ (bar.gateButton.getBounds(), juce::Rectangle<int> (10, 65, 41, 41));

    struct Case
    {
        float level;
        int filledTo; // pixels of the bar, left to right, of 210
        juce::Colour input, output;
    };
    // At -40 dB the green lies over the blue at (60 - 40) x 0.9 / 50 = 0.36, alpha byte 92.
    const auto blueGreen = Palette::blue.overlaidWith (Palette::green.withAlpha ((juce::uint8) 92));
    // The expected widths fit a linear dB scale from -60 to 0. For 0.01 (-40 dB), 20/60 of 210 is
    // 70. For 0.5 (about -6 dB), 54/60 of 210 is 189. Meters 0 and 1 take the input colour, 2 and
    // 3 the output colour.
    const Case cases[] = {
        { 0.001f, 0, Palette::dark, Palette::dark },               // -60 dB: nothing
        { 0.0f, 0, Palette::dark, Palette::dark },
        { -1.0f, 0, Palette::dark, Palette::dark },
        { std::numeric_limits<float>::quiet_NaN(), 0, Palette::dark, Palette::dark },
        { std::numeric_limits<float>::infinity(), 0, Palette::dark, Palette::dark },
        { 0.5f, 189, Palette::green, Palette::green },              // about -6 dB: 0.9 of the width
        { 0.01f, 70, blueGreen, Palette::green },                   // -40 dB: a third, blue under a faint green
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        showLevel (p, c.level);
        // The clip flags are cleared each round, so the check below sees only what this level did,
        // never a mark left by an earlier case.
        for (auto& m : bar.meters)
            m.clipped = false;
        for (int i : { 0, 1, 2, 3 })
        {
            auto& meter = bar.meters[(size_t) i];
            const auto expected = i < 2 ? c.input : c.output;
            // When something fills, the pixels two columns inside and two beyond the fill edge
            // check both the colour and the dark background behind it. Column 205 stays dark even
            // for 189.
            if (c.filledTo > 0)
            {
                const auto seen = uitest::pixelAt (meter, c.filledTo - 2, 3);
                EXPECT_TRUE (closeTo (seen, expected)) << i << " " << seen.toDisplayString (true) << " " << expected.toDisplayString (true);
                EXPECT_EQ (uitest::pixelAt (meter, c.filledTo + 2, 3), Palette::dark) << i;
            }
            EXPECT_EQ (uitest::pixelAt (meter, 205, 3), Palette::dark) << i;
            EXPECT_FALSE (meter.clipped);
        }
    }

    // 0 dB sets the mark; it stays through silence until that meter is clicked.
    showLevel (p, 1.0f);
    uitest::pumpFor (100); // the meters' own repaint sees the peak
    // Column 208 at the far right is where the red mark shows. The silence stored next leaves it
    // red.
    EXPECT_EQ (uitest::pixelAt (bar.meters[2], 208, 3), Palette::red);
    showLevel (p, 0.0f);
    EXPECT_EQ (uitest::pixelAt (bar.meters[2], 208, 3), Palette::red);
    // Clicking meter 2 clears only its own mark; meter 3, which saw the same peak, keeps its red.
    uitest::click (bar.meters[2]);
    EXPECT_EQ (uitest::pixelAt (bar.meters[2], 208, 3), Palette::dark);
    EXPECT_EQ (uitest::pixelAt (bar.meters[3], 208, 3), Palette::red);
}

TEST (BottomBar, ValueTextsAndSwitchesGreyTheTracks)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& bar = fixture.editor->bottomBar;
    struct Case
    {
        juce::Slider* slider;
        double value;
        const char* text;
    };
    // Shows the rounding of each control's text: the gate drops the decimal (-80.5 gives "-80
    // dB"), the gain knobs keep one decimal, and 16000 Hz is shown as "16.0 kHz".
    for (const auto& c : { Case { &bar.gateSlider, -80.5, "-80 dB" }, Case { &bar.highCutSlider, 16000.0, "16.0 kHz" },
                           Case { &bar.lowCutSlider, 60.0, "60 Hz" }, Case { &bar.inputGainKnob, -3.5, "-3.5 dB" },
                           Case { &bar.outputGainKnob, 6.0, "6.0 dB" } })
        EXPECT_EQ (c.slider->getTextFromValue (c.value), c.text);

    // The button is clicked only when the parameter differs from the wanted state, so the sequence
    // on, off, on tests both directions of the track colour whatever the start state is.
    for (const bool on : { true, false, true })
    {
        if ((fixture.processor->isGateOnValue->load() != 0.0f) != on)
            uitest::click (bar.gateButton);
        ASSERT_EQ (fixture.processor->isGateOnValue->load() != 0.0f, on);
        uitest::pumpFor (30);
        EXPECT_EQ (bar.gateSlider.findColour (juce::Slider::trackColourId), on ? Palette::light : Palette::grey);
    }
}

TEST (BottomBar, ControlClickOnTheMakerSavesAFreshScreenshotWhereAFolderExists)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& bar = fixture.editor->bottomBar;
    // The real Desktop, Pictures and home folders are used. Desktop is created first so that the
    // first shots have a place to land.
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto pictures = home.getChildFile ("Pictures");
    desktop.createDirectory();

    // Without the control key nothing happens.
    uitest::click (bar.screenshotButton);
    EXPECT_EQ (onlyScreenshotIn (desktop), juce::File());

    ctrlClick (bar.screenshotButton);
    const auto shot = onlyScreenshotIn (desktop);
    ASSERT_TRUE (shot.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    // The image must be 2275 by 1750, with the four corners fully transparent and the midpoint
    // (1137, 875) fully opaque.
    EXPECT_EQ (image.getWidth(), 2275);
    EXPECT_EQ (image.getHeight(), 1750);
    for (const auto corner : { juce::Point<int> (0, 0), { 2274, 0 }, { 0, 1749 }, { 2274, 1749 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1137, 875).getAlpha(), 255);

    // A second shot is a second file.
    ctrlClick (bar.screenshotButton);
    // Counted directly, because onlyScreenshotIn returns an empty File when there are two.
    EXPECT_EQ (desktop.findChildFiles (juce::File::findFiles, false, "TOLVEN_screenshot_*.png").size(), 2);

    // No Desktop folder: Pictures; neither: the home folder.
    desktop.deleteRecursively();
    pictures.createDirectory();
    ctrlClick (bar.screenshotButton);
    EXPECT_TRUE (onlyScreenshotIn (pictures).existsAsFile());
    pictures.deleteRecursively();
    ctrlClick (bar.screenshotButton);
    const auto inHome = onlyScreenshotIn (home);
    EXPECT_TRUE (inHome.existsAsFile());
    // The shot in the home folder is removed and Desktop is made again, so the test leaves no
    // screenshot behind.
    inHome.deleteFile();
    desktop.createDirectory();
}
