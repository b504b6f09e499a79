/*
 * Runs the standalone application. initialise installs the quit-signal handler, shows the main
 * window, then hooks the lost-display handler. Shutdown and quit requests store the processor
 * state while the window still exists. The settings file is opened on first request and saved
 * after the window is released.
 */
#include "CustomStandaloneFilterApp.h"

#include "VxConstants.h"
#include "VxLostDisplay.h"

namespace juce
{
CustomStandaloneFilterApp::CustomStandaloneFilterApp() : appName ("TOLVEN") {}

// Removes the lost-display handler first, because its callback captures this object.
CustomStandaloneFilterApp::~CustomStandaloneFilterApp()
{
    VxLostDisplay::remove();
    quitSignals = nullptr;
    appName = {};
    mainWindow = nullptr;
    appProperties = nullptr;
}

const String CustomStandaloneFilterApp::getApplicationName()
{
    return appName;
}

const String CustomStandaloneFilterApp::getApplicationVersion()
{
    return versionText;
}

bool CustomStandaloneFilterApp::moreThanOneInstanceAllowed()
{
    return true;
}

void CustomStandaloneFilterApp::anotherInstanceStarted (const String&) {}

VxSettingsFile& CustomStandaloneFilterApp::userSettings()
{
    if (appProperties == nullptr)
        appProperties = std::make_unique<VxSettingsFile> (VxSettingsFile::defaultFile());
    return *appProperties;
}

VxStandaloneFilterWindow* CustomStandaloneFilterApp::createWindow()
{
    return new VxStandaloneFilterWindow (appName,
                                         LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
                                         &userSettings());
}

void CustomStandaloneFilterApp::initialise (const String&)
{
    // The signal callback re-enters systemRequestedQuit on the current application instance, if
    // one still exists, so a signal stores state as a normal quit does.
    quitSignals = std::make_unique<VxQuitSignals> ([] {
        if (auto* app = JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    mainWindow.reset (createWindow());
    mainWindow->setVisible (true);

    // Installed once the window is up: by then the framework has opened the display and put its own
    // handler in place, which would end the process without storing anything.
    VxLostDisplay::install ([this] { return storeSettingsWithoutDisplay(); });
}

bool CustomStandaloneFilterApp::storeSettingsWithoutDisplay()
{
    if (mainWindow != nullptr)
        mainWindow->storeSettingsWithoutDisplay();
    // False when the settings file was never opened.
    return appProperties != nullptr && appProperties->saveIfNeeded();
}

void CustomStandaloneFilterApp::shutdown()
{
    if (mainWindow != nullptr)
        mainWindow->storeProcessorState();
    mainWindow = nullptr;
    // Saved only after the window is released, the last point at which the window could have
    // written to the file.
    if (appProperties != nullptr)
        appProperties->saveIfNeeded();
    quitSignals = nullptr;
}

void CustomStandaloneFilterApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->storeProcessorState();

    // An open modal component is cancelled and the quit is retried 100 ms later, giving it time to
    // go. Each retry stores the state again.
    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay (100, [] {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}
} // namespace juce

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::CustomStandaloneFilterApp();
}
