/*
 * Builds the plugin's single window content, lays every panel out in proportion to the editor
 * size, paints the plates beneath the panels and switches between four pages of effect panels. A
 * page button click moves a hidden slider that is attached to the "fxVisible" parameter. The
 * slider's listener then stores the page in the processor, redoes the layout, repaints and shows
 * only that page's panels. A listener on the three overlays turns page buttons off wherever an
 * open overlay covers them. A one-second timer keeps the editor within the height of its display.
 * The destructor writes the size back to the processor so the next editor opens at the same size.
 */
#include "VxPluginAudioProcessorEditor.h"

#include "VxConstants.h"

namespace
{
// Width divided by height. It is used by the constrainer and by resized when shrinking, so a
// clamped height of 800 gives a width of 1040.
constexpr double aspectRatio = 1.3;
// The editor keeps within this share of its display's usable height.
constexpr float displayHeightShare = 0.86f;

// Fills the editor behind every plate, so the plates stand out slightly lighter.
const juce::Colour editorBackground = Palette::background.darker (0.12f);
// The plate colour behind a panel whose effect switch is off.
const juce::Colour switchedOffPlate = Palette::background.darker (0.2f);
} // namespace

// Constructing the TooltipWindow with a null parent makes it a desktop-level window rather than a
// child of the editor.
VxPluginAudioProcessorEditor::VxPluginAudioProcessorEditor (VxPluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      tooltipWindow (nullptr),
      stageMode (p),
      dynControl (p),
      topBar (p),
      ampPanel (p),
      bottomBar (p),
      compPanel (p),
      overdrivePanel (p),
      cabPanel (p),
      chorusPanel (p),
      phaserPanel (p),
      delayPanel (p),
      reverbPanel (p),
      tunerPanel (p),
      panelShadow (Palette::shadow, 52, { 0, 24 }),
      circleShadow (Palette::shadow, 80, { 0, 9 }),
      pageGlyphFont (makeFont (iconTypeface(), 14.0f)),
      pageGlyphs { iconGlyphs[Icon::tuner], iconGlyphs[Icon::home], iconGlyphs[Icon::modulations],
                   iconGlyphs[Icon::timeEffects] }
{
    // The constrainer may be missing. When present, it holds the 1.3 ratio while the user drags
    // the editor to a new size.
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (aspectRatio);
    // JUCE 7 needs the limits before the editor is made resizable.
    setResizeLimits (806, 620, 1560, 1200);
    // Resizing by the user is allowed only inside a plugin host. The second argument asks for a
    // corner resizer, which is made transparent below.
    setResizable (! juce::JUCEApplicationBase::isStandaloneApp(), true);
    // Restores the size that the destructor saved.
    setSize (processor.savedEditorWidth, processor.savedEditorHeight);
    // The corner stays draggable but is never seen.
    if (resizableCorner != nullptr)
        resizableCorner->setAlpha (0.0f);

    // These settings change the process-wide default look-and-feel, so they reach every component
    // that has no look-and-feel of its own, including popup menus and combo boxes.
    auto& defaults = juce::LookAndFeel::getDefaultLookAndFeel();
    defaults.setDefaultSansSerifTypeface (vdsTypeface());
    defaults.setColour (juce::ResizableWindow::backgroundColourId, Palette::background);
    defaults.setColour (juce::ComboBox::backgroundColourId, Palette::background);
    defaults.setColour (juce::PopupMenu::backgroundColourId, Palette::dark);
    defaults.setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::dark.brighter (0.1f));
    defaults.setColour (juce::TextButton::buttonColourId, Palette::background);
    defaults.setColour (juce::ListBox::backgroundColourId, Palette::transparent);
    defaults.setColour (juce::ScrollBar::thumbColourId, Palette::light);

    tooltipWindow.setMillisecondsBeforeTipAppears (200);
    // Detached again in the destructor so the tooltip window holds no pointer to the look-and-feel
    // member.
    tooltipWindow.setLookAndFeel (&vxLookAndFeel);
    tooltipWindow.setOpaque (false);

    // The attachment replaces the slider's range with the parameter's: the page range comes after it.
    pageSliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.apvts, "fxVisible", pageSlider);
    pageSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    pageSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Steps of 1 from 0 to 3 make every slider value a page index from 0 to numPages - 1.
    pageSlider.setRange (0.0, 3.0, 1.0);
    // The slider is never seen; it only carries the page parameter between the host and the page
    // buttons.
    pageSlider.setAlpha (0.0f);
    pageSlider.addListener (this);

    // The order of adding sets the stacking order: the overlays come after the panels and so lie
    // above them.
    for (auto* child : std::initializer_list<juce::Component*> {
             &bottomBar, &topBar, &ampPanel, &compPanel, &overdrivePanel, &cabPanel, &chorusPanel,
             &phaserPanel, &delayPanel, &reverbPanel, &tunerPanel, &stageMode, &dynControl, &ioSettings })
        addAndMakeVisible (child);
    // The three overlays stay hidden until the top bar's callbacks open them.
    stageMode.setVisible (false);
    dynControl.setVisible (false);
    ioSettings.setVisible (false);

    topBar.onShowDynControl = [this] { showDynControl(); };
    topBar.onShowStageMode = [this] { showStageMode(); };
    topBar.onShowAudioSettings = [this] { showAudioSettings(); };

    // The page buttons are invisible click areas above everything, overlays included: paint draws
    // the page selector under them.
    for (int i = 0; i < numPages; ++i)
    {
        // Alpha 0 hides the button while it still receives clicks. The page buttons are added
        // last, which puts them above the overlays.
        auto& button = pageButtons[(size_t) i];
        button.setAlpha (0.0f);
        button.setTooltip (pageNames[(size_t) i]);
        button.setColour (juce::TextButton::buttonColourId, Palette::transparent);
        button.setColour (juce::TextButton::buttonOnColourId, Palette::transparent);
        button.setOpaque (false);
        button.addListener (this);
        addAndMakeVisible (button);
    }
    // Any change in an overlay's visibility or bounds recomputes which page buttons may take
    // clicks.
    overlayWatcher.onChange = [this] { updatePageButtonClicks(); };
    for (auto* overlay : overlays())
        overlay->addComponentListener (&overlayWatcher);

    // Shows the page stored in the processor before the first paint.
    showPagePanels();

    if (juce::JUCEApplicationBase::isStandaloneApp())
        useNativeTitleBar();

    // Calls timerCallback once a second.
    startTimer (1000);
}

// The listener is removed first so that no callback reaches a lambda that uses a partly destroyed
// editor.
VxPluginAudioProcessorEditor::~VxPluginAudioProcessorEditor()
{
    for (auto* overlay : overlays())
        overlay->removeComponentListener (&overlayWatcher);
    processor.savedEditorWidth = getWidth();
    processor.savedEditorHeight = getHeight();
    tooltipWindow.setLookAndFeel (nullptr);
}

// Only the first top-level window is changed. In a standalone app this is expected to be the
// window that holds the editor.
void VxPluginAudioProcessorEditor::useNativeTitleBar()
{
    auto* window = juce::TopLevelWindow::getTopLevelWindow (0);
    if (window == nullptr)
        return;

    // A window that is still being set up may refuse; the editor works without the native bar.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        try
        {
            window->setUsingNativeTitleBar (true);
            return;
        }
        catch (...)
        {
            const auto start = juce::Time::getMillisecondCounter();
            // The counter is unsigned, so the difference stays correct even if the counter wraps
            // around.
            while (juce::Time::getMillisecondCounter() - start < 5)
                juce::Thread::sleep (1);
        }
    }
}

// Picks the display whose total area overlaps the editor's window most. Because the test uses >=,
// a tie goes to the later display. A window that lies on no display (every area 0) still gets the
// last display, so best is never null here. Example: a user area 1000 high gives 860.
std::optional<int> VxPluginAudioProcessorEditor::maximumHeightOnDisplay() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    if (displays.isEmpty())
        return std::nullopt;

    const auto screenBounds = getTopLevelComponent()->getScreenBounds();
    const juce::Displays::Display* best = nullptr;
    int bestArea = -1;
    for (const auto& display : displays)
    {
        const auto overlap = display.totalArea.getIntersection (screenBounds);
        const int area = overlap.getWidth() * overlap.getHeight();
        if (area >= bestArea)
        {
            bestArea = area;
            best = &display;
        }
    }
    return (int) (displayHeightShare * (float) best->userArea.getHeight());
}

// An unknown parameter ID yields a null pointer, which counts as off.
bool VxPluginAudioProcessorEditor::isSwitchOn (const juce::String& parameterId) const
{
    auto* value = processor.apvts.getRawParameterValue (parameterId);
    // +0 and -0 both compare equal to zero: both are off.
    return value != nullptr && value->load() != 0.0f;
}

void VxPluginAudioProcessorEditor::resized()
{
    // Shrinks to the display limit while keeping the aspect ratio. setSize calls resized again
    // with the new size before this pass goes on to read getWidth and getHeight.
    if (const auto maxHeight = maximumHeightOnDisplay(); maxHeight && *maxHeight > 0 && getHeight() > *maxHeight)
        setSize ((int) (*maxHeight * aspectRatio), *maxHeight);

    const int W = getWidth();
    const int H = getHeight();
    // All margins and corner radii derive from this unit. With W = 1300 it is 14.9994, and the
    // truncation below makes the margin m = 14.
    scaleUnit = 0.011538f * (float) W;
    const int m = (int) scaleUnit;

    // The settings overlay covers the whole editor.
    ioSettings.setBounds (0, 0, W, H);

    // With H = 1000 the top bar is 122 high and the amplifier panel 470.
    const int topHeight = (int) (0.1225f * (float) H);
    const int ampHeight = (int) (0.47f * (float) H);
    topBar.setBounds (0, 0, W, topHeight);
    ampPanel.setBounds (m, topHeight, W - 2 * m, ampHeight);

    // Each plate is 49.2% of the amplifier panel's width. One sits at the left margin and one at
    // the right, which leaves a narrow gap in the middle.
    const int plateWidth = (int) (0.492f * (float) ampPanel.getWidth());
    ampPlates[0] = { m, topHeight, plateWidth, ampHeight };
    ampPlates[1] = { W - (plateWidth + m), topHeight, plateWidth, ampHeight };

    const auto aw = (float) ampPanel.getWidth();
    const auto ay = (float) ampPanel.getY();
    const auto ah = (float) ampPanel.getHeight();
    const float centreSide = 0.0787f * aw;
    const float topSide = 0.0433f * aw;
    // Both circles are centred horizontally. The larger one sits 44.68% and the smaller one 6.38%
    // of the way down the amplifier panel.
    ampCircles[0] = { ((float) W - centreSide) * 0.5f, ay + 0.4468f * ah, centreSide, centreSide };
    ampCircles[1] = { ((float) W - topSide) * 0.5f, ay + 0.0638f * ah, topSide, topSide };

    const int rowY = topHeight + ampHeight + m;
    const int rowHeight = (int) (0.22f * (float) H);
    const int side = (int) (0.23078f * (float) W);
    // Only the visible page's row is laid out. Panels of other pages keep their old bounds while
    // hidden. Page 0 and any value outside 1 to 3 fall to the tuner row.
    switch (processor.visiblePage)
    {
        case 1:
            // Three columns with m between them. For W = 1300, m = 14 and side = 300: compressor
            // at 14, overdrive at 328 with width 644, cabinet at 986.
            compPanel.setBounds (m, rowY, side, rowHeight);
            overdrivePanel.setBounds (2 * m + side, rowY, W - (4 * m + 2 * side), rowHeight);
            cabPanel.setBounds (W - (m + side), rowY, side, rowHeight);
            break;
        case 2:
            // The same columns as the amplifier plates.
            chorusPanel.setBounds (m, rowY, plateWidth, rowHeight);
            phaserPanel.setBounds (W - (plateWidth + m), rowY, plateWidth, rowHeight);
            break;
        case 3:
            // The delay takes whatever width the reverb column and the three margins leave.
            delayPanel.setBounds (m, rowY, W - side - 3 * m, rowHeight);
            reverbPanel.setBounds (W - side - m, rowY, side, rowHeight);
            break;
        default:
            tunerPanel.setBounds (m, rowY, W - 2 * m, rowHeight);
            break;
    }

    const int bottomY = rowY + rowHeight;
    // The bottom bar takes all remaining height down to the editor's bottom.
    bottomBar.setBounds (0, bottomY, W, H - bottomY);

    // Four square buttons, each 5% of the width, with gaps 9% of a button's size, centred as a
    // group. For W = 1300 that gives size 65, gap 5 and x0 = 512. The factor 1.02 puts them
    // slightly below the bottom bar's top edge.
    const int size = (int) (0.05f * (float) W);
    const int gap = (int) (0.09f * (float) size);
    const int x0 = (int) ((float) (W - 4 * size - 3 * gap) * 0.5f);
    const int y0 = (int) (1.02f * (float) bottomBar.getY());
    for (int i = 0; i < numPages; ++i)
    {
        pageButtonAreas[(size_t) i] = { x0 + i * (size + gap), y0, size, size };
        pageButtons[(size_t) i].setBounds (pageButtonAreas[(size_t) i]);
    }

    // The overlays are inset by m on the left, right and top and end at the amplifier panel's
    // bottom edge.
    const juce::Rectangle<int> overlayArea { m, m, W - 2 * m, ampPanel.getBottom() - m };
    stageMode.setBounds (overlayArea);
    dynControl.setBounds (overlayArea);
    // Called again here because the overlay and button bounds have just changed.
    updatePageButtonClicks();
}

void VxPluginAudioProcessorEditor::updatePageButtonClicks()
{
    for (auto& button : pageButtons)
    {
        bool covered = false;
        for (auto* overlay : overlays())
            covered = covered || (overlay->isVisible() && overlay->getBounds().intersects (button.getBounds()));
        // The false second argument also stops the button's children from taking clicks.
        button.setInterceptsMouseClicks (! covered, false);
    }
}

void VxPluginAudioProcessorEditor::paintPlate (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour) const
{
    panelShadow.drawForRectangle (g, bounds);
    g.setColour (colour);
    // The corner radius scales with the editor, like the margins.
    g.fillRoundedRectangle (bounds.toFloat(), scaleUnit);
}

void VxPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (editorBackground);

    // All shadows are drawn before any fill, so one plate's shadow never covers the other plate.
    for (const auto& plate : ampPlates)
        panelShadow.drawForRectangle (g, plate);
    g.setColour (Palette::background);
    for (const auto& plate : ampPlates)
        g.fillRoundedRectangle (plate.toFloat(), scaleUnit);

    const int page = processor.visiblePage;
    // For pages 1 to 3, the i-th panel's plate darkens by the i-th switch ID of the same page;
    // both arrays list the panels in the same order. The tuner plate always stays light.
    if (page >= 1 && page < numPages)
    {
        const auto& panels = pagePanels[(size_t) page];
        for (size_t i = 0; i < panels.size(); ++i)
            paintPlate (g, panels[i]->getBounds(),
                        isSwitchOn (panelOnParamIds[(size_t) page][(int) i]) ? Palette::background : switchedOffPlate);
    }
    else
    {
        paintPlate (g, tunerPanel.getBounds(), Palette::background);
    }

    // Both circles go into one path, so a single shadow pass serves them.
    juce::Path circles;
    for (const auto& circle : ampCircles)
        circles.addEllipse (circle);
    circleShadow.drawForPath (g, circles);
    g.setColour (Palette::background);
    g.fillPath (circles);

    const auto buttonHeight = (float) pageButtonAreas[0].getHeight();
    g.setFont (pageGlyphFont.withHeight (0.78f * buttonHeight));

    // A pill shape from the first button's left edge to the last button's right edge, with a
    // radius of half its height.
    const auto selector = pageButtonAreas[0].withRight (pageButtonAreas[numPages - 1].getRight()).toFloat();
    g.setColour (Palette::dark);
    g.fillRoundedRectangle (selector, 0.5f * selector.getHeight());

    for (int i = 0; i < numPages; ++i)
    {
        const auto area = pageButtonAreas[(size_t) i];
        // The selected page shows a dark glyph on a light disc inset by 5% of the button height.
        // The other pages show a light glyph on the dark pill.
        if (i == page)
        {
            g.setColour (Palette::light);
            g.fillEllipse (area.toFloat().reduced (0.05f * (float) area.getHeight()));
            g.setColour (Palette::dark);
        }
        else
        {
            g.setColour (Palette::light);
        }
        g.drawFittedText (pageGlyphs[(size_t) i], area, juce::Justification::centred, 1);
    }
}

// With two or more displays, the editor redoes its layout and repaints every second, because the
// window may have moved to a display of another height. With one display, it redoes the layout
// only when it has grown too tall.
void VxPluginAudioProcessorEditor::timerCallback()
{
    if (juce::Desktop::getInstance().getDisplays().displays.size() >= 2)
    {
        resized();
        repaint();
        return;
    }

    if (const auto maxHeight = maximumHeightOnDisplay(); maxHeight && getHeight() > *maxHeight)
        resized();
}

void VxPluginAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < numPages; ++i)
        if (button == &pageButtons[(size_t) i])
            pageSlider.setValue ((double) i, juce::sendNotificationAsync);
}

// Also runs when the host changes "fxVisible", because the attachment moves the slider.
void VxPluginAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &pageSlider)
        return;

    // The page is stored first because resized, paint and showPagePanels all read
    // processor.visiblePage.
    processor.visiblePage = (int) pageSlider.getValue();
    resized();
    repaint();
    showPagePanels();
}

// Shows only the panels of the stored page and hides the panels of every other page.
void VxPluginAudioProcessorEditor::showPagePanels()
{
    for (int page = 0; page < numPages; ++page)
        for (auto* panel : pagePanels[(size_t) page])
            panel->setVisible (page == processor.visiblePage);
}

void VxPluginAudioProcessorEditor::showDynControl()
{
    // Becoming visible fires the overlay watcher, which stops clicks on any page buttons the
    // overlay now covers.
    dynControl.setVisible (true);
    repaint();
}

void VxPluginAudioProcessorEditor::showStageMode()
{
    stageMode.showStageMode();
}

void VxPluginAudioProcessorEditor::showAudioSettings()
{
    ioSettings.showDeviceSettings();
    repaint();
}
