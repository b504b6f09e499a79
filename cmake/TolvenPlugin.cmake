juce_add_plugin(TOLVEN
    PRODUCT_NAME "TOLVEN"
    COMPANY_NAME "ORVANE"
    BUNDLE_ID "org.orvane.tolven"
    PLUGIN_MANUFACTURER_CODE Orvn
    PLUGIN_CODE Tlvn
    FORMATS Standalone VST3 LV2
    LV2URI "https://tolven.orvane.invalid/plugins/tolven"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VERSION ${PROJECT_VERSION})

# The shared-code target has nothing of its own: the processor and the editor come from the
# libraries, which also carry the compiled JUCE modules.
target_sources(TOLVEN PRIVATE ${CMAKE_SOURCE_DIR}/shell/VxPluginEntry.cpp)
target_link_libraries(TOLVEN PUBLIC "$<LINK_GROUP:RESCAN,tolven_ui,tolven_engine>")
# Debian's JUCE headers replace the LV2 URI with their own default unless it is defined here.
target_compile_definitions(TOLVEN PUBLIC JucePlugin_LV2URI="https://tolven.orvane.invalid/plugins/tolven")

# The application supplies its own application class, window and settings file (shell/): the
# framework's start-up code then calls juce_CreateApplication instead of building its own class.
# Compiled here rather than linked from tolven_shell, so that they come before the shared code that
# holds the plug-in factory on the link line.
target_sources(TOLVEN_Standalone PRIVATE ${TOLVEN_SHELL_SOURCES} ${CMAKE_SOURCE_DIR}/shell/CustomStandaloneFilterApp.cpp)
target_include_directories(TOLVEN_Standalone PRIVATE ${CMAKE_SOURCE_DIR}/shell)
target_compile_definitions(TOLVEN_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

# Hidden visibility leaves the C++ library's template instances exported (its headers ask for
# default visibility); the version script keeps those local too, so only the entry points remain.
foreach(format_target TOLVEN_VST3 TOLVEN_LV2)
    if(TARGET ${format_target})
        target_link_options(${format_target} PRIVATE
            "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/TolvenPluginExports.map")
        set_property(TARGET ${format_target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/TolvenPluginExports.map)
    endif()
endforeach()
