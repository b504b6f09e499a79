#include "DelayComponent.h"

#include "PanelParts.h"
#include "VxConstants.h"

#include <climits>

namespace
{
constexpr int minimumTempo = 40;
constexpr int maximumTempo = 180;
} // namespace

DelayComponent::DelayComponent (VxPluginAudioProcessor& p)
    : processor (p),
      accentColour (Palette::purple),
      stateGlyphs { iconGlyphs[Icon::analogDelay], iconGlyphs[Icon::digitalDelay], iconGlyphs[Icon::monoDelay],
                    iconGlyphs[Icon::stereoDelay] },
      knobGlyphs { iconGlyphs[Icon::volumeAlt], iconGlyphs[Icon::feedback], iconGlyphs[Icon::timeDivision],
                   iconGlyphs[Icon::bpm] },
      inPluginHost (! juce::JUCEApplicationBase::isStandaloneApp())
{
    typeButton.setTooltip ("Digital/Analog");
    stereoButton.setTooltip ("Mono/Stereo");
    syncButton.setButtonText (iconGlyphs[Icon::sync]);

    for (auto* label : labels)
    {
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    powerAttachment = std::make_unique<ButtonAttachment> (p.apvts, "isDelayOn", powerButton);
    panelparts::setUpPowerButton (powerButton, vxLookAndFeel, accentColour);
    powerButton.addListener (this);
    addAndMakeVisible (powerButton);

    // The attachments put the parameter's range and text on their knobs: both are set after them.
    const char* knobParameters[] = { "delayLevel", "delayFeedback", "delayTimeDivision", "delayBpm" };
    for (size_t i = 0; i < knobs.size(); ++i)
        knobAttachments[i] = std::make_unique<SliderAttachment> (p.apvts, knobParameters[i], *knobs[i]);
    levelKnob.setRange (0.0, 1.0, 0.01);
    feedbackKnob.setRange (0.0, 1.0, 0.01);
    divisionKnob.setRange (0.0, 14.0, 1.0);
    divisionKnob.addListener (this);
    bpmKnob.setRange ((double) minimumTempo, (double) maximumTempo, 1.0);
    bpmKnob.addListener (this);

    showDivision();
    showTempo();

    bpmLabel.setColour (juce::Label::outlineWhenEditingColourId, Palette::transparent);
    // One click opens the field; leaving it commits what was typed.
    bpmLabel.setEditable (true, false, false);
    bpmLabel.onTextChange = [this] { tempoTyped(); };
    bpmLabel.onEditorShow = [this] {
        tempoField = bpmLabel.getCurrentTextEditor();
        tempoTextWhenOpened = bpmLabel.getText();
        if (tempoField != nullptr)
            tempoField->setJustification (juce::Justification::centred);
    };
    // While the field was open the tempo may have changed (a preset, the host, automation). The
    // label is brought up to date before the field's text is taken back, so a field left without
    // typing, or with Escape, shows the tempo that plays; typed text still follows and is read.
    bpmLabel.onEditorHide = [this] {
        typedIntoTempo = tempoField != nullptr && tempoField->getText() != tempoTextWhenOpened;
        tempoField = nullptr;
        if (! typedIntoTempo)
            showTempo();
    };

    for (auto* knob : { &levelKnob, &feedbackKnob })
        knob->textFromValueFunction = [] (double value) { return panelparts::percentText (value, false); };

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // Division and tempo show their values in their captions, not in a bubble.
        const bool bubble = i < 2;
        panelparts::setUpKnob (*knobs[i], vxLookAndFeel, knobGlyphs[i], bubble ? this : nullptr);
        addAndMakeVisible (*knobs[i]);
    }

    typeAttachment = std::make_unique<ButtonAttachment> (p.apvts, "isDelayDigitalAnalog", typeButton);
    stereoAttachment = std::make_unique<ButtonAttachment> (p.apvts, "isDelayMonoStereo", stereoButton);
    for (auto* button : stateButtons)
    {
        panelparts::setUpGlyphToggle (*button, vxLookAndFeel, *this, "b_icn", button->getTooltip());
        addAndMakeVisible (button);
    }

    panelparts::setUpSpillOverToggle (spillOverButton, vxLookAndFeel, *this);
    addAndMakeVisible (spillOverButton);
    spillOverAttachment = std::make_unique<ButtonAttachment> (p.apvts, "isDelaySpillOverOn", spillOverButton);

    if (inPluginHost)
    {
        panelparts::setUpGlyphToggle (syncButton, vxLookAndFeel, *this, "s_icn", "Sync");
        syncButton.setColour (juce::ToggleButton::tickDisabledColourId, Palette::dark);
        addAndMakeVisible (syncButton);
        syncAttachment = std::make_unique<ButtonAttachment> (p.apvts, "isDelaySyncOn", syncButton);
        startTimer (1000);
    }
}

DelayComponent::~DelayComponent()
{
    powerAttachment.reset();
    for (auto& attachment : knobAttachments)
        attachment.reset();
    typeAttachment.reset();
    stereoAttachment.reset();
    spillOverAttachment.reset();

    powerButton.setLookAndFeel (nullptr);
    for (auto* knob : knobs)
        knob->setLookAndFeel (nullptr);
    for (auto* button : stateButtons)
        button->setLookAndFeel (nullptr);
    spillOverButton.setLookAndFeel (nullptr);
    syncButton.setLookAndFeel (nullptr);
}

int DelayComponent::parseTempo (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = p.getAndAdvance() == '-';

    // Counted in 64 bits and held at the int's limit: a long run of digits is simply too large.
    juce::int64 magnitude = 0;
    while (p.isDigit())
        magnitude = juce::jmin ((juce::int64) INT_MAX + 1, magnitude * 10 + (juce::int64) (p.getAndAdvance() - '0'));

    if (negative)
        return (int) -magnitude;
    return (int) juce::jmin ((juce::int64) INT_MAX, magnitude);
}

void DelayComponent::tempoTyped()
{
    // The field closed untyped but differs from the label brought up to date: the stale number
    // it opened with is not a choice by the player.
    if (! typedIntoTempo)
    {
        showTempo();
        return;
    }

    const int tempo = parseTempo (bpmLabel.getText());
    if (tempo >= minimumTempo && tempo <= maximumTempo)
        bpmKnob.setValue ((double) tempo, juce::sendNotificationAsync);
    else
        showTempo();
}

void DelayComponent::showTempo()
{
    // Replacing the text would close an open field and throw away what the player is typing; the
    // field shows the tempo again when it is committed.
    if (! bpmLabel.isBeingEdited())
        bpmLabel.setText (juce::String ((int) bpmKnob.getValue()), juce::dontSendNotification);
}

void DelayComponent::showDivision()
{
    const int index = juce::jlimit (0, (int) divisionNames.size() - 1, (int) divisionKnob.getValue());
    divisionLabel.setText (divisionNames[(size_t) index], juce::dontSendNotification);
}

void DelayComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &bpmKnob)
        showTempo();
    else
        showDivision();
}

void DelayComponent::buttonClicked (juce::Button*)
{
    repaint();
}

void DelayComponent::timerCallback()
{
    if (panelparts::isOn (processor.isDelaySyncOnValue))
    {
        bpmKnob.setEnabled (false);
        // Until the host reports a tempo there is nothing to follow.
        if (processor.hostTempoReported.load())
            processor.followHostTempo (processor.hostBpm.load());
    }
    else
    {
        bpmKnob.setEnabled (true);
    }
}

void DelayComponent::paint (juce::Graphics& g)
{
    const bool on = panelparts::isOn (processor.isDelayOnValue);
    const auto textColour = on ? Palette::light : Palette::grey;
    const auto stateColour = on ? accentColour : Palette::dark;

    for (auto* label : labels)
        label->setColour (juce::Label::textColourId, textColour);
    for (auto* knob : knobs)
    {
        knob->setColour (juce::Slider::rotarySliderFillColourId, textColour);
        knob->setColour (juce::Slider::thumbColourId, stateColour);
    }
    // The glyph shows the switch's state, so its colour follows only the unit's.
    for (auto* button : stateButtons)
    {
        button->setColour (juce::ToggleButton::tickColourId, stateColour);
        button->setColour (juce::ToggleButton::tickDisabledColourId, stateColour);
    }
    typeButton.setButtonText (panelparts::isOn (processor.isDelayDigitalAnalogValue) ? stateGlyphs[0] : stateGlyphs[1]);
    stereoButton.setButtonText (panelparts::isOn (processor.isDelayMonoStereoValue) ? stateGlyphs[3] : stateGlyphs[2]);

    g.setColour (stateColour);
    g.fillRoundedRectangle (separatorBar, 0.5f * separatorBar.getHeight());

    if (inPluginHost)
        syncButton.setColour (juce::ToggleButton::tickColourId, textColour);
}

void DelayComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    const panelparts::Grid grid (h);
    const int t = grid.t, k = grid.k;
    panelparts::placeTitleAndPower (titleLabel, powerButton, w, grid);
    if (inPluginHost)
        syncButton.setBounds (0, 0, t, t);
    spillOverButton.setBounds (w - t, h - t, t, t);

    // Four columns over the left 80 % of the width.
    const int cw = (int) ((float) (int) (0.8f * (float) w) * 0.25f);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& caption = *labels[i + 1];
        caption.setBounds ((int) i * cw, grid.y, cw, grid.c);
        panelparts::setFontHeight (caption, grid.captionFontHeight);
        knobs[i]->setBounds (caption.getX() + caption.getWidth() / 2 - grid.half, grid.ky, k, k);
    }

    // Centred between the tempo knob's right edge and the panel's, level with the knob's centre.
    const int bw = (int) (0.14f * (float) w);
    const int bh = (int) (0.02f * (float) h);
    const int cy = bpmKnob.getY() + bpmKnob.getHeight() / 2;
    separatorBar = juce::Rectangle<int> ((int) ((float) (w - bw + bpmKnob.getRight()) * 0.5f),
                                         (int) ((float) cy - (float) bh * 0.5f), bw, bh).toFloat();

    const int tx = (int) (separatorBar.getX() + (float) bw * 0.5f - (float) k * 0.5f);
    typeButton.setBounds (tx, (int) (separatorBar.getY() - (float) k), k, k);
    stereoButton.setBounds (tx, (int) (separatorBar.getY() + (float) bh), k, k);
}
