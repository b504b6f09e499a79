# Most of the compile time of a file of our own goes into reading the framework's module headers,
# and every test and editor file reads nearly all of them. Each target that holds many such files
# reads them once, into a precompiled header, instead of once a file.
#
# The framework's own module sources are never given it: they define their configuration macros
# before including their headers.
set(TOLVEN_FRAMEWORK_HEADERS
    <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>
    <juce_osc/juce_osc.h>
    <juce_gui_extra/juce_gui_extra.h>)

function(tolven_precompile_framework_headers target)
    target_precompile_headers(${target} PRIVATE ${TOLVEN_FRAMEWORK_HEADERS} ${ARGN})
endfunction()

# Targets compiled with the same options share one: building a precompiled header costs about as
# much as three of the files it serves.
function(tolven_share_precompiled_headers target from)
    target_precompile_headers(${target} REUSE_FROM ${from})
endfunction()
