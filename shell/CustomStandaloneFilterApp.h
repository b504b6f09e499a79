#pragma once

#include "VxQuitSignals.h"
#include "VxSettingsFile.h"
#include "VxStandaloneFilterWindow.h"

namespace juce
{
/*  The application: name and version, the settings file, start-up and shut-down in a fixed order,
    and the quit request (which also answers SIGTERM and SIGINT). A lost display stores the settings
    before the process ends (VxLostDisplay). */
class CustomStandaloneFilterApp : public JUCEApplication
{
public:
    CustomStandaloneFilterApp();
    ~CustomStandaloneFilterApp() override;

    const String getApplicationName() override;
    const String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const String& commandLine) override;
    void systemRequestedQuit() override;

    /** Builds the main window; never null. */
    virtual VxStandaloneFilterWindow* createWindow();

private:
    VxSettingsFile& userSettings();
    // Everything shut-down stores, written to the settings file at once, without the display; true
    // when the file holds it.
    bool storeSettingsWithoutDisplay();

    std::unique_ptr<VxSettingsFile> appProperties;   // opened when the window first asks for it
    std::unique_ptr<VxStandaloneFilterWindow> mainWindow;
    String appName;
    std::unique_ptr<VxQuitSignals> quitSignals;
};
} // namespace juce
