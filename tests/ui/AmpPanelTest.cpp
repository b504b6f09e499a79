/*
 * Checks the editor's amp panel as it appears on a desktop: its layout at the default size, the
 * colours it paints for each state of the power and channel parameters, the texts its knobs show,
 * and how it answers clicks, drags and hovering. The helpers read back what was painted. snapshot
 * renders the whole editor into an image, inEditor moves a child's bounds into the editor's
 * coordinates so that they line up with that image, and shows or showsNear search such an area for
 * a colour. Tests change a parameter through setAndWait and only then take a snapshot, so the
 * picture reflects the new state.
 */
#include "UiTestSupport.h"
#include "VxConstants.h"

#include <gtest/gtest.h>

using uitest::EditorOnDesktop;

namespace
{
using Bounds = juce::Rectangle<int>;

// The editor's whole picture, children included.
juce::Image snapshot (juce::Component& editor)
{
    // Scale 1.0 keeps one image pixel per editor coordinate, which the pixel searches rely on when
    // they use areas from inEditor. The true argument includes the children, without which no
    // knob, label or button would be in the picture.
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

// Whether any pixel of the area (in the editor's coordinates) has exactly this colour: text and
// glyphs drawn large always have solid pixels in their strokes.
bool shows (const juce::Image& image, Bounds area, juce::Colour colour)
{
    // Clipping to the image keeps getPixelAt inside its bounds when a child reaches past the
    // editor's edge. An area that lies wholly outside becomes empty, and the search returns false.
    area = area.getIntersection (image.getBounds());
    // The scan goes row by row and stops at the first match. juce::Colour equality compares all
    // four ARGB components, so an anti-aliased edge pixel never counts and only solid stroke
    // pixels can match.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;
    return false;
}

// Works like shows, but red, green and blue may each differ by up to tolerance, and alpha is
// ignored. It is used for blended colours, whose rendered value can be off by rounding. With
// tolerance 2, a target of (100, 50, 0) matches a pixel of (102, 49, 1) but not one of (103, 50,
// 0).
bool showsNear (const juce::Image& image, Bounds area, juce::Colour colour, int tolerance)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (std::abs (pixel.getRed() - colour.getRed()) <= tolerance
                && std::abs (pixel.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (pixel.getBlue() - colour.getBlue()) <= tolerance)
                return true;
        }
    return false;
}

// getLocalArea walks up the parent chain from the child to the editor, so the result can be
// searched directly in a snapshot of the whole editor.
Bounds inEditor (VxPluginAudioProcessorEditor& editor, juce::Component& c)
{
    return editor.getLocalArea (&c, c.getLocalBounds());
}

// Only the panel's direct children are searched, and a hidden bubble left among them does not
// count. A non-null result therefore means that a value bubble is on show at this moment.
juce::BubbleComponent* shownBubble (juce::Component& panel)
{
    for (auto* child : panel.getChildren())
        if (auto* bubble = dynamic_cast<juce::BubbleComponent*> (child); bubble != nullptr && bubble->isVisible())
            return bubble;
    return nullptr;
}

// Setting the parameter is followed by pumping, so the UI has processed the change before the
// caller takes a snapshot or reads a control.
void setAndWait (EditorOnDesktop& fixture, const juce::String& id, float value)
{
    fixture.setParameter (id, value);
    uitest::pumpFor (30);
}
} // namespace

TEST (AmpPanel, LaysOutBothChannelsMirroredAtTheDefaultSize)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& amp = fixture.editor->ampPanel;
    // Every expected rectangle below is in the panel's own coordinates and holds only at 890 x
    // 329, so the test stops here if the panel has any other size.
    ASSERT_EQ (amp.getBounds().getWidth(), 890);
    ASSERT_EQ (amp.getBounds().getHeight(), 329);

    // fontHeight is checked only when the item is a juce::Label. For sliders and buttons the 0 is
    // never read.
    struct Case { juce::Component* item; Bounds bounds; float fontHeight; };
    // The two channels mirror each other about the panel's centre at x 445. gain1 spans 53 to 178
    // and gain2 starts at 890 - 178 = 712; volume1 ends at 374 and volume2 starts at 516; the tone
    // sliders end at 407 and start at 483. The channel and power buttons are centred on 445. The
    // channel captions' font is 0.55 of their 111-pixel height, 61.05.
    const Case cases[] = {
        { &amp.gain1Slider, { 53, 23, 125, 125 }, 0 },
        { &amp.volume1Slider, { 249, 23, 125, 125 }, 0 },
        { &amp.volume2Slider, { 516, 23, 125, 125 }, 0 },
        { &amp.gain2Slider, { 712, 23, 125, 125 }, 0 },
        { &amp.channelButton, { 410, 146, 70, 70 }, 0 },
        { &amp.powerButton, { 426, 20, 38, 38 }, 0 },
        { &amp.gain1Label, { 53, 148, 125, 49 }, 34 },
        { &amp.volume1Label, { 249, 148, 125, 49 }, 34 },
        { &amp.volume2Label, { 516, 148, 125, 49 }, 34 },
        { &amp.gain2Label, { 712, 148, 125, 49 }, 34 },
        { &amp.treble1Label, { 145, 211, 92, 37 }, 25 },
        { &amp.middle1Label, { 145, 248, 92, 37 }, 25 },
        { &amp.bass1Label, { 145, 285, 92, 37 }, 25 },
        { &amp.treble1Slider, { 237, 223, 170, 12 }, 0 },
        { &amp.middle1Slider, { 237, 260, 170, 12 }, 0 },
        { &amp.bass1Slider, { 237, 297, 170, 12 }, 0 },
        { &amp.treble2Slider, { 483, 223, 170, 12 }, 0 },
        { &amp.middle2Slider, { 483, 260, 170, 12 }, 0 },
        { &amp.bass2Slider, { 483, 297, 170, 12 }, 0 },
        { &amp.treble2Label, { 653, 211, 92, 37 }, 25 },
        { &amp.middle2Label, { 653, 248, 92, 37 }, 25 },
        { &amp.bass2Label, { 653, 285, 92, 37 }, 25 },
        { &amp.ch1Label, { 0, 211, 145, 111 }, 0.55f * 111 },
        { &amp.ch2Label, { 745, 211, 145, 111 }, 0.55f * 111 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item->getName() + " " + c.item->getComponentID());
        EXPECT_EQ (c.item->getBounds(), c.bounds);
        EXPECT_TRUE (c.item->isVisible());
        // A label must also show its own name as its text, so a caption and the name it is checked
        // by cannot drift apart.
        if (auto* label = dynamic_cast<juce::Label*> (c.item))
        {
            EXPECT_FLOAT_EQ (label->getFont().getHeight(), c.fontHeight);
            EXPECT_EQ (label->getText(), label->getName());
        }
    }
    // Only the channel captions are required to use the panel's caption font; every other label is
    // checked by height alone.
    EXPECT_EQ (amp.ch1Label.getFont().getTypefaceName(), amp.captionFont.getTypefaceName());
    // The knobs show their glyphs, gain outside and volume inside.
    EXPECT_EQ (amp.gain1Slider.getName(), iconGlyphs[Icon::gain]);
    // The knob's glyph is carried in the slider's name, so the name is what gets compared with the
    // icon table.
    EXPECT_EQ (amp.volume2Slider.getName(), iconGlyphs[Icon::volume]);
}

TEST (AmpPanel, EditorCirclesLieUnderTheChannelAndPowerSwitchesAtEverySize)
{
    // Each size builds a fresh fixture whose processor has the saved editor size set through the
    // lambda, so the editor comes up at that size.
    for (const auto& [width, height] : { std::pair { 910, 700 }, std::pair { 1560, 1200 }, std::pair { 1040, 800 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        EditorOnDesktop fixture ([&] (VxPluginAudioProcessor& p) {
            p.savedEditorWidth = width;
            p.savedEditorHeight = height;
        });
        ASSERT_TRUE (fixture.onDesktop);
        auto& editor = *fixture.editor;
        // The circles are float rectangles held by the editor, while the buttons belong to the
        // panel. X, y and width may differ by up to one pixel to allow for rounding at scaled
        // sizes; height is not compared.
        const std::pair<juce::Rectangle<float>, juce::Component*> pairs[] = {
            { editor.ampCircles[0], &editor.ampPanel.channelButton },
            { editor.ampCircles[1], &editor.ampPanel.powerButton },
        };
        for (const auto& [circle, button] : pairs)
        {
            const auto bounds = inEditor (editor, *button).toFloat();
            EXPECT_NEAR (circle.getX(), bounds.getX(), 1.0f);
            EXPECT_NEAR (circle.getY(), bounds.getY(), 1.0f);
            EXPECT_NEAR (circle.getWidth(), bounds.getWidth(), 1.0f);
        }
    }
}

TEST (AmpPanel, ColoursFollowThePowerSwitchAndTheSelectedChannel)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& editor = *fixture.editor;
    auto& amp = editor.ampPanel;
    const auto green = Palette::green, red = Palette::red, light = Palette::light, grey = Palette::grey;
    const auto dark = Palette::dark;

    struct Case
    {
        bool on, ch2;
        juce::Colour text1, accent1, text2, accent2, channelGlyph;
        juce::String glyph;
    };
    // Each row is one power and channel state. While on, the selected channel gets light text and
    // its own accent (green for channel 1, red for channel 2), and the other channel gets grey
    // text with a dark accent. While off, both channels are grey and dark, and the channel glyph
    // is dark whichever channel is selected.
    const Case cases[] = {
        { true, false, light, green, grey, dark, green, iconGlyphs[Icon::channel1] },
        { true, true, grey, dark, light, red, red, iconGlyphs[Icon::channel2] },
        { false, false, grey, dark, grey, dark, dark, iconGlyphs[Icon::channel1] },
        { false, true, grey, dark, grey, dark, dark, iconGlyphs[Icon::channel2] },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.ch2 ? ", channel 2" : ", channel 1"));
        // Power is set before the channel, and the snapshot is taken only after both have been
        // applied.
        setAndWait (fixture, "isAmpOn", c.on ? 1.0f : 0.0f);
        setAndWait (fixture, "ch1orCh2", c.ch2 ? 1.0f : 0.0f);
        const auto image = snapshot (editor);

        // other is the channel's own bright colour. It is compared with the accent below to tell
        // whether the knob may show that colour.
        const struct { int channel; juce::Colour text, accent, other; } sides[] = {
            { 1, c.text1, c.accent1, green },
            { 2, c.text2, c.accent2, red },
        };
        for (const auto& side : sides)
        {
            SCOPED_TRACE ("channel " + juce::String (side.channel));
            const bool first = side.channel == 1;
            auto& caption = first ? amp.ch1Label : amp.ch2Label;
            auto& knobCaption = first ? amp.gain1Label : amp.gain2Label;
            auto& toneCaption = first ? amp.middle1Label : amp.middle2Label;
            auto& knob = first ? amp.volume1Slider : amp.volume2Slider;
            auto& tone = first ? amp.bass1Slider : amp.bass2Slider;

            EXPECT_TRUE (shows (image, inEditor (editor, caption), side.accent));
            EXPECT_TRUE (shows (image, inEditor (editor, knobCaption), side.text));
            EXPECT_TRUE (shows (image, inEditor (editor, toneCaption), side.text));
            // The knob's value arc in the text colour, its glyph in the accent.
            EXPECT_TRUE (shows (image, inEditor (editor, knob), side.text));
            // The knob must show its channel's bright colour exactly when its accent is that
            // colour. For the active channel both sides are true, and for an inactive or
            // powered-off channel both are false, so a stray bright pixel fails the check.
            EXPECT_EQ (shows (image, inEditor (editor, knob), side.other), side.accent == side.other);
            // The tone slider at its centre value shows its dot in the text colour.
            EXPECT_TRUE (shows (image, inEditor (editor, tone), side.text));
        }

        EXPECT_EQ (amp.channelButton.getButtonText(), c.glyph);
        EXPECT_TRUE (shows (image, inEditor (editor, amp.channelButton), c.channelGlyph));

        // The power glyph keeps the selected channel's colour, at half strength while off.
        const auto channelColour = c.ch2 ? red : green;
        const auto powerArea = inEditor (editor, amp.powerButton);
        // While on, the power glyph has the exact channel colour; while off it must not. showsNear
        // then looks for that colour at alpha 0x80 laid over the background, allowing 2 steps per
        // component for rounding in the blend.
        EXPECT_EQ (shows (image, powerArea, channelColour), c.on);
        if (! c.on)
            EXPECT_TRUE (showsNear (image, powerArea,
                                    Palette::background.overlaidWith (channelColour.withAlpha ((juce::uint8) 0x80)), 2));
    }
}

TEST (AmpPanel, SwitchesClickedLikeAPlayerChangeChannelAndPower)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& editor = *fixture.editor;
    auto& amp = editor.ampPanel;
    auto& processor = *fixture.processor;
    // Fixing the start state, on and channel 1, makes the result of each click known.
    setAndWait (fixture, "isAmpOn", 1.0f);
    setAndWait (fixture, "ch1orCh2", 0.0f);

    uitest::click (amp.channelButton);
    // The click acts on the processor's parameter, so the test waits for that value to flip and
    // then pumps more before it looks at the picture.
    ASSERT_TRUE (uitest::pumpUntil ([&] { return processor.ch1orCh2Value->load() == 1.0f; }));
    uitest::pumpFor (30);
    auto image = snapshot (editor);
    EXPECT_EQ (amp.channelButton.getButtonText(), iconGlyphs[Icon::channel2]);
    EXPECT_TRUE (shows (image, inEditor (editor, amp.ch2Label), Palette::red));
    EXPECT_TRUE (shows (image, inEditor (editor, amp.ch1Label), Palette::dark));
    // The inactive channel 1 caption shows dark and no green at all.
    EXPECT_FALSE (shows (image, inEditor (editor, amp.ch1Label), Palette::green));

    uitest::click (amp.powerButton);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return processor.isAmpOnValue->load() == 0.0f; }));
    uitest::pumpFor (30);
    image = snapshot (editor);
    // Once powered off, neither the channel 2 caption nor the power button shows red, although
    // channel 2 is still selected.
    EXPECT_FALSE (shows (image, inEditor (editor, amp.ch2Label), Palette::red));
    EXPECT_FALSE (shows (image, inEditor (editor, amp.powerButton), Palette::red));

    // The channel is switched back while the power is off and the power is then switched on. The
    // final picture shows channel 1 in green, so the channel change made while off was kept.
    uitest::click (amp.channelButton);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return processor.ch1orCh2Value->load() == 0.0f; }));
    uitest::click (amp.powerButton);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return processor.isAmpOnValue->load() == 1.0f; }));
    uitest::pumpFor (30);
    image = snapshot (editor);
    EXPECT_TRUE (shows (image, inEditor (editor, amp.ch1Label), Palette::green));
    EXPECT_EQ (amp.channelButton.getTooltip(), "CH1/CH2");
}

TEST (AmpPanel, KnobsAndSlidersShowPercentAndHalfDecibelTexts)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& amp = fixture.editor->ampPanel;

    struct Case { const char* id; float value; juce::Slider* slider; const char* text; };
    const Case cases[] = {
        // 0.29 x 100 lies a hair below 29 and is truncated.
        { "gain_1", 0.29f, &amp.gain1Slider, "28 %" },
        { "gain_2", 0.57f, &amp.gain2Slider, "57 %" },
        { "gain_1", 1.0f, &amp.gain1Slider, "100 %" },
        { "gain_2", 0.0f, &amp.gain2Slider, "0 %" },
        { "volume_1", -3.5f, &amp.volume1Slider, "-3.5 dB" },
        { "volume_2", 12.0f, &amp.volume2Slider, "12.0 dB" },
        { "volume_1", 0.0f, &amp.volume1Slider, "0.0 dB" },
        { "treble_1", -9.0f, &amp.treble1Slider, "-9.0 dB" },
        { "middle_2", 4.5f, &amp.middle2Slider, "4.5 dB" },
        { "bass_2", -0.5f, &amp.bass2Slider, "-0.5 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + juce::String (c.value));
        setAndWait (fixture, c.id, c.value);
        // getTextFromValue formats the slider's current value. This checks how the panel formats
        // what the parameter put into the slider, not the parameter's own text.
        EXPECT_EQ (c.slider->getTextFromValue (c.slider->getValue()), c.text);
    }

    // The panel's ranges replace the parameters' hundredths.
    EXPECT_EQ (amp.volume2Slider.getInterval(), 0.5);
    EXPECT_EQ (amp.bass1Slider.getMinimum(), -9.0);
    // For gain, a step of 0.01 is one percent on the 0 to 1 range shown as 0 % to 100 %.
    EXPECT_EQ (amp.gain2Slider.getInterval(), 0.01);
}

TEST (AmpPanel, DraggingAVolumeKnobStepsInHalfDecibelsUnderABubble)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& amp = fixture.editor->ampPanel;
    auto& processor = *fixture.processor;
    setAndWait (fixture, "volume_1", 0.0f);

    auto& peer = *amp.getPeer();
    const auto start = uitest::centreInPeer (amp.volume1Slider);
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // A move with no button comes first, then a press at the same point, so the slider gets a
    // mouse-down at its centre before any drag.
    uitest::mouseEventInPeer (peer, start, {});
    uitest::mouseEventInPeer (peer, start, held);

    juce::StringArray texts;
    double previous = 0.0;
    // The drag goes downward in 2-pixel steps up to 60 pixels. After each step the value must be a
    // whole multiple of 0.5 dB, must not fall by more than one half step from the one before, and
    // must match the processor's parameter.
    for (int dy = 2; dy <= 60; dy += 2)
    {
        uitest::mouseEventInPeer (peer, start.translated (0.0f, (float) dy), held);
        uitest::pumpFor (5);
        const double value = amp.volume1Slider.getValue();
        // For an exact negative multiple such as -3.5, std::fmod returns -0.0, which still
        // compares equal to 0.0.
        EXPECT_EQ (std::fmod (value, 0.5), 0.0) << value;
        // previous starts at 0.0 because the volume was set to 0 before the drag.
        EXPECT_LE (previous - value, 0.5) << "no half step skipped";
        EXPECT_FLOAT_EQ (processor.volume_1Value->load(), (float) value);
        texts.addIfNotAlreadyThere (amp.volume1Slider.getTextFromValue (value));
        previous = value;
    }
    // The bubble is checked while the button is still held, before the release below.
    EXPECT_NE (shownBubble (amp), nullptr) << "a bubble shows the value while dragging";
    uitest::mouseEventInPeer (peer, start.translated (0.0f, 60.0f), {});
    uitest::pumpFor (10);

    // The 60-pixel drag must have taken the volume below -3.5 dB. The texts seen on the way must
    // include -0.5, -3.0 and -3.5, so the bubble followed the half steps.
    EXPECT_LT (previous, -3.5);
    for (const char* expected : { "-0.5 dB", "-3.0 dB", "-3.5 dB" })
        EXPECT_TRUE (texts.contains (expected)) << expected << " in " << texts.joinIntoString (", ");

    // Resting the mouse on the other channel's gain knob shows its bubble too.
    uitest::hover (amp.gain2Slider);
    // The bubble need not sit exactly over the knob: it counts if its bounds, widened by 20 pixels
    // on every side, touch the gain knob. pumpUntil keeps pumping until that holds.
    ASSERT_TRUE (uitest::pumpUntil ([&] {
        auto* bubble = shownBubble (amp);
        return bubble != nullptr && amp.gain2Slider.getBounds().intersects (bubble->getBounds().expanded (20));
    }));
    // Later tests' windows open where the pointer no longer rests.
    juce::Desktop::setMousePosition (uitest::screenArea().getBottomRight() - juce::Point<int> (1, 1));
}

// Painting sets the children's colours; a colour that changed on every paint would make the panel
// paint for ever. Left alone, the panel paints no more once it shows its state. A busy machine
// only paints less; an endless loop paints many times a second.
TEST (AmpPanel, AnIdlePanelStopsPainting)
{
    // Counts every paint call and otherwise paints just as the panel does.
    struct CountingAmp : AmpComponent
    {
        using AmpComponent::AmpComponent;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            AmpComponent::paint (g);
        }
        int paints = 0;
    };

    // A bare processor and the panel alone, with no editor, so only this panel's paints are
    // counted.
    VxPluginAudioProcessor processor;
    CountingAmp panel (processor);
    panel.setSize (890, 329);
    ASSERT_TRUE (uitest::putOnDesktop (panel));
    // The pointer is moved to the screen's corner so that hovering over a control cannot cause
    // repaints during the count.
    juce::Desktop::setMousePosition (uitest::screenArea().getBottomRight() - juce::Point<int> (1, 1));

    struct Look { const char* what; float on, channel2; };
    for (const auto& look : { Look { "channel 1", 1.0f, 0.0f }, Look { "channel 2", 1.0f, 1.0f }, Look { "off", 0.0f, 1.0f } })
    {
        SCOPED_TRACE (look.what);
        testsupport::setParameter (processor.apvts, "isAmpOn", look.on);
        testsupport::setParameter (processor.apvts, "ch1orCh2", look.channel2);
        // The forced repaint makes sure there is a first paint to wait for. The 300 units of
        // pumping after it let the paints that follow a parameter change settle before counting
        // starts.
        panel.repaint();
        ASSERT_TRUE (uitest::pumpUntil ([&] { return panel.paints > 0; }));
        uitest::pumpFor (300);

        // Counting restarts here. Over 1000 units an idle panel may paint at most twice, while a
        // panel that changed a colour on each paint would go on repainting throughout.
        panel.paints = 0;
        uitest::pumpFor (1000);
        EXPECT_LE (panel.paints, 2);
    }
    panel.removeFromDesktop();
}
