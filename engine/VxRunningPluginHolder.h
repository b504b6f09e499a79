#pragma once

namespace juce
{
class StandalonePluginHolder;
}

/*  Where the user interface finds the application's plug-in holder (its device manager, its
    mute-input value). The framework's own lookup only knows the framework's window, and the
    application builds its own; the window registers its holder here for as long as it lives.
    Inside a plug-in host nothing registers, and get() is null.

    Message thread only.
*/
class VxRunningPluginHolder
{
public:
    /** The registered holder, or null. */
    static juce::StandalonePluginHolder* get() noexcept;

    /** Registers holder until this object is destroyed. */
    explicit VxRunningPluginHolder (juce::StandalonePluginHolder& holder) noexcept;
    ~VxRunningPluginHolder();

    VxRunningPluginHolder (const VxRunningPluginHolder&) = delete;
    VxRunningPluginHolder& operator= (const VxRunningPluginHolder&) = delete;

private:
    juce::StandalonePluginHolder* previous;
};
