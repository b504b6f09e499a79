/*
 * Draws the tuner's ring, note name and sliding ball from whatever showNote last received. resized
 * sets the ring, the ball size and the pixels-per-cent scale that showNote uses to place the ball.
 * The ball's position is therefore only right once the component has been laid out.
 */
#include "TunerSphereComponent.h"

#include "VxConstants.h"

TunerSphereComponent::TunerSphereComponent()
    : ringColour (Palette::light), ballColour (Palette::green)
{
    noteLabel.setText ("B", juce::dontSendNotification);
    sharpLabel.setText ("#", juce::dontSendNotification);
    for (auto* label : { &noteLabel, &sharpLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, Palette::light);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }
}

void TunerSphereComponent::showNote (const juce::String& name, bool isSharp, float cents)
{
    if (name.isEmpty())
    {
        noteLabel.setText ({}, juce::dontSendNotification);
        sharpLabel.setText ({}, juce::dontSendNotification);
        ringColour = Palette::light;
        // The ball keeps its last position but is drawn transparent, so only the ring shows.
        ballColour = Palette::transparent;
        repaint();
        return;
    }

    noteLabel.setText (name, juce::dontSendNotification);
    sharpLabel.setText (isSharp ? "#" : "", juce::dontSendNotification);
    // The window is inclusive: exactly ±3.0 cents counts as in tune.
    const bool inTune = cents >= -3.0f && cents <= 3.0f;
    ringColour = inTune ? Palette::green : Palette::light;
    ballColour = inTune ? Palette::green : Palette::red;
    // The ball is centred at the middle plus cents × pixelsPerCent; in a 328 × 100 sphere, +50
    // cents moves it 81 pixels to the right.
    ballBounds.setPosition (0.5f * (float) getWidth() + cents * pixelsPerCent - 0.5f * ballBounds.getWidth(),
                            0.5f * (float) getHeight() - 0.5f * ballBounds.getHeight());
    repaint();
}

void TunerSphereComponent::paint (juce::Graphics& g)
{
    g.setColour (ringColour);
    g.drawEllipse (ringBounds, ringThickness);
    g.setColour (ballColour);
    g.fillEllipse (ballBounds);
}

void TunerSphereComponent::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto centre = juce::Point<float> (0.5f * w, 0.5f * h);
    ringThickness = 0.04f * h;
    const float ring = h - ringThickness;
    ringBounds = juce::Rectangle<float> (ring, ring).withCentre (centre);
    const float ball = h - 4.0f * ringThickness;
    ballBounds = juce::Rectangle<float> (ball, ball).withCentre (centre);
    // With w = 328 and h = 100: the thickness is 4, the ring 96, the ball 84, and pixelsPerCent =
    // (246 − 84) × 0.01 = 1.62.
    pixelsPerCent = (0.75f * w - ball) * 0.01f;

    noteLabel.setBounds (0, 0, getWidth(), getHeight());
    noteLabel.setFont (juce::Font (0.65f * h));
    sharpLabel.setBounds ((int) (0.5f * w), 0, (int) (0.45f * h), (int) (0.65f * h));
    // The font height is 0.35 of the sharp label's truncated height.
    sharpLabel.setFont (juce::Font ((float) (int) (0.65f * h) * 0.35f));
}
