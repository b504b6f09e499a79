#include "VxStandaloneFilterWindow.h"

#include "IOSettingsComponent.h"
#include "VxAudioDeviceSelectorComponent.h"
#include "VxSettingsFile.h"
#include "VxStateDocument.h"

namespace
{
const juce::String stateKey { "filterState" }, stateTag { "TOLVEN_STATE" };
} // namespace

VxStandaloneFilterWindow::VxStandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                                    juce::PropertySet* settings, bool onDesktop)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton, false)
{
    // The desktop's title bar from the start (the editor asks for it too): switching later would
    // replace the native window the window manager already knows.
    setUsingNativeTitleBar (true);
    setConstrainer (&constrainer);

    const bool keepStoredState = settings != nullptr && settings->containsKey (stateKey)
                                 && ! isReadableState (settings->getValue (stateKey));

    // No preferred device or setup and no fixed channel layout: the processor's buses decide (one in,
    // two out), and MIDI devices are not opened automatically.
    pluginHolder = std::make_unique<juce::StandalonePluginHolder> (settings, false, juce::String(), nullptr,
                                                                   juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
                                                                   false);
    // Registered before the editor is built, so that it finds the devices from its first moment.
    holderRegistration = std::make_unique<VxRunningPluginHolder> (*pluginHolder);
    // The editor's audio-settings overlay builds a fresh device selector on this holder's devices
    // each time it opens: exactly one input and two outputs, MIDI inputs, nothing else.
    IOSettingsComponent::deviceSettingsFactory = [&devices = pluginHolder->deviceManager]
    {
        return std::make_unique<VxAudioDeviceSelectorComponent> (devices, 1, 1, 2, 2, true, false, false, false);
    };
    auto* content = new MainContentComponent (*this, *pluginHolder);
    constrainer.content = content;
    setContentOwned (content, true);

    // Taken once the editor is up: what it sets at its first start (the Default preset when none is
    // active) is part of starting, not a change the player made.
    if (keepStoredState)
        stateAtStart = comparableState();

    const auto stored = [settings] (const char* key)
    { return settings != nullptr ? settings->getIntValue (key, unsetPosition) : unsetPosition; };

    if (const auto bounds = initialBounds (juce::Desktop::getInstance().getDisplays().displays, getWidth(),
                                           getHeight(), stored ("windowX"), stored ("windowY")))
        setBoundsConstrained (*bounds);

    if (auto* editor = content->getEditor())
        setResizable (editor->isResizable(), false);

    if (onDesktop)
        addToDesktop();
}

VxStandaloneFilterWindow::~VxStandaloneFilterWindow()
{
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }

    pluginHolder->stopPlaying();
    constrainer.content = nullptr;
    clearContentComponent();
    IOSettingsComponent::deviceSettingsFactory = nullptr;
    holderRegistration = nullptr;
    pluginHolder = nullptr;
}

MainContentComponent* VxStandaloneFilterWindow::getMainContent() const
{
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

bool VxStandaloneFilterWindow::isReadableState (const juce::String& base64Text)
{
    juce::MemoryBlock bytes;
    if (! VxSettingsFile::isStoredBlock (base64Text) || ! bytes.fromBase64Encoding (base64Text) || bytes.getSize() == 0)
        return false;
    const auto xml = VxStateDocument::decode (bytes.getData(), bytes.getSize());
    return xml != nullptr && xml->getTagName().equalsIgnoreCase (stateTag);
}

std::unique_ptr<juce::XmlElement> VxStandaloneFilterWindow::comparableState() const
{
    auto* processor = getAudioProcessor();
    if (processor == nullptr)
        return {};

    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);
    auto xml = VxStateDocument::decode (bytes.getData(), bytes.getSize());
    // The window's size is not a change the player made to the sound.
    if (xml != nullptr)
    {
        xml->removeAttribute ("windowWidth");
        xml->removeAttribute ("windowHeight");
    }
    return xml;
}

void VxStandaloneFilterWindow::storeProcessorState()
{
    if (stateAtStart != nullptr)
    {
        const auto now = comparableState();
        if (now != nullptr && now->isEquivalentTo (stateAtStart.get(), true))
            return;
        stateAtStart = nullptr;
    }
    pluginHolder->savePluginState();
}

void VxStandaloneFilterWindow::storeSettingsWithoutDisplay()
{
    // The position the window had last; the component keeps it without asking the window system.
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }
    storeProcessorState();
    pluginHolder->saveAudioDeviceState();
}

void VxStandaloneFilterWindow::closeButtonPressed()
{
    storeProcessorState();
    juce::JUCEApplicationBase::quit();
}

std::optional<juce::Rectangle<int>> VxStandaloneFilterWindow::initialBounds (
    const juce::Array<juce::Displays::Display>& displays, int width, int height, int storedX, int storedY)
{
    if (displays.isEmpty())
        return std::nullopt;

    if (storedX != unsetPosition && storedY != unsetPosition)
    {
        const juce::Rectangle<int> wanted (storedX, storedY, width, height);
        const juce::Displays::Display* best = nullptr;
        juce::int64 bestArea = -1;
        for (const auto& d : displays)
        {
            const auto overlap = d.totalArea.getIntersection (wanted);
            const auto area = (juce::int64) overlap.getWidth() * overlap.getHeight();
            if (area >= bestArea)
            {
                bestArea = area;
                best = &d;
            }
        }

        const auto user = best->userArea;
        const auto x = juce::jlimit (user.getX(), juce::jmax (user.getX(), user.getRight() - width), storedX);
        const auto y = juce::jlimit (user.getY(), juce::jmax (user.getY(), user.getBottom() - height), storedY);
        return wanted.withPosition (x, y);
    }

    const auto* primary = &displays.getReference (0);
    for (const auto& d : displays)
        if (d.isMain)
            primary = &d;
    return juce::Rectangle<int> (width, height).withCentre (primary->userArea.getCentre());
}

void VxStandaloneFilterWindow::EditorConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                               const juce::Rectangle<int>& previous,
                                                               const juce::Rectangle<int>& limits,
                                                               bool stretchingTop, bool stretchingLeft,
                                                               bool stretchingBottom, bool stretchingRight)
{
    auto* editorLimits = content != nullptr ? content->getEditorConstrainer() : nullptr;
    if (editorLimits == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                 stretchingBottom, stretchingRight);
        return;
    }

    const auto border = content->computeBorder();
    auto inner = border.subtractedFrom (bounds);
    editorLimits->checkBounds (inner, border.subtractedFrom (previous), limits, stretchingTop, stretchingLeft,
                               stretchingBottom, stretchingRight);
    auto result = border.addedTo (inner);

    // The edge the player drags moves; the opposite one stays where it was.
    result.setPosition (bounds.getPosition());
    if (stretchingTop && ! stretchingBottom)
        result.setY (previous.getBottom() - result.getHeight());
    if (stretchingBottom && ! stretchingTop)
        result.setY (previous.getY());
    if (stretchingLeft && ! stretchingRight)
        result.setX (previous.getRight() - result.getWidth());
    if (stretchingRight && ! stretchingLeft)
        result.setX (previous.getX());
    bounds = result;
}
