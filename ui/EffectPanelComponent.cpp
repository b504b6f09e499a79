/*
 * Builds one effect panel from a Description: the title and one caption per knob become labels,
 * each knob becomes a slider attached to its parameter, and a description with a mode parameter
 * adds a hidden slider holding the routing value plus a stepper button that advances it. The power
 * button is attached to its parameter and repaints on click, and paint recolours every label, knob
 * and the stepper from the power parameter, reading the stepper glyph from the hidden slider.
 * resized places everything on a panelparts::Grid and puts the spill-over switch in the corner
 * when one exists.
 */
#include "EffectPanelComponent.h"

#include "PanelParts.h"
#include "VxConstants.h"

#include <cmath>

// onValue is the power parameter's raw value pointer, which paint reads on every repaint.
EffectPanelComponent::EffectPanelComponent (VxPluginAudioProcessor& p, const Description& description)
    : processor (p),
      accentColour (description.accent),
      titleLabel (description.title, description.title),
      modeGlyphs { iconGlyphs[Icon::modulationPre], iconGlyphs[Icon::modulationPost], iconGlyphs[Icon::stereoDelay] },
      hasMode (description.modeParameterId != nullptr),
      thirdKnobShifted (description.thirdKnobShifted),
      onValue (p.apvts.getRawParameterValue (description.powerParameterId))
{
    labels.push_back (&titleLabel);
    for (const auto& knob : description.knobs)
    {
        captions.push_back (std::make_unique<juce::Label> (knob.caption, knob.caption));
        labels.push_back (captions.back().get());
    }

    // A copy, so the routing entry can be appended without touching the caller's description.
    std::vector<Knob> knobSpecs = description.knobs;
    if (hasMode)
    {
        // Holds the routing value the stepper walks through; styled like the others but never shown.
        knobSpecs.push_back ({ "", description.modeParameterId, Icon::depth, false });
    }
    // knobs and knobGlyphs grow in step with knobSpecs, so one index reaches all three.
    for (const auto& knob : knobSpecs)
    {
        knobs.push_back (std::make_unique<juce::Slider>());
        knobGlyphs.push_back (iconGlyphs[(size_t) knob.glyph]);
    }
    if (hasMode)
    {
        // The routing knob was pushed last, so it is the back of knobs.
        modeKnob = knobs.back().get();
        // The routing may change from outside (a preset, a host); the glyph follows it at once.
        modeKnob->onValueChange = [this] { repaint(); };
    }

    // labels holds the title first, then the captions in knob order.
    for (auto* label : labels)
    {
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }

    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        p.apvts, description.powerParameterId, powerButton);
    panelparts::setUpPowerButton (powerButton, vxLookAndFeel, accentColour);
    // The panel listens only to the power button; buttonClicked repaints to recolour.
    powerButton.addListener (this);
    addAndMakeVisible (powerButton);

    // The attachments put the parameter's range and text on their knobs: both are set after them.
    for (size_t i = 0; i < knobs.size(); ++i)
        knobAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            p.apvts, knobSpecs[i].parameterId, *knobs[i]));

    // The routing knob snaps to 0, 1 and 2; the others run 0..1 in the description's interval.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        if (knobs[i].get() == modeKnob)
            knob.setRange (0.0, 2.0, 1.0);
        else
            knob.setRange (0.0, 1.0, description.knobInterval);
    }

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        panelparts::setUpKnob (knob, vxLookAndFeel, knobGlyphs[i], this);
        const bool rounded = knobSpecs[i].rounded;
        // The rounding choice is captured per knob, so each knob keeps its own text style.
        knob.textFromValueFunction = [rounded] (double value) { return panelparts::percentText (value, rounded); };
        addAndMakeVisible (knob);
    }

    if (hasMode)
    {
        modeButton.setLookAndFeel (&vxLookAndFeel);
        modeButton.setWantsKeyboardFocus (false);
        modeButton.setComponentID ("s_icn");
        addAndMakeVisible (modeButton);
        // The stepper exists only for descriptions with a mode parameter, and only then is it
        // added and placed.
        modeButton.onClick = [this] { stepMode(); };
    }

    if (description.spillOverParameterId != nullptr)
    {
        panelparts::setUpSpillOverToggle (spillOverButton, vxLookAndFeel, *this);
        addAndMakeVisible (spillOverButton);
        // resized tests this attachment to decide whether the spill-over switch gets bounds.
        spillOverAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            p.apvts, description.spillOverParameterId, spillOverButton);
    }
}

// The attachments are released before the controls they drive, then every look-and-feel reference
// to vxLookAndFeel is cleared.
EffectPanelComponent::~EffectPanelComponent()
{
    powerAttachment.reset();
    for (auto& attachment : knobAttachments)
        attachment.reset();
    spillOverAttachment.reset();

    powerButton.setLookAndFeel (nullptr);
    modeButton.setLookAndFeel (nullptr);
    spillOverButton.setLookAndFeel (nullptr);
    for (auto& knob : knobs)
        knob->setLookAndFeel (nullptr);
}

int EffectPanelComponent::modeIndex (float rawValue)
{
    // The parameter's range is 0..2, but a host may hand over anything; NaN counts as the first.
    if (! (rawValue > 0.0f))
        return 0;
    // For example 1.7 gives 1, 2.0 or 5.0 gives 2, and -1.0 gives 0.
    return rawValue >= 2.0f ? 2 : (int) rawValue;
}

void EffectPanelComponent::showMode (int index)
{
    // index must be 0..2, as modeIndex guarantees.
    modeButton.setTooltip (modeNames[(size_t) index]);
    modeButton.setButtonText (modeGlyphs[(size_t) index]);
}

void EffectPanelComponent::stepMode()
{
    // Advances and wraps: 0 becomes 1, 1 becomes 2, and 2 becomes trunc(3) mod 3 = 0.
    const int next = modeIndex ((float) std::fmod (std::trunc (modeKnob->getValue() + 1.0), 3.0));
    // The parameter is updated asynchronously, but the glyph is shown at once.
    modeKnob->setValue ((double) next, juce::sendNotificationAsync);
    showMode (next);
}

void EffectPanelComponent::paint (juce::Graphics&)
{
    const bool on = panelparts::isOn (onValue);
    const auto textColour = on ? Palette::light : Palette::grey;
    const auto thumbColour = on ? accentColour : Palette::dark;

    for (auto* label : labels)
        label->setColour (juce::Label::textColourId, textColour);
    for (auto& knob : knobs)
    {
        knob->setColour (juce::Slider::rotarySliderFillColourId, textColour);
        knob->setColour (juce::Slider::thumbColourId, thumbColour);
    }

    if (hasMode)
    {
        const auto modeColour = on ? accentColour : accentColour.withAlpha ((juce::uint8) 0x80);
        modeButton.setColour (juce::TextButton::textColourOffId, modeColour);
        modeButton.setColour (juce::TextButton::textColourOnId, modeColour);
        // Read through the routing knob, which follows the parameter: between a click and the
        // parameter's asynchronous update it already holds the new position, so no repaint in
        // between shows the old glyph again.
        showMode (modeIndex ((float) modeKnob->getValue()));
    }
}

// Lays the panel out on a grid derived from the height alone; the loop runs over captions, so a
// knob without a caption, such as the routing knob, gets no bounds.
void EffectPanelComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    const panelparts::Grid grid (h);
    const int t = grid.t, c = grid.c, y = grid.y, k = grid.k, ky = grid.ky;
    panelparts::placeTitleAndPower (titleLabel, powerButton, w, grid);
    if (hasMode)
        modeButton.setBounds (0, 0, t, t);
    const auto captionFont = grid.captionFontHeight;

    if (captions.size() == 1)
    {
        captions[0]->setBounds (0, y, w, c);
        panelparts::setFontHeight (*captions[0], captionFont);
        knobs[0]->setBounds ((int) ((float) (w - k) * 0.5f), ky, k, k);
    }
    else
    {
        // With three captions each takes a third of the width, and each knob is centred under its
        // caption.
        const int cw = (int) ((float) w * 0.3333f);
        const int half = grid.half;
        for (size_t i = 0; i < captions.size(); ++i)
        {
            auto& caption = *captions[i];
            caption.setBounds ((int) i * cw, y, cw, c);
            panelparts::setFontHeight (caption, captionFont);
            const int centre = caption.getX() + caption.getWidth() / 2;
            // The shifted knob moves 1.05 half-widths left instead of one; with a centre of 247
            // and half = 20 it lands at 226 rather than 227.
            const int x = (thirdKnobShifted && i == 2) ? (int) ((float) centre - 1.05f * (float) half) : centre - half;
            knobs[i]->setBounds (x, ky, k, k);
        }
    }

    // The spill-over switch takes the bottom-right t x t square.
    if (spillOverAttachment != nullptr)
        spillOverButton.setBounds (w - t, h - t, t, t);
}

void EffectPanelComponent::buttonClicked (juce::Button*)
{
    repaint();
}
