#pragma once

#include "AmpComponent.h"
#include "BottomBarComponent.h"
#include "CabComponent.h"
#include "ChorusComponent.h"
#include "CompComponent.h"
#include "DelayComponent.h"
#include "DynControlComponent.h"
#include "IOSettingsComponent.h"
#include "OverdriveComponent.h"
#include "PhaserComponent.h"
#include "ReverbComponent.h"
#include "StageModeComponent.h"
#include "TopBarComponent.h"
#include "TunerComponent.h"
#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The one window content: owns every panel and overlay, lays them out in proportion to its size,
// paints the plates under the panels and switches between the four pages of effects.
class VxPluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer,
                                     public juce::Slider::Listener,
                                     public juce::Button::Listener
{
public:
    explicit VxPluginAudioProcessorEditor (VxPluginAudioProcessor& p);
    ~VxPluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    static constexpr int numPages = 4;

    // The children are reachable so that tests and the screenshot tool can find them by role.
    VxPluginAudioProcessor& processor;
    VxLookAndFeel vxLookAndFeel;
    juce::TooltipWindow tooltipWindow;
    float scaleUnit = 30.0f;
    IOSettingsComponent ioSettings;
    StageModeComponent stageMode;
    DynControlComponent dynControl;
    TopBarComponent topBar;
    AmpComponent ampPanel;
    std::array<juce::Rectangle<int>, 2> ampPlates;
    std::array<juce::Rectangle<float>, 2> ampCircles;
    BottomBarComponent bottomBar;
    CompComponent compPanel;
    OverdriveComponent overdrivePanel;
    CabComponent cabPanel;
    ChorusComponent chorusPanel;
    PhaserComponent phaserPanel;
    DelayComponent delayPanel;
    ReverbComponent reverbPanel;
    TunerComponent tunerPanel;
    // Per page index (the value of "fxVisible"): the panels of its effect row and the switches that
    // darken their plates. The tuner plate never darkens.
    std::array<std::vector<juce::Component*>, numPages> pagePanels { {
        { &tunerPanel },
        { &compPanel, &overdrivePanel, &cabPanel },
        { &chorusPanel, &phaserPanel },
        { &delayPanel, &reverbPanel } } };
    std::array<juce::StringArray, numPages> panelOnParamIds { {
        {},
        { "isCompOn", "isOverdriveOn", "isCabOn" },
        { "isChorusOn", "isPhaserOn" },
        { "isDelayOn", "isReverbOn" } } };
    juce::DropShadow panelShadow;
    juce::DropShadow circleShadow;
    juce::Font pageGlyphFont;
    std::array<juce::String, numPages> pageGlyphs;
    std::array<juce::Rectangle<int>, numPages> pageButtonAreas;
    std::array<juce::TextButton, numPages> pageButtons;
    std::array<juce::String, numPages> pageNames { "Tuner", "Home", "Mod", "Echo" };
    juce::Slider pageSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> pageSliderAttachment;

private:
    void showDynControl();
    void showStageMode();
    void showAudioSettings();
    void showPagePanels();
    void useNativeTitleBar();
    // The usable height the editor may take on the display it mostly lies on; none without a display.
    std::optional<int> maximumHeightOnDisplay() const;
    bool isSwitchOn (const juce::String& parameterId) const;
    void paintPlate (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour) const;
    // The page buttons lie above the overlays; while an open overlay covers one, the clicks there
    // belong to the overlay.
    void updatePageButtonClicks();
    std::array<juce::Component*, 3> overlays() { return { &stageMode, &dynControl, &ioSettings }; }

    struct OverlayWatcher : juce::ComponentListener
    {
        std::function<void()> onChange;
        void componentVisibilityChanged (juce::Component&) override { onChange(); }
        void componentMovedOrResized (juce::Component&, bool, bool) override { onChange(); }
    };
    OverlayWatcher overlayWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxPluginAudioProcessorEditor)
};
