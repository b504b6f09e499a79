#pragma once

// The framework's standalone plug-in holder (processor, device manager, player, mute-input value),
// used as it is; the application builds its own window around it.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
