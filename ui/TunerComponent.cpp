/*
 * Builds the tuner page and keeps it in step with the processor. The mute toggle and a slider with
 * no on-screen place are bound to the "isTunerMuted" and "tunerPitch" parameters, and the two icon
 * buttons step that slider by 1 Hz. While the page is visible, a timer reads the detected
 * frequency from processor.tunerUnit. analysePitch turns that frequency into a note index and
 * cents against the slider's reference, and the result goes to the sphere and the cents label.
 * paint refreshes the reference label from the slider and draws the scale bar and the disc behind
 * the sphere, using rectangles that resized computes.
 */
#include "TunerComponent.h"

#include "VxConstants.h"

#include <cmath>

TunerComponent::TunerComponent (VxPluginAudioProcessor& p)
    : processor (p), accentColour (Palette::red)
{
    titleLabel.setName ("TUNER");
    titleLabel.setText ("TUNER", juce::dontSendNotification);
    minusLabel.setText ("-50", juce::dontSendNotification);
    plusLabel.setText ("+50", juce::dontSendNotification);
    referenceLabel.setText ("440", juce::dontSendNotification);
    for (auto* label : { &titleLabel, &centsLabel, &minusLabel, &plusLabel, &referenceLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, Palette::light);
        addAndMakeVisible (label);
    }

    muteButton.setName (iconGlyphs[Icon::mute]);
    muteButton.setButtonText (iconGlyphs[Icon::mute]);
    muteButton.setTooltip ("Mute");
    // The look and feel draws the glyph in tickColourId when the toggle is on and in
    // tickDisabledColourId when it is off, so the accent colour marks the muted state.
    muteButton.setColour (juce::ToggleButton::tickColourId, accentColour);
    muteButton.setColour (juce::ToggleButton::tickDisabledColourId, Palette::dark);
    muteButton.setWantsKeyboardFocus (false);
    muteButton.setLookAndFeel (&vxLookAndFeel);
    // The attachment keeps the toggle and the parameter in step in both directions, so the mute
    // button needs no click listener here.
    muteAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts, "isTunerMuted",
                                                                                             muteButton);
    addAndMakeVisible (muteButton);

    const std::array<std::pair<juce::TextButton*, std::pair<int, const char*>>, 2> pitchButtons {
        { { &lowerPitchButton, { Icon::previous, "Lower Pitch" } }, { &higherPitchButton, { Icon::next, "Higher Pitch" } } }
    };
    for (auto& [button, setup] : pitchButtons)
    {
        button->setName (iconGlyphs[(size_t) setup.first]);
        button->setButtonText (iconGlyphs[(size_t) setup.first]);
        // The "s_icn" ID makes VxLookAndFeel draw the glyph at 0.63 of the button height.
        button->setComponentID ("s_icn");
        button->setTooltip (setup.second);
        button->setColour (juce::TextButton::textColourOffId, Palette::light);
        button->setColour (juce::TextButton::textColourOnId, Palette::light.darker (0.05f));
        button->setWantsKeyboardFocus (false);
        button->setLookAndFeel (&vxLookAndFeel);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // The slider only holds the reference; it is never given a place on screen.
    pitchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, "tunerPitch",
                                                                                             pitchSlider);
    // This range is set after the attachment, so it limits the reference to whole hertz from 432
    // to 445, and the buttons' ±1 steps are clamped to it.
    pitchSlider.setRange (432.0, 445.0, 1.0);
    addAndMakeVisible (pitchSlider);
    // Replaces the initial "440" with the stored parameter value, shown as a whole number.
    referenceLabel.setText (juce::String ((int) pitchSlider.getValue()), juce::dontSendNotification);

    addAndMakeVisible (sphere);
}

TunerComponent::~TunerComponent()
{
    // The timer and the attachments are stopped first, so no tick or parameter update reaches the
    // components while members are being destroyed.
    stopTimer();
    muteAttachment.reset();
    pitchAttachment.reset();
    for (auto* b : { &lowerPitchButton, &higherPitchButton })
        b->removeListener (this);
    // Every child lets go of vxLookAndFeel before that member is destroyed.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void TunerComponent::visibilityChanged()
{
    // No pitch is read while another page is shown; on return the page shows the current reading
    // at once, not what it showed when it was left.
    if (isVisible())
    {
        updatePitchDisplay();
        startTimer (41);
    }
    else
        stopTimer();
}

void TunerComponent::timerCallback() { updatePitchDisplay(); }

void TunerComponent::buttonClicked (juce::Button* b)
{
    // The slider's value changes at once; only its listeners, including the attachment that writes
    // the parameter, are told asynchronously.
    if (b == &lowerPitchButton)
        pitchSlider.setValue (pitchSlider.getValue() - 1.0, juce::sendNotificationAsync);
    else if (b == &higherPitchButton)
        pitchSlider.setValue (pitchSlider.getValue() + 1.0, juce::sendNotificationAsync);
    else
        return;
    // paint rewrites the reference label from the slider, so this repaint is what shows the new
    // reference.
    repaint();
}

bool TunerComponent::analysePitch (double frequency, double reference, int& noteIndex, double& cents)
{
    // The tuner reports 1.0 for no pitch; anything below 20 Hz or not a number is no pitch either.
    if (! std::isfinite (frequency) || frequency < 20.0 || ! (reference > 0.0))
        return false;

    // n is the nearest semitone away from the reference. Against 440, 466.16 Hz gives
    // 12·log2(1.0595) ≈ 1.0, so n = 1. 415.3 Hz gives n = -1, which wraps to index 11.
    const int n = juce::roundToInt (12.0 * std::log2 (frequency / reference));
    // Cents are measured from that nearest semitone, so they stay within about ±50: 450 Hz against
    // 440 gives n = 0 and about +38.9 cents.
    cents = 1200.0 * std::log2 (frequency / (std::pow (2.0, n / 12.0) * reference));
    // Notes below the reference give negative n: the index wraps into 0..11.
    noteIndex = ((n % 12) + 12) % 12;
    return true;
}

juce::String TunerComponent::centsText (double cents)
{
    // The sign comes from the value itself and the magnitude is printed with one decimal, so 3.24
    // gives "+3.2".
    return (cents < 0.0 ? "-" : "+") + juce::String (std::abs (cents), 1);
}

void TunerComponent::updatePitchDisplay()
{
    const double f = processor.tunerUnit.detectedFrequency.load();
    int index = 0;
    double cents = 0.0;
    if (! analysePitch (f, pitchSlider.getValue(), index, cents))
    {
        // An empty name tells the sphere there is no pitch, and the cents label is cleared to
        // match.
        sphere.showNote ({}, false, 0.0f);
        centsLabel.setText ({}, juce::dontSendNotification);
        return;
    }

    // noteNames and noteIsSharp share the index, so index 1 shows "A" with a sharp and index 11
    // shows "G" with a sharp.
    sphere.showNote (noteNames[(size_t) index], noteIsSharp[(size_t) index], (float) cents);
    centsLabel.setText (centsText (cents), juce::dontSendNotification);
}

void TunerComponent::paint (juce::Graphics& g)
{
    // The label is refreshed here so it follows the slider on every repaint.
    referenceLabel.setText (juce::String ((int) pitchSlider.getValue()), juce::dontSendNotification);
    g.setColour (Palette::light);
    g.fillRoundedRectangle (scaleBar, 0.5f * scaleBar.getHeight());
    g.setColour (Palette::background);
    // Children paint after this, so the sphere's ring and ball sit over the disc, which hides the
    // middle of the bar.
    g.fillEllipse (centreDisc);
}

void TunerComponent::resized()
{
    // For a 400 × 200 page, t = 50: the title row is 50 pixels high with a 35-point font, and the
    // mute button is the 50-pixel square at its left.
    const int w = getWidth(), h = getHeight();
    const int t = (int) (0.25f * (float) h);
    titleLabel.setBounds (0, 0, w, t);
    titleLabel.setFont (juce::Font (0.7f * (float) t));

    // With j = 54, the reference label takes the rightmost 54 pixels of the title row, and the
    // pitch buttons are t-squares at its left edge and at the far right.
    const int j = (int) (0.135f * (float) w);
    referenceLabel.setBounds (w - j, 0, j, t);
    referenceLabel.setFont (juce::Font (0.55f * (float) t));
    lowerPitchButton.setBounds (w - j, 0, t, t);
    higherPitchButton.setBounds (w - t, 0, t, t);
    muteButton.setBounds (0, 0, t, t);

    // In the example s = 328, x = 36, y = 106 and b = 4, giving a 328 × 4 bar centred across the
    // page and just below its middle.
    const int s = (int) (0.82f * (float) w);
    const int x = (int) ((float) (w - s) / 2.0f);
    const int y = (int) (0.53f * (float) h);
    const int b = (int) (0.02f * (float) h);
    scaleBar = juce::Rectangle<int> (x, y, s, b).toFloat();

    // m equals x, the margin on each side of the bar; the ±50 labels fill those margins as squares
    // centred on the bar, with ly = 88 in the example.
    const int m = (int) ((float) (w - s) / 2.0f);
    const int ly = (int) ((float) y + (float) b / 2.0f - (float) m / 2.0f - 1.5f);
    minusLabel.setBounds (0, ly, m, m);
    minusLabel.setFont (juce::Font (0.25f * (float) m));
    plusLabel.setBounds (x + s, ly, m, m);
    plusLabel.setFont (juce::Font (0.25f * (float) m));

    const int c = (int) (0.2f * (float) h);
    centsLabel.setBounds (0, h - c, (int) (0.995f * (float) w), c);
    centsLabel.setFont (juce::Font (0.5f * (float) c));

    // With d = 100 and top = 58, the sphere spans the bar's width and is centred on it vertically;
    // the disc is the d-square at the bar's middle, (150, 58, 100, 100).
    const int d = (int) (0.5f * (float) h);
    const int top = (int) ((float) y + (float) b / 2.0f - (float) d / 2.0f);
    sphere.setBounds (m, top, s, d);
    centreDisc = juce::Rectangle<int> (x + s / 2 - d / 2, top, d, d).toFloat();
}
