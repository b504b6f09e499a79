/*
 * Builds the bottom strip of the editor and keeps it in step with the processor. The constructor
 * binds the three switches and five sliders to parameters through attachments kept in arrays
 * indexed like their setup tables, and starts a timer that repaints the four meters. When a switch
 * is clicked, the strip repaints, and paint recolours the gate and cut slider tracks from the
 * processor's parameter values. resized places every child in proportion to the strip's size, with
 * the right half mirroring the left. saveScreenshot renders the enclosing editor to a PNG and
 * tries each folder in turn.
 */
#include "BottomBarComponent.h"

#include "VxAtomicFile.h"
#include "VxConstants.h"

namespace
{
const juce::String makerName { "ORVANE" };

// One row per slider: a member pointer, so one loop can set up every slider, plus the parameter,
// the range that replaces the attachment's own, the style, the component ID and the popup text
// formatter.
struct SliderSetup
{
    juce::Slider BottomBarComponent::*slider;
    const char* parameterId;
    double minimum, maximum, step;
    juce::Slider::SliderStyle style;
    const char* componentId;
    std::function<juce::String (double)> text;
};

// Built once on first call; each row's position is the index of its attachment in
// sliderAttachments. Example: a gate value of -55.5 shows as "-55 dB" because the int cast
// truncates, and a high cut of 12000 shows as "12.0 kHz".
const std::array<SliderSetup, 5>& sliderSetups()
{
    // Thresholds and frequencies show their whole part, truncated toward zero, as the player reads
    // them on a hardware unit; gains show one decimal.
    static const std::array<SliderSetup, 5> setups { {
        { &BottomBarComponent::gateSlider, "gateThreshold", -90.0, -40.0, 0.5, juce::Slider::LinearHorizontal, "",
          [] (double v) { return juce::String ((int) v) + " dB"; } },
        { &BottomBarComponent::lowCutSlider, "lowCutFreq", 50.0, 150.0, 1.0, juce::Slider::LinearHorizontal, "cpslL",
          [] (double v) { return juce::String ((int) v) + " Hz"; } },
        { &BottomBarComponent::highCutSlider, "highCutFreq", 6000.0, 20000.0, 1.0, juce::Slider::LinearHorizontal, "cpslR",
          [] (double v) { return juce::String (v / 1000.0, 1) + " kHz"; } },
        { &BottomBarComponent::inputGainKnob, "inputGaindB", -20.0, 20.0, 0.5, juce::Slider::RotaryVerticalDrag, "",
          [] (double v) { return juce::String (v, 1) + " dB"; } },
        { &BottomBarComponent::outputGainKnob, "outputGaindB", -20.0, 20.0, 0.5, juce::Slider::RotaryVerticalDrag, "",
          [] (double v) { return juce::String (v, 1) + " dB"; } },
    } };
    return setups;
}

// A name no earlier screenshot has: the time, and a number after it when that is taken too.
juce::File freshScreenshotFile (const juce::File& folder)
{
    // Millisecond time keeps names apart across clicks; the loop below handles two saves in the
    // same millisecond.
    const auto base = productName + "_screenshot_" + juce::String (juce::Time::currentTimeMillis());
    auto file = folder.getChildFile (base + ".png");
    // Tries suffixes _2 up to _999; if all of them are taken, the empty File returned below tells
    // the caller to move on to the next folder.
    for (int n = 2; file.exists() && n < 1000; ++n)
        file = folder.getChildFile (base + "_" + juce::String (n) + ".png");
    return file.exists() ? juce::File() : file;
}
} // namespace

BottomBarComponent::BottomBarComponent (VxPluginAudioProcessor& p)
    : processor (p),
      captionFont (makeFont (rivieraTypeface(), 14.0f)),
      meters { { { p, 0, true }, { p, 1, true }, { p, 2, false }, { p, 3, false } } }
{
    const std::array<std::pair<juce::Label*, juce::String>, 4> captions { { { &makerCaption, makerName },
                                                                            { &inputCaption, "INPUT" },
                                                                            { &outputCaption, "OUTPUT" },
                                                                            { &versionCaption, versionText } } };
    for (auto& [label, text] : captions)
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, Palette::light);
        addAndMakeVisible (label);
    }
    // Only the maker caption uses captionFont; resized rescales it with the height, and gives the
    // other captions plain fonts sized from their bounds.
    makerCaption.setFont (captionFont);

    // Fully transparent but still clickable; resized lays it exactly over the maker caption, so
    // the caption area is the hidden trigger.
    screenshotButton.setAlpha (0.0f);
    screenshotButton.setWantsKeyboardFocus (false);
    // The control key counts as it is during this click, never as it was at some earlier time.
    screenshotButton.onClickWithModifiers = [this] (const juce::ModifierKeys& mods) {
        if (mods.isCtrlDown())
            saveScreenshot();
    };

    for (auto& meter : meters)
        addAndMakeVisible (meter);

    struct SwitchSetup
    {
        juce::ToggleButton* button;
        int glyph;
        const char* tooltip;
        const char* parameterId;
    };
    const std::array<SwitchSetup, 3> switches { { { &gateButton, Icon::threshold, "Noise Gate", "isGateOn" },
                                                  { &lowCutButton, Icon::highPass, "Low Cut", "isLowCutOn" },
                                                  { &highCutButton, Icon::lowPass, "High Cut", "isHighCutOn" } } };
    // The index i ties each switch to its slot in switchAttachments; the listener makes a click
    // repaint the strip so paint can recolour the matching slider track.
    for (size_t i = 0; i < switches.size(); ++i)
    {
        auto& s = switches[i];
        s.button->setName (iconGlyphs[(size_t) s.glyph]);
        s.button->setButtonText (iconGlyphs[(size_t) s.glyph]);
        s.button->setTooltip (s.tooltip);
        switchAttachments[i] = std::make_unique<ButtonAttachment> (processor.apvts, s.parameterId, *s.button);
        s.button->setLookAndFeel (&lookAndFeel);
        s.button->setWantsKeyboardFocus (false);
        s.button->setColour (juce::ToggleButton::tickColourId, Palette::light);
        s.button->setColour (juce::ToggleButton::tickDisabledColourId, Palette::dark);
        s.button->addListener (this);
        addAndMakeVisible (s.button);
    }

    const auto& setups = sliderSetups();
    for (size_t i = 0; i < setups.size(); ++i)
    {
        auto& s = setups[i];
        auto& slider = this->*(s.slider);
        slider.setSliderStyle (s.style);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // The attachment sets range and text of its own: ours are set after it.
        sliderAttachments[i] = std::make_unique<SliderAttachment> (processor.apvts, s.parameterId, slider);
        slider.setRange (s.minimum, s.maximum, s.step);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setColour (juce::Slider::rotarySliderFillColourId, Palette::light);
        slider.setComponentID (s.componentId);
        slider.textFromValueFunction = s.text;
        // The value popup uses the row's text formatter, appears on drag and disappears 2000 ms
        // after the mouse stops.
        slider.setPopupDisplayEnabled (true, true, this, 2000);
        addAndMakeVisible (slider);
    }

    addAndMakeVisible (screenshotButton);
    // 41 ms gives about 24 meter repaints per second.
    startTimer (41);
}

// The timer stops first so no meter repaint runs during teardown, then the attachments are
// dropped, then no child is left pointing at this strip as listener or at its look and feel.
BottomBarComponent::~BottomBarComponent()
{
    stopTimer();
    for (auto& a : switchAttachments)
        a.reset();
    for (auto& a : sliderAttachments)
        a.reset();
    for (auto* s : { &gateSlider, &lowCutSlider, &highCutSlider, &inputGainKnob, &outputGainKnob })
        s->setLookAndFeel (nullptr);
    for (auto* b : { &gateButton, &lowCutButton, &highCutButton })
    {
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }
}

void BottomBarComponent::timerCallback()
{
    for (auto& meter : meters)
        meter.repaint();
}

void BottomBarComponent::buttonClicked (juce::Button*) { repaint(); }

// Draws nothing itself. A missing (null) parameter value, or a value of zero, gives a grey track;
// any other value gives a light one.
void BottomBarComponent::paint (juce::Graphics&)
{
    const auto trackFor = [] (std::atomic<float>* raw) {
        return raw != nullptr && raw->load() != 0.0f ? Palette::light : Palette::grey;
    };
    gateSlider.setColour (juce::Slider::trackColourId, trackFor (processor.isGateOnValue));
    lowCutSlider.setColour (juce::Slider::trackColourId, trackFor (processor.isLowCutOnValue));
    highCutSlider.setColour (juce::Slider::trackColourId, trackFor (processor.isHighCutOnValue));
    versionCaption.setText (versionText, juce::dontSendNotification);
}

// Every size is a fraction of the strip's width or height. Example with w=1000, h=100: the maker
// caption spans x 300 to 700, from y=38 to the bottom.
void BottomBarComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const auto fw = (float) w, fh = (float) h;

    const int cw = (int) (0.4f * fw);
    const int cy = (int) (0.38f * fh);
    makerCaption.setBounds ((int) ((float) (w - cw) * 0.5f), cy, cw, h - cy);
    const auto font = captionFont.withHeight (0.4f * fh);
    // Font is replaced only when its height changes, so an unchanged size does not reset the
    // label.
    if (font != makerCaption.getFont())
    {
        captionFont = font;
        makerCaption.setFont (captionFont);
    }

    const int vy = (int) (0.86f * fh);
    versionCaption.setBounds (0, vy, w, h - vy);
    versionCaption.setFont (juce::Font ((float) (h - vy) * 0.55f));

    // With w=1000, h=100: m=11, mw=230, y0=28, mh=6, g=1, so y1=35 and the two meters stack with a
    // one-pixel gap.
    const int m = (int) (0.011538f * fw);
    const int mw = (int) (0.23078f * fw);
    const int y0 = (int) (0.28f * fh);
    const int mh = (int) (0.06f * fh);
    const int g = (int) (0.015f * fh);
    const int y1 = y0 + mh + g;
    meters[0].setBounds (m, y0, mw, mh);
    meters[1].setBounds (m, y1, mw, mh);

    const int ts = (int) (0.34f * fh);
    const int b1 = y1 + mh;
    // Centres the square switch in the space below the meters: with ts=34 and b1=41,
    // ty=(100-41-34)*0.5+41, which truncates to 53.
    const int ty = (int) ((float) (h - b1 - ts) * 0.5f + (float) b1);
    gateButton.setBounds (m, ty, ts, ts);
    highCutButton.setBounds (w - m - ts, ty, ts, ts);

    const int sw = (int) (0.18f * fw);
    const int sh = (int) ((float) ts * 0.35f);
    const int sy = (int) ((float) (ts - sh) * 0.5f + (float) ty);
    // The gate slider's right edge lines up with the right edge of the left meters.
    gateSlider.setBounds (m + mw - sw, sy, sw, sh);

    const int lx = mw + 2 * m;
    const int lh = (int) (0.29f * fh);
    const int ly = (int) (0.97f * fh - (float) lh);
    const int lw = (int) (0.19f * fw);
    inputCaption.setBounds (lx, ly, lw, lh);
    inputCaption.setFont (juce::Font ((float) lh * 0.6f));

    const int kh = (int) (0.52f * fh);
    inputGainKnob.setBounds ((int) ((float) lx + (float) (lw - kh) * 0.5f), ly - kh, kh, kh);

    meters[2].setBounds (w - m - mw, y0, mw, mh);
    meters[3].setBounds (w - m - mw, y1, mw, mh);
    lowCutButton.setBounds (w - m - mw, ty, ts, ts);

    // mid is the centre of the right meter column; the low and high cut sliders share width w2 on
    // either side of it. With w=1000: mid=874, w2=759+180-874=65.
    const int mid = (int) ((float) ((w - m) + (w - m - mw)) * 0.5f);
    const int w2 = (w - m - mw) + sw - mid;
    highCutSlider.setBounds (mid, sy, w2, sh);
    lowCutSlider.setBounds (mid - w2, sy, w2, sh);

    // The output caption and knob mirror the input ones about the strip's centre.
    outputCaption.setBounds (w - lx - lw, ly, lw, lh);
    outputCaption.setFont (juce::Font ((float) lh * 0.6f));
    outputGainKnob.setBounds ((int) ((float) (w - lx - lw) + (float) (lw - kh) * 0.5f), ly - kh, kh, kh);

    screenshotButton.setBounds (makerCaption.getBounds());
}

//==============================================================================
juce::Array<juce::File> BottomBarComponent::screenshotFolders()
{
    return { juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
             juce::File::getSpecialLocation (juce::File::userPicturesDirectory),
             juce::File::getSpecialLocation (juce::File::userHomeDirectory) };
}

juce::File BottomBarComponent::saveScreenshot()
{
    // Without an enclosing editor there is nothing to capture, and the empty File signals failure.
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr)
        return {};

    // The editor's own area, whatever window it sits in.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.5f);
    const int w = snapshot.getWidth(), h = snapshot.getHeight();
    // The picture starts fully transparent. Clipping to a rounded rectangle with a 70-pixel
    // radius, in snapshot pixels, leaves the corners empty.
    juce::Image picture (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (picture);
        juce::Path corners;
        corners.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 70.0f);
        g.reduceClipRegion (corners);
        g.drawImageAt (snapshot, 0, 0);
    }

    juce::MemoryOutputStream png;
    // Encoded once, before any folder is tried; an encoding failure ends the save without touching
    // the disk.
    if (! juce::PNGImageFormat().writeImageToStream (picture, png))
        return {};

    // Many machines have no Desktop folder; a folder that refuses the file is passed over too.
    // The writer leaves no partial file behind when it fails.
    for (const auto& folder : screenshotFolders())
    {
        if (! folder.isDirectory())
            continue;
        const auto file = freshScreenshotFile (folder);
        // An empty File means every suffixed name was taken, so that folder is skipped like a
        // failed write.
        if (file != juce::File() && VxAtomicFile::write (file, png.getData(), png.getDataSize()))
            return file;
    }
    return {};
}
