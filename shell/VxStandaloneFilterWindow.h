#pragma once

#include "MainContentComponent.h"
#include "VxRunningPluginHolder.h"
#include "VxStandaloneHolder.h"

#include <optional>

/*  The application's main window: it owns the framework's plug-in holder (processor, devices,
    player) and shows the editor with the notification bar (MainContentComponent). It uses the
    desktop's own title bar, keeps the size limits of the editor plus the bar, opens where it was
    last closed (clamped onto an attached display) and stores its position when destroyed.

    The processor state goes to the settings only through storeProcessorState(): a stored state that
    this version cannot read is not overwritten until the player changes something.
*/
class VxStandaloneFilterWindow : public juce::DocumentWindow
{
public:
    /** Position value meaning "never stored". */
    static constexpr int unsetPosition = -100;

    /** settings may be null (nothing is read or stored); the window does not own them. A window that
        is not added to the desktop has no peer: its sizes are those of its components alone. */
    VxStandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                              bool onDesktop = true);
    ~VxStandaloneFilterWindow() override;

    juce::StandalonePluginHolder& getPluginHolder() noexcept { return *pluginHolder; }
    juce::AudioProcessor* getAudioProcessor() const noexcept { return pluginHolder->processor.get(); }
    MainContentComponent* getMainContent() const;

    /** Sets "filterState" from the processor, unless the stored state was unreadable and nothing has
        changed since start-up. */
    void storeProcessorState();

    /** Puts into the settings everything that closing the window stores (its position, the processor
        state, the devices and the input mute) without using the display: for a display that has gone. */
    void storeSettingsWithoutDisplay();

    void closeButtonPressed() override;

    /** Where a window of the given size opens: at the stored position clamped into the user area of
        the display it overlaps most (the last of equals), or centred on the main display when either
        coordinate is unset; nothing when there is no display at all. */
    static std::optional<juce::Rectangle<int>> initialBounds (const juce::Array<juce::Displays::Display>& displays,
                                                              int width, int height, int storedX, int storedY);

    /** True when a stored "filterState" text holds a state document this version reads. */
    static bool isReadableState (const juce::String& base64Text);

private:
    // Checks a window size against the editor's own limits with the window's border (frame and bar)
    // added, so that the window never takes a size the editor would refuse.
    struct EditorConstrainer : public juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                          bool stretchingBottom, bool stretchingRight) override;

        MainContentComponent* content = nullptr;
    };

    std::unique_ptr<juce::XmlElement> comparableState() const;

    EditorConstrainer constrainer;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<VxRunningPluginHolder> holderRegistration;   // ends before the holder
    std::unique_ptr<juce::XmlElement> stateAtStart;   // set while an unreadable stored state is kept

    JUCE_DECLARE_NON_COPYABLE (VxStandaloneFilterWindow)
};
