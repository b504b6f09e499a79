/*
 * These tests drive the tuner panel of the real editor on the desktop. They either store a
 * detected frequency in the processor's tuner unit or click the reference buttons, then pump the
 * message loop until the panel has caught up, and finally check its labels, the drawn colours or
 * the stored pitch. showPage picks the page through the "fxVisible" parameter and waits until the
 * processor reports that page as visible.
 */
#include "UiTestSupport.h"
#include "VxConstants.h"

#include <gtest/gtest.h>

#include <limits>

using uitest::EditorOnDesktop;

namespace
{
void showPage (EditorOnDesktop& fixture, int page)
{
    fixture.setParameter ("fxVisible", (float) page);
    // A failed ASSERT here returns only from this helper, so the calling test carries on.
    ASSERT_TRUE (uitest::pumpUntil ([&] { return fixture.processor->visiblePage == page; }));
}
} // namespace

TEST (TunerView, ShowsNoteCentsAndTuneColours)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    showPage (fixture, 0);
    auto& tuner = fixture.editor->tunerPanel;
    auto& sphere = tuner.sphere;
    ASSERT_EQ (tuner.pitchSlider.getValue(), 440.0);

    struct Case
    {
        double frequency;
        const char* note;
        const char* sharp;
        const char* cents;
        juce::Colour ball;
    };
    // This is one cent as a frequency ratio, so 440 * cent^3 lies exactly 3 cents above A440.
    const double cent = std::pow (2.0, 1.0 / 1200.0);
    // At 3.0 cents the ball is still green and at 3.1 it is red. 466.16 sits about 0.014 cents
    // below A#, which shows as "-0.0". The values 1, NaN and infinity clear every label.
    const Case cases[] = {
        { 440.0, "A", "", "+0.0", Palette::green },
        { 466.16, "A", "#", "-0.0", Palette::green },
        { 415.3, "G", "#", "-0.0", Palette::green },
        { 110.0, "A", "", "+0.0", Palette::green },
        { 440.0 * std::pow (cent, 3.0), "A", "", "+3.0", Palette::green },
        { 440.0 * std::pow (cent, 3.1), "A", "", "+3.1", Palette::red },
        { 440.0 * std::pow (cent, 10.0), "A", "", "+10.0", Palette::red },
        { 440.0 / std::pow (cent, 20.0), "A", "", "-20.0", Palette::red },
        { 1.0, "", "", "", Palette::transparent },
        { std::numeric_limits<double>::quiet_NaN(), "", "", "", Palette::transparent },
        { std::numeric_limits<double>::infinity(), "", "", "", Palette::transparent },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        fixture.processor->tunerUnit.detectedFrequency.store (c.frequency);
        // This waits because the labels change only when the panel's timer fires.
        EXPECT_TRUE (uitest::pumpUntil ([&] {
            return tuner.centsLabel.getText() == c.cents && sphere.noteLabel.getText() == c.note
                   && sphere.sharpLabel.getText() == c.sharp;
        }, 1000)) << tuner.centsLabel.getText() << " " << sphere.noteLabel.getText() << sphere.sharpLabel.getText();
        EXPECT_EQ (sphere.ballColour, c.ball);
        const auto inTune = c.ball == Palette::green;
        EXPECT_EQ (sphere.ringColour, inTune ? Palette::green : Palette::light);
        // The ball's colour on screen, at its centre, clear of the note letter.
        if (! c.ball.isTransparent())
        {
            const auto ball = sphere.ballBounds;
            // The sample point is 12% down from the ball's top. For example, a ball at y=20 that
            // is 100 high gives y=32.
            const auto at = juce::Point<int> ((int) ball.getCentreX(), (int) (ball.getY() + 0.12f * ball.getHeight()));
            EXPECT_EQ (uitest::pixelAt (sphere, at).getARGB(), c.ball.getARGB());
        }
    }
}

TEST (TunerView, ReferenceButtonsStayInRangeAndTheTimerRunsOnlyOnItsPage)
{
    EditorOnDesktop fixture;
    ASSERT_TRUE (fixture.onDesktop);
    auto& tuner = fixture.editor->tunerPanel;
    showPage (fixture, 0);
    EXPECT_TRUE (tuner.isTimerRunning());

    fixture.setParameter ("tunerPitch", 444.0f);
    uitest::pumpFor (20);
    // Both clicks expect 445, so 445 is the upper limit that a click cannot pass.
    for (const double expected : { 445.0, 445.0 })
    {
        uitest::click (tuner.higherPitchButton);
        ASSERT_TRUE (uitest::pumpUntil ([&] { return fixture.processor->tunerPitchValue->load() == (float) expected; }));
    }
    uitest::pumpFor (20);
    EXPECT_EQ (tuner.referenceLabel.getText(), "445");
    uitest::click (tuner.lowerPitchButton);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return fixture.processor->tunerPitchValue->load() == 444.0f; }));

    // On another page nothing is read: a pitch that arrives there is not shown.
    showPage (fixture, 1);
    EXPECT_FALSE (tuner.isTimerRunning());
    // Setting this marker without notification means any timer update would overwrite it.
    tuner.centsLabel.setText ("unchanged", juce::dontSendNotification);
    fixture.processor->tunerUnit.detectedFrequency.store (440.0);
    uitest::pumpFor (150);
    EXPECT_EQ (tuner.centsLabel.getText(), "unchanged");
    showPage (fixture, 0);
    EXPECT_TRUE (tuner.isTimerRunning());
}
