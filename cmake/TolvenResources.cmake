# The built-in files, in the fixed order that BinaryData's name lists follow.
set(TOLVEN_RESOURCE_FILES
    Riviera.otf
    VDS.ttf
    fontaudio.ttf
    TOLVEN_CH_1.json
    TOLVEN_CH_2.json
    KRL_AmericanModern.wav
    KRL_AmericanClassic.wav
    KRL_BritClassic.wav
    KRL_TweedClassic.wav
    KRL_VocsClassic.wav
    Default.xml
    Funky_Clean.xml
    Dynamic_Overdrive.xml
    Jazz_Clean.xml
    Hard_Rock_Rhythm.xml
    Hard_Rock_Lead.xml
    Heavy_Crunch.xml
    Modern_Metal.xml
    Rhytm_and_Lead.xml
    StageMode.json
    UserGuide.html)

set(TOLVEN_RESOURCE_SOURCES)
set(TOLVEN_RESOURCE_DEFINES)
foreach(name IN LISTS TOLVEN_RESOURCE_FILES)
    set(path "${CMAKE_SOURCE_DIR}/resources/data/${name}")
    if(EXISTS "${path}")
        list(APPEND TOLVEN_RESOURCE_SOURCES "${path}")
        string(MAKE_C_IDENTIFIER "${name}" ident)
        list(APPEND TOLVEN_RESOURCE_DEFINES "TOLVEN_HAS_${ident}=1")
    endif()
endforeach()

juce_add_binary_data(tolven_resources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${TOLVEN_RESOURCE_SOURCES})
# Lets code that embeds a resource build before every built-in file has been made.
target_compile_definitions(tolven_resources INTERFACE ${TOLVEN_RESOURCE_DEFINES})
set_target_properties(tolven_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)

# JUCE's rule for the resource unit follows only the list of file names, not the files: without
# this an edited built-in file (a retrained model, a regenerated impulse response) would stay
# embedded in its old form until a clean build.
add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_tolven_resources/JuceLibraryCode/BinaryData1.cpp"
    APPEND
    DEPENDS ${TOLVEN_RESOURCE_SOURCES})
# JUCE's generator step depends only on its list of file names, so a rewritten font, model or
# preset would keep the old bytes in the program. Make it depend on the files themselves too.
if(TOLVEN_RESOURCE_SOURCES)
    add_custom_command(
        OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_tolven_resources/JuceLibraryCode/BinaryData.h"
        APPEND
        DEPENDS ${TOLVEN_RESOURCE_SOURCES})
endif()
