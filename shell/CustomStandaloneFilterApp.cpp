#include "CustomStandaloneFilterApp.h"

#include "VxConstants.h"

namespace juce
{
CustomStandaloneFilterApp::CustomStandaloneFilterApp() : appName ("TOLVEN") {}

CustomStandaloneFilterApp::~CustomStandaloneFilterApp()
{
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
    quitSignals = std::make_unique<VxQuitSignals> ([] {
        if (auto* app = JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    mainWindow.reset (createWindow());
    mainWindow->setVisible (true);
}

void CustomStandaloneFilterApp::shutdown()
{
    if (mainWindow != nullptr)
        mainWindow->storeProcessorState();
    mainWindow = nullptr;
    if (appProperties != nullptr)
        appProperties->saveIfNeeded();
    quitSignals = nullptr;
}

void CustomStandaloneFilterApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->storeProcessorState();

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
