/*
 * Builds the amplifier panel: a power switch, a channel switch and two channels, each with gain
 * and volume knobs and treble, middle and bass sliders bound to the processor's parameters through
 * APVTS attachments. The constructor binds the controls first, then narrows their ranges and sets
 * their value texts. resized places everything as fractions of the panel's size. paint colours the
 * children from the isAmpOn and ch1orCh2 values, and buttonClicked repaints whenever either switch
 * changes. Parallel arrays share indexes, with the four knobs first in sliders.
 */
#include "AmpComponent.h"

#include "VxConstants.h"

#include <algorithm>

namespace
{
// Volume and tone read in decibels with one decimal; a signed zero reads as plain zero.
juce::String decibelText (double value)
{
    // Comparing -0.0 with 0.0 is true, so -0.0 becomes "0.0 dB"; 3.5 reads "3.5 dB" and -12 reads
    // "-12.0 dB".
    return juce::String (value == 0.0 ? 0.0 : value, 1) + " dB";
}

// Gain reads as a whole percentage, truncated: a value a hair below 0.29 reads 28.
juce::String percentText (double value)
{
    return juce::String ((int) (value * 100.0)) + " %";
}

// resized runs on every size change, so the font is set only when it differs, sparing the label a
// needless repaint.
void setFontIfChanged (juce::Label& label, const juce::Font& font)
{
    if (label.getFont() != font)
        label.setFont (font);
}
} // namespace

// labels lists channel 1's six captions before channel 2's, and paint colours each caption by
// which half it is in; sliders lists the four knobs first, in the same order as knobGlyphs and the
// rotary entries of sliderStyles.
AmpComponent::AmpComponent (VxPluginAudioProcessor& p)
    : processor (p),
      captionFont (makeFont (rivieraTypeface(), 14.0f)),
      channel2Colour (Palette::red),
      channel1Colour (Palette::green),
      ch1Label ("CH 1", "CH 1"), gain1Label ("GAIN", "GAIN"), volume1Label ("VOLUME", "VOLUME"),
      treble1Label ("TREBLE", "TREBLE"), middle1Label ("MIDDLE", "MIDDLE"), bass1Label ("BASS", "BASS"),
      ch2Label ("CH 2", "CH 2"), gain2Label ("GAIN", "GAIN"), volume2Label ("VOLUME", "VOLUME"),
      treble2Label ("TREBLE", "TREBLE"), middle2Label ("MIDDLE", "MIDDLE"), bass2Label ("BASS", "BASS"),
      labels { &ch1Label, &gain1Label, &volume1Label, &treble1Label, &middle1Label, &bass1Label,
               &ch2Label, &gain2Label, &volume2Label, &treble2Label, &middle2Label, &bass2Label },
      channelGlyphs { iconGlyphs[Icon::channel1], iconGlyphs[Icon::channel2] },
      sliders { &gain1Slider, &volume1Slider, &gain2Slider, &volume2Slider,
                &treble1Slider, &middle1Slider, &bass1Slider, &treble2Slider, &middle2Slider, &bass2Slider },
      knobGlyphs { iconGlyphs[Icon::gain], iconGlyphs[Icon::volume], iconGlyphs[Icon::gain], iconGlyphs[Icon::volume] },
      sliderStyles { juce::Slider::RotaryVerticalDrag, juce::Slider::RotaryVerticalDrag,
                     juce::Slider::RotaryVerticalDrag, juce::Slider::RotaryVerticalDrag,
                     juce::Slider::LinearHorizontal, juce::Slider::LinearHorizontal, juce::Slider::LinearHorizontal,
                     juce::Slider::LinearHorizontal, juce::Slider::LinearHorizontal, juce::Slider::LinearHorizontal }
{
    for (auto* label : labels)
    {
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }

    // Returns the attachment for the caller to keep, since the binding ends when the attachment is
    // destroyed; the panel listens to the button so that its changes reach buttonClicked.
    const auto setUpSwitch = [this] (juce::ToggleButton& button, const char* parameterId, const char* componentId)
    {
        auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            processor.apvts, parameterId, button);
        button.setLookAndFeel (&vxLookAndFeel);
        button.setWantsKeyboardFocus (false);
        button.addListener (this);
        button.setComponentID (componentId);
        return attachment;
    };
    powerAttachment = setUpSwitch (powerButton, "isAmpOn", "pwr");
    addAndMakeVisible (powerButton);
    channelAttachment = setUpSwitch (channelButton, "ch1orCh2", "s_icn");
    channelButton.setTooltip ("CH1/CH2");
    addAndMakeVisible (channelButton);

    // Attached in declaration order; the attachments are indexed like `sliders`.
    const std::pair<juce::Slider*, const char*> bindings[] = {
        { &gain1Slider, "gain_1" },     { &volume1Slider, "volume_1" }, { &treble1Slider, "treble_1" },
        { &middle1Slider, "middle_1" }, { &bass1Slider, "bass_1" },     { &gain2Slider, "gain_2" },
        { &volume2Slider, "volume_2" }, { &treble2Slider, "treble_2" }, { &middle2Slider, "middle_2" },
        { &bass2Slider, "bass_2" },
    };
    for (const auto& [slider, parameterId] : bindings)
    {
        // bindings is in a different order from sliders, so each slider's index is looked up;
        // treble_1 is third in bindings but goes to index 4, the slot after the four knobs.
        const auto index = (size_t) std::distance (sliders.begin(), std::find (sliders.begin(), sliders.end(), slider));
        sliderAttachments[index] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.apvts, parameterId, *slider);
    }

    // The attachments impose the parameters' ranges and texts, so ours come after them. Volume and
    // tone move in half decibels although their parameters take hundredths.
    gain1Slider.setRange (0.0, 1.0, 0.01);
    gain2Slider.setRange (0.0, 1.0, 0.01);
    // Volume moves in 0.5 dB steps over ±12, so a value such as -3.5 lands on a step; the tone
    // sliders below use the same steps over ±9.
    volume1Slider.setRange (-12.0, 12.0, 0.5);
    volume2Slider.setRange (-12.0, 12.0, 0.5);
    for (auto* tone : { &treble1Slider, &middle1Slider, &bass1Slider, &treble2Slider, &middle2Slider, &bass2Slider })
        tone->setRange (-9.0, 9.0, 0.5);

    // The look and feel draws a knob's name as the glyph in its centre.
    for (int i = 0; i < numKnobs; ++i)
        sliders[(size_t) i]->setName (knobGlyphs[(size_t) i]);

    // The popup shows the value text while dragging and on hover, placed in this panel, and hides
    // 2000 ms after hovering stops.
    for (int i = 0; i < numSliders; ++i)
    {
        auto& slider = *sliders[(size_t) i];
        slider.setLookAndFeel (&vxLookAndFeel);
        slider.setSliderStyle ((juce::Slider::SliderStyle) sliderStyles[(size_t) i]);
        slider.setComponentID ("bdsl");
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setPopupDisplayEnabled (true, true, this, 2000);
        // Every slider gets decibel text here, including the gain knobs, which are overridden just
        // below.
        slider.textFromValueFunction = decibelText;
        addAndMakeVisible (slider);
    }

    // This must come after the loop, or the loop's decibelText would replace the percentage text.
    gain1Slider.textFromValueFunction = percentText;
    gain2Slider.textFromValueFunction = percentText;
}

// The attachments are released first, while the buttons and sliders they bind still exist, and
// then the look and feel pointers are cleared.
AmpComponent::~AmpComponent()
{
    powerAttachment.reset();
    channelAttachment.reset();
    for (auto& attachment : sliderAttachments)
        attachment.reset();

    powerButton.setLookAndFeel (nullptr);
    channelButton.setLookAndFeel (nullptr);
    for (auto* slider : sliders)
        slider->setLookAndFeel (nullptr);
}

// Draws nothing itself: it works out the children's colours from the two switch values and sets
// them, leaving each child to paint itself.
void AmpComponent::paint (juce::Graphics&)
{
    // Every colour is set on every paint; the framework repaints a child only when one changed.
    const bool on = processor.isAmpOnValue->load() != 0.0f;
    const bool ch2 = processor.ch1orCh2Value->load() != 0.0f;

    // The selected channel is lit while the amplifier is on; everything else is greyed out.
    const bool lit1 = on && ! ch2;
    // For example, on with channel 2 lights only channel 2 in light text with a red accent; when
    // off, both channels are grey with dark accents.
    const bool lit2 = on && ch2;
    const juce::Colour text1 = lit1 ? Palette::light : Palette::grey;
    const juce::Colour accent1 = lit1 ? channel1Colour : Palette::dark;
    const juce::Colour text2 = lit2 ? Palette::light : Palette::grey;
    const juce::Colour accent2 = lit2 ? channel2Colour : Palette::dark;

    // While on, the tick colour is the channel 2 colour and the disabled tick is the channel 1
    // colour; while off, both are dark.
    channelButton.setColour (juce::ToggleButton::tickColourId, on ? channel2Colour : Palette::dark);
    channelButton.setColour (juce::ToggleButton::tickDisabledColourId, on ? channel1Colour : Palette::dark);
    // The button repaints itself when its text changes.
    channelButton.setButtonText (channelGlyphs[ch2 ? 1 : 0]);

    // The power switch takes the selected channel's colour even while off, with its disabled tick
    // at alpha 0x80, about half opacity.
    const auto powerColour = ch2 ? channel2Colour : channel1Colour;
    powerButton.setColour (juce::ToggleButton::tickColourId, powerColour);
    powerButton.setColour (juce::ToggleButton::tickDisabledColourId, powerColour.withAlpha ((juce::uint8) 0x80));

    // The channel captions take the accent; setting them to the text colour first would change
    // them twice on every paint and so repaint for ever.
    for (int i = 0; i < numLabels; ++i)
        if (labels[(size_t) i] != &ch1Label && labels[(size_t) i] != &ch2Label)
            labels[(size_t) i]->setColour (juce::Label::textColourId, i < numLabels / 2 ? text1 : text2);
    ch1Label.setColour (juce::Label::textColourId, accent1);
    ch2Label.setColour (juce::Label::textColourId, accent2);

    const auto colourSlider = [] (juce::Slider& slider, juce::Colour text, juce::Colour accent)
    {
        slider.setColour (juce::Slider::rotarySliderFillColourId, text);
        slider.setColour (juce::Slider::trackColourId, text);
        slider.setColour (juce::Slider::thumbColourId, accent);
    };
    // Each channel's five sliders use its text colour for fill and track and its accent for the
    // thumb.
    for (auto* slider : { &gain1Slider, &volume1Slider, &treble1Slider, &middle1Slider, &bass1Slider })
        colourSlider (*slider, text1, accent1);
    for (auto* slider : { &gain2Slider, &volume2Slider, &treble2Slider, &middle2Slider, &bass2Slider })
        colourSlider (*slider, text2, accent2);
}

// Every size and position is a fraction of the panel's size, truncated to whole pixels; for
// example, at width 1000, s = 78 and the channel button's left edge is (1000 − 78)·0.5 = 461,
// centring it.
void AmpComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const auto w = (float) W;
    const auto h = (float) H;
    const int half = (int) (0.5f * w);

    const int s = (int) (0.0787f * w);
    channelButton.setBounds ((int) ((float) (W - s) * 0.5f), (int) (0.4468f * h), s, s);
    const int p = (int) (0.0433f * w);
    powerButton.setBounds ((int) ((float) (W - p) * 0.5f), (int) (0.0638f * h), p, p);

    // Knobs from the centre line outwards: volume inside, gain outside.
    const int ky = (int) (0.07f * h);
    // With W = 1000 and H = 400: half = 500, gap = 80 and k = 152, so volume 1 sits at x 268,
    // volume 2 at 580, gain 1 at 36 and gain 2 at 812.
    const int gap = (int) (0.08f * w);
    const int k = (int) (0.382f * h);
    volume1Slider.setBounds (half - (k + gap), ky, k, k);
    volume2Slider.setBounds (half + gap, ky, k, k);
    gain1Slider.setBounds (volume1Slider.getX() - (k + gap), ky, k, k);
    gain2Slider.setBounds (volume2Slider.getRight() + gap, ky, k, k);

    const int c = (int) (0.15f * h);
    // The font is sized from the caption height and truncated to whole pixels: c = 60 gives a
    // 42-pixel font.
    const juce::Font knobCaptionFont ((float) (int) (0.7f * (float) c));
    const std::pair<juce::Label*, juce::Slider*> knobCaptions[] = {
        { &gain1Label, &gain1Slider }, { &volume1Label, &volume1Slider },
        { &gain2Label, &gain2Slider }, { &volume2Label, &volume2Slider },
    };
    for (const auto& [label, knob] : knobCaptions)
    {
        label->setBounds (knob->getX(), knob->getBottom(), k, c);
        setFontIfChanged (*label, knobCaptionFont);
    }

    // Each side reads from the outside in: channel caption, tone captions, tone sliders.
    const int sw = (int) (0.192f * w);
    const int sh = (int) (0.038f * h);
    const int g2 = (int) (0.043f * w);
    const int lw = (int) (0.104f * w);
    const int r = (int) (0.115f * h);
    const int ty = (int) (0.644f * h);
    // off centres each slider, sh tall, inside its row of height r.
    const int off = (int) ((float) (r - sh) * 0.5f);
    // At width 1000: sw = 192, g2 = 43 and lw = 104, so channel 1's labels start at 161 and its
    // sliders span 265..457; channel 2's sliders start at 543 and its labels at 735.
    const int lx1 = half - (g2 + sw) - lw;
    const int lx2 = half + g2 + sw;
    const juce::Font toneCaptionFont ((float) (int) (0.7f * (float) r));

    const std::array<juce::Label*, 3> toneLabels1 { &treble1Label, &middle1Label, &bass1Label };
    const std::array<juce::Label*, 3> toneLabels2 { &treble2Label, &middle2Label, &bass2Label };
    const std::array<juce::Slider*, 3> toneSliders1 { &treble1Slider, &middle1Slider, &bass1Slider };
    const std::array<juce::Slider*, 3> toneSliders2 { &treble2Slider, &middle2Slider, &bass2Slider };
    for (size_t i = 0; i < 3; ++i)
    {
        const int rowY = ty + (int) i * r;
        toneLabels1[i]->setBounds (lx1, rowY, lw, r);
        toneLabels2[i]->setBounds (lx2, rowY, lw, r);
        setFontIfChanged (*toneLabels1[i], toneCaptionFont);
        setFontIfChanged (*toneLabels2[i], toneCaptionFont);
        toneSliders1[i]->setBounds (half - (g2 + sw), rowY + off, sw, sh);
        toneSliders2[i]->setBounds (half + g2, rowY + off, sw, sh);
    }

    // The channel captions span all three tone rows, with a font 0.55 of that height; ch1Label
    // fills from the left edge to the tone labels, and ch2Label from treble2Label's right edge to
    // the panel's edge.
    captionFont.setHeight (0.55f * (float) (3 * r));
    ch1Label.setBounds (0, treble1Label.getY(), lx1, 3 * r);
    const int ch2Left = treble2Label.getRight();
    ch2Label.setBounds (ch2Left, treble2Label.getY(), W - ch2Left, 3 * r);
    setFontIfChanged (ch1Label, captionFont);
    setFontIfChanged (ch2Label, captionFont);
}

void AmpComponent::buttonClicked (juce::Button*)
{
    // Colours follow both switches at once, also when a preset or a controller moves them: the
    // attachments report such changes to the button listeners too.
    repaint();
}
