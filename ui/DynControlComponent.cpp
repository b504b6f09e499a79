/*
 * Builds the dynamic-control overlay: captions, a close button, a master switch, balance and
 * smoothing sliders at the sides, and a scrolling list of ten rows, each with a toggle, a name and
 * rhythm and lead sliders. Every slider is tied to its processor parameter through setUpSlider,
 * which also files the attachment in the matching member, while the toggles get ButtonAttachments
 * directly. paint recolours the children from the master parameter and each target's enabled flag,
 * which is why the toggles repaint on click. resized derives every bound from the width and
 * height, and the destructor drops the attachments before the controls they drive.
 */
#include "DynControlComponent.h"

#include "VxConstants.h"

#include <cmath>

namespace
{
// Indices into captionLabels; the order must match captionTexts.
enum Caption
{
    balanceCaption,
    rhythmCaption,
    leadCaption,
    smoothCaption,
    paramCaption
};

// One text per Caption value, as many as captionLabels holds, in the enum's order.
const char* const captionTexts[] = { "BALANCE", "RHYTM / BASS", "LEAD / TREBLE", "SMOOTH", "PARAM" };

// The two amplifier volumes are in dB and fill their tracks from the centre.
bool isVolumeRow (int row) { return row == 1 || row == 3; }

// Text colour of the close button while pressed, a shade below the normal light text.
juce::Colour pressedText() { return Palette::light.darker (0.05f); }
} // namespace

juce::String DynControlComponent::levelText (double value, bool inDecibels)
{
    if (inDecibels)
        return juce::String (value, 1) + " dB";
    return juce::String (juce::roundToInt (value * 100.0)) + " %";
}

// Only exactly 0.5 reads "Balanced"; otherwise the distance from the centre is doubled into a
// percent, so 0.75 gives "50% Lead", 0.2 gives "60% Rhytm" and 0.501 gives "0% Lead".
juce::String DynControlComponent::balanceText (double value)
{
    if (value == 0.5)
        return "Balanced";
    if (value > 0.5)
        return juce::String (juce::roundToInt ((value - 0.5) * 200.0)) + "% Lead";
    return juce::String (juce::roundToInt ((0.5 - value) * 200.0)) + "% Rhytm";
}

juce::String DynControlComponent::smoothingText (double value)
{
    // Truncated like the other truncating knobs: 0.29 is held as 0.28999... and reads "28 %".
    return juce::String ((int) (value * 100.0)) + " %";
}

// Every row control goes into rowContent rather than into this component, so the viewport can
// scroll it.
DynControlComponent::DynControlComponent (VxPluginAudioProcessor& p)
    : processor (p)
{
    // With background and track transparent, only the thumb of the row scroll bar shows; paint
    // sets its colour.
    lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, Palette::transparent);
    lookAndFeel.setColour (juce::ScrollBar::trackColourId, Palette::transparent);
    setLookAndFeel (&lookAndFeel);

    // The captions only display text, so they are not editable in any way.
    for (size_t i = 0; i < captionLabels.size(); ++i)
    {
        auto& caption = captionLabels[i];
        caption.setText (captionTexts[i], juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
        caption.setEditable (false, false, false);
        addAndMakeVisible (caption);
    }

    closeButton.setName (iconGlyphs[Icon::remove]);
    closeButton.setButtonText (iconGlyphs[Icon::remove]);
    closeButton.setTooltip ("Close");
    closeButton.setComponentID ("icn");
    closeButton.setWantsKeyboardFocus (false);
    closeButton.setColour (juce::TextButton::textColourOnId, pressedText());
    closeButton.setColour (juce::TextButton::textColourOffId, Palette::light);
    // The parent is repainted before hiding so the area the overlay covered is redrawn.
    closeButton.onClick = [this]
    {
        if (auto* parent = getParentComponent())
            parent->repaint();
        setVisible (false);
    };
    addAndMakeVisible (closeButton);

    // The master switch drives "isDynControlOn", which paint reads to grey out the captions and
    // side sliders.
    masterAttachment = std::make_unique<ButtonAttachment> (processor.apvts, "isDynControlOn", masterButton);
    masterButton.setButtonText (iconGlyphs[Icon::power]);
    masterButton.setComponentID ("b_icn");
    masterButton.setWantsKeyboardFocus (false);
    masterButton.setColour (juce::ToggleButton::tickColourId, Palette::light);
    masterButton.setColour (juce::ToggleButton::tickDisabledColourId, Palette::grey);
    // A repaint lets paint pick up the new master state and recolour.
    masterButton.onClick = [this] { repaint(); };
    addAndMakeVisible (masterButton);

    for (int i = 0; i < numRows; ++i)
    {
        const auto row = (size_t) i;
        auto& label = rowLabels[row];
        label.setText (dynTargetNames[row], juce::dontSendNotification);
        label.setEditable (false, false, false);
        rowContent.addAndMakeVisible (label);

        // The two volume rows move in 0.5 dB steps and share the "bdsl" ID with the balance
        // slider; the other rows step by 0.01.
        const auto step = isVolumeRow (i) ? 0.5 : 0.01;
        const char* id = isVolumeRow (i) ? "bdsl" : "";
        // setUpSlider reads the row back from the trailing number and picks the attachment array
        // from the "dynRhytm" prefix, so these IDs must keep that form.
        setUpSlider (rhythmSliders[row], "dynRhytmVal_" + juce::String (i), step, juce::Slider::LinearHorizontal, id);
        setUpSlider (leadSliders[row], "dynLeadVal_" + juce::String (i), step, juce::Slider::LinearHorizontal, id);
        for (auto* slider : { &rhythmSliders[row], &leadSliders[row] })
            slider->textFromValueFunction = [volume = isVolumeRow (i)] (double v) { return levelText (v, volume); };

        auto& button = rowButtons[row];
        // Each row toggle drives "isDynOn_<i>"; the half-alpha tick colour below marks it as off.
        rowButtonAttachments[row] = std::make_unique<ButtonAttachment> (processor.apvts, "isDynOn_" + juce::String (i), button);
        button.setWantsKeyboardFocus (false);
        button.setColour (juce::ToggleButton::tickColourId, dynTargetColours[row]);
        button.setColour (juce::ToggleButton::tickDisabledColourId, dynTargetColours[row].withAlpha ((juce::uint8) 0x80));
        button.setComponentID ("pwr");
        // A repaint lets paint re-read targetEnabled and dim or light this row.
        button.onClick = [this] { repaint(); };
        rowContent.addAndMakeVisible (button);
        rowContent.addAndMakeVisible (rhythmSliders[row]);
        rowContent.addAndMakeVisible (leadSliders[row]);
    }

    // The balance slider is a vertical bar whose text reads as a rhythm/lead split.
    setUpSlider (balanceSlider, "dynBal", 0.01, juce::Slider::LinearVertical, "bdsl");
    balanceSlider.textFromValueFunction = [] (double v) { return balanceText (v); };
    addAndMakeVisible (balanceSlider);
    setUpSlider (smoothSlider, "dynSmooth", 0.01, juce::Slider::LinearVertical, "");
    smoothSlider.textFromValueFunction = [] (double v) { return smoothingText (v); };
    addAndMakeVisible (smoothSlider);

    // false means the viewport does not delete rowContent, which is a member of this component.
    rowViewport.setViewedComponent (&rowContent, false);
    // Only the vertical scroll bar is shown; rows never scroll sideways.
    rowViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (rowViewport);
}

DynControlComponent::~DynControlComponent()
{
    // The attachments talk to the controls, so they go first.
    masterAttachment.reset();
    // Each attachment is released here, while every control it drives still exists.
    balanceAttachment.reset();
    smoothAttachment.reset();
    for (int i = 0; i < numRows; ++i)
    {
        rhythmAttachments[(size_t) i].reset();
        leadAttachments[(size_t) i].reset();
        rowButtonAttachments[(size_t) i].reset();
    }

    // Components inside rowContent are not direct children, so they are walked separately before
    // this component's own look-and-feel is cleared.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
    for (auto* child : rowContent.getChildren())
        child->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// The attachment is made first and kept by slider identity; the range is then read from the
// parameter, and the given step replaces the parameter's interval.
void DynControlComponent::setUpSlider (juce::Slider& slider, const juce::String& parameterId, double step,
                                       juce::Slider::SliderStyle style, const char* componentId)
{
    auto attachment = std::make_unique<SliderAttachment> (processor.apvts, parameterId, slider);
    if (&slider == &balanceSlider)
        balanceAttachment = std::move (attachment);
    else if (&slider == &smoothSlider)
        smoothAttachment = std::move (attachment);
    else
    {
        // For example "dynLeadVal_7" gives row 7 and, lacking the "dynRhytm" prefix, lands in
        // leadAttachments[7].
        const int row = parameterId.getTrailingIntValue();
        auto& owner = parameterId.startsWith ("dynRhytm") ? rhythmAttachments : leadAttachments;
        owner[(size_t) row] = std::move (attachment);
    }

    const auto range = processor.apvts.getParameterRange (parameterId);
    slider.setRange (range.start, range.end, step);
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The value bubble appears while dragging and on hover, is shown inside this component and
    // hides after 2000 ms.
    slider.setPopupDisplayEnabled (true, true, this, 2000);
    slider.setComponentID (componentId);
}

// Paints the rounded background and brings the children's colours in line with the current
// parameter state.
void DynControlComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Palette::background);
    g.fillRoundedRectangle (bounds, cornerSize);

    // A missing parameter pointer counts as off, as does a stored value of exactly 0.
    const bool masterOn = processor.isDynControlOnValue != nullptr && processor.isDynControlOnValue->load() != 0.0f;
    const auto c = masterOn ? Palette::light : Palette::grey;
    for (auto& caption : captionLabels)
        caption.setColour (juce::Label::textColourId, c);
    balanceSlider.setColour (juce::Slider::trackColourId, c);
    smoothSlider.setColour (juce::Slider::trackColourId, c);
    // Setting the thumb colour on both the look-and-feel and the viewport's scroll bar keeps the
    // thumb in step with the master state.
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, c);
    rowViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, c);

    for (int i = 0; i < numRows; ++i)
    {
        const auto row = (size_t) i;
        // Each row dims to half-alpha tracks and grey text while its target is disabled, whatever
        // the master state.
        const bool enabled = processor.dynamicControlUnit.targetEnabled[row].load();
        const auto track = enabled ? dynTargetColours[row] : dynTargetColours[row].withAlpha ((juce::uint8) 0x80);
        rhythmSliders[row].setColour (juce::Slider::trackColourId, track);
        leadSliders[row].setColour (juce::Slider::trackColourId, track);
        rowLabels[row].setColour (juce::Label::textColourId, enabled ? Palette::light : Palette::grey);
    }

    // A darker rounded panel under the viewport's bounds, painted before the children so the rows
    // draw on top of it.
    g.setColour (Palette::background.darker (1.3f));
    g.fillRoundedRectangle (rowViewport.getBounds().toFloat(), cornerSize);
}

// For example at 1000 x 600: g = 38, l = 15, cw = 130, ch = 60, J = 68, and the row viewport spans
// x 130 to 870.
void DynControlComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    const float w = (float) W, h = (float) H;

    cornerSize = 0.01181f * w;
    // g is the base unit for icons and caption heights, and l is the margin around them.
    const int g = (int) (0.038f * w);
    const int l = (int) (0.4f * (float) g);

    closeButton.setBounds (l, l, g, g);
    masterButton.setBounds (W - g - l, l, g, g);

    const int cw = (int) (0.13f * w);
    const int ch = (int) (0.1f * h);
    captionLabels[balanceCaption].setBounds (W - cw, H - ch, cw, ch);
    captionLabels[smoothCaption].setBounds (0, H - ch, cw, ch);
    for (auto index : { balanceCaption, smoothCaption })
        captionLabels[(size_t) index].setFont (juce::Font ((float) ch * 0.65f));

    const int bw = (int) (0.16f * (float) cw);
    const int J = g + 2 * l;
    balanceSlider.setBounds ((int) ((float) (cw - bw) * 0.5f + (float) (W - cw)), J, bw, (H - ch) - J);
    smoothSlider.setBounds ((int) ((float) (cw - bw) * 0.5f), J, bw, (H - ch) - J);

    // K is the width left between the two side columns, 740 in the example above.
    const int K = (W - cw) - cw;
    rowViewport.setBounds (cw, J, K, (int) ((float) (H - J) * 0.95f));

    // M is the width of a slider column and N the width of the name column, 266 and 148 in the
    // example.
    const int M = (int) (0.36f * (float) K);
    const int N = (int) (0.2f * (float) K);
    captionLabels[leadCaption].setBounds (cw + K - M, l, M, g);
    captionLabels[rhythmCaption].setBounds (cw + K - 2 * M, l, M, g);
    captionLabels[paramCaption].setBounds (cw + K - 2 * M - N, l, N, g);
    for (auto index : { leadCaption, rhythmCaption, paramCaption })
        captionLabels[(size_t) index].setFont (juce::Font ((float) g));

    // The height holds exactly numRows rows of G = 2g each; it must change with the row count or
    // the row height.
    rowContent.setSize ((int) (0.985f * (float) K), 20 * g);

    const int G = 2 * g;
    // Turns the PARAM caption's x into rowContent coordinates so the names line up under it; 190 -
    // 130 = 60 in the example.
    const int x0 = captionLabels[paramCaption].getX() - rowViewport.getX();
    const int sw = (int) (0.8f * (float) M);
    const int sh = (int) (0.6f * ((float) G * 0.5f));
    // dx centres a slider of width sw in its column of width M, so the rhythm slider's centre (130
    // + 235 + 106 = 471) matches its caption's centre (338 + 133).
    const int dx = (int) ((float) (M - sw) * 0.5f);
    const int dy = (int) ((float) (G - sh) * 0.5f);
    for (int i = 0; i < numRows; ++i)
    {
        const auto row = (size_t) i;
        rowButtons[row].setBounds (0, G * i, x0, G);
        rowLabels[row].setBounds (x0, G * i, N, G);
        rowLabels[row].setFont (juce::Font ((float) G * 0.5f));
        rowLabels[row].setJustificationType (juce::Justification::centredLeft);
        rhythmSliders[row].setBounds (x0 + N + dx, G * i + dy, sw, sh);
        // The lead slider sits one column plus two dx further right, centring it under the LEAD
        // caption.
        leadSliders[row].setBounds (x0 + N + sw + 3 * dx, G * i + dy, sw, sh);
    }
}
