# The framework as the build uses it: Debian's JUCE 7.0.5 modules, copied into the build tree with
# the patches in cmake/juce-patches applied in the order of their names. The system's files are
# never changed; every target (module sources, precompiled headers, the plug-in SDK headers) reads
# the copy, because the framework's targets are made from a config file that names the copy.
#
# The copy is made again only when a patch, the set of patches or the system's modules change (a
# stamp holds their hashes), and then only files whose content differs are replaced, so that a
# re-configure rebuilds only what a changed patch touches.

set(TOLVEN_JUCE_VERSION 7.0.5)
find_path(TOLVEN_JUCE_SYSTEM_CONFIG_DIR JUCEConfig.cmake
    PATH_SUFFIXES
        lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${TOLVEN_JUCE_VERSION}
        lib/cmake/JUCE-${TOLVEN_JUCE_VERSION}
    DOC "Folder of the system's JUCE ${TOLVEN_JUCE_VERSION} CMake config (package juce-modules-source)")
if(NOT TOLVEN_JUCE_SYSTEM_CONFIG_DIR)
    message(FATAL_ERROR "JUCE ${TOLVEN_JUCE_VERSION} not found: install juce-modules-source (scripts/install-deps.sh)")
endif()

set(_tolven_juce_system_config "${TOLVEN_JUCE_SYSTEM_CONFIG_DIR}/JUCEConfig.cmake")
file(READ "${_tolven_juce_system_config}" _tolven_juce_config_text)
if(NOT _tolven_juce_config_text MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "${_tolven_juce_system_config} does not name its modules folder")
endif()
set(_tolven_juce_system_modules "${CMAKE_MATCH_1}")

find_program(TOLVEN_PATCH_PROGRAM patch)
if(NOT TOLVEN_PATCH_PROGRAM)
    message(FATAL_ERROR "The framework patches need the program 'patch' (scripts/install-deps.sh)")
endif()

set(_tolven_juce_patch_dir "${CMAKE_SOURCE_DIR}/cmake/juce-patches")
file(GLOB _tolven_juce_patches CONFIGURE_DEPENDS "${_tolven_juce_patch_dir}/*.patch")
list(SORT _tolven_juce_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_tolven_juce_patches})

set(_tolven_juce_root "${CMAKE_BINARY_DIR}/juce")
set(_tolven_juce_modules "${_tolven_juce_root}/modules")
set(_tolven_juce_stamp_file "${_tolven_juce_root}/patches.stamp")

# What the copy depends on: the system's modules (their config and a header of each module, whose
# times change when the package is upgraded) and every patch by name and content.
set(_tolven_juce_stamp "modules ${_tolven_juce_system_modules}\n")
file(GLOB _tolven_juce_module_headers "${_tolven_juce_system_modules}/*/juce_*.h")
foreach(_file IN LISTS _tolven_juce_system_config _tolven_juce_module_headers)
    file(TIMESTAMP "${_file}" _time "%Y-%m-%dT%H:%M:%S" UTC)
    string(APPEND _tolven_juce_stamp "${_file} ${_time}\n")
endforeach()
foreach(_patch IN LISTS _tolven_juce_patches)
    file(SHA256 "${_patch}" _hash)
    get_filename_component(_name "${_patch}" NAME)
    string(APPEND _tolven_juce_stamp "${_name} ${_hash}\n")
endforeach()

set(_tolven_juce_old_stamp "")
if(EXISTS "${_tolven_juce_stamp_file}" AND EXISTS "${_tolven_juce_modules}")
    file(READ "${_tolven_juce_stamp_file}" _tolven_juce_old_stamp)
endif()

if(NOT _tolven_juce_old_stamp STREQUAL _tolven_juce_stamp)
    # Patched in a staging copy first: a patch that does not apply leaves the last good copy alone.
    set(_staging "${_tolven_juce_root}/staging")
    file(REMOVE_RECURSE "${_staging}")
    file(MAKE_DIRECTORY "${_staging}")
    file(COPY "${_tolven_juce_system_modules}/" DESTINATION "${_staging}")
    foreach(_patch IN LISTS _tolven_juce_patches)
        get_filename_component(_name "${_patch}" NAME)
        message(STATUS "Framework patch ${_name}")
        # No fuzz: a patch whose context moved must be looked at again, not applied somewhere near.
        execute_process(
            COMMAND "${TOLVEN_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                    -r - -d "${_staging}" -i "${_patch}"
            RESULT_VARIABLE _result
            OUTPUT_VARIABLE _output
            ERROR_VARIABLE _output)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "Framework patch cmake/juce-patches/${_name} no longer applies to "
                                "${_tolven_juce_system_modules}:\n${_output}")
        endif()
    endforeach()

    # Into place, touching only files whose content differs from the last copy.
    file(GLOB_RECURSE _staged RELATIVE "${_staging}" "${_staging}/*")
    file(GLOB_RECURSE _staged_folders LIST_DIRECTORIES true RELATIVE "${_staging}" "${_staging}/*")
    list(REMOVE_ITEM _staged_folders ${_staged})
    foreach(_folder IN LISTS _staged_folders)
        file(MAKE_DIRECTORY "${_tolven_juce_modules}/${_folder}")
    endforeach()
    foreach(_file IN LISTS _staged)
        file(COPY_FILE "${_staging}/${_file}" "${_tolven_juce_modules}/${_file}" ONLY_IF_DIFFERENT)
    endforeach()
    file(GLOB_RECURSE _present RELATIVE "${_tolven_juce_modules}" "${_tolven_juce_modules}/*")
    list(REMOVE_ITEM _present ${_staged})
    foreach(_file IN LISTS _present)
        file(REMOVE "${_tolven_juce_modules}/${_file}")
    endforeach()
    file(REMOVE_RECURSE "${_staging}")
    file(WRITE "${_tolven_juce_stamp_file}" "${_tolven_juce_stamp}")
endif()

# The system's config, naming the copy as its modules folder; its helper files stay where they are.
set(_tolven_juce_config_dir "${_tolven_juce_root}/cmake")
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${TOLVEN_JUCE_SYSTEM_CONFIG_DIR}"
       _tolven_juce_config_text "${_tolven_juce_config_text}")
string(REPLACE "${_tolven_juce_system_modules}" "${_tolven_juce_modules}"
       _tolven_juce_config_text "${_tolven_juce_config_text}")
set(_old_config "")
if(EXISTS "${_tolven_juce_config_dir}/JUCEConfig.cmake")
    file(READ "${_tolven_juce_config_dir}/JUCEConfig.cmake" _old_config)
endif()
if(NOT _old_config STREQUAL _tolven_juce_config_text)
    file(WRITE "${_tolven_juce_config_dir}/JUCEConfig.cmake" "${_tolven_juce_config_text}")
endif()
configure_file("${TOLVEN_JUCE_SYSTEM_CONFIG_DIR}/JUCEConfigVersion.cmake"
               "${_tolven_juce_config_dir}/JUCEConfigVersion.cmake" COPYONLY)

set(JUCE_DIR "${_tolven_juce_config_dir}" CACHE PATH "The framework's config: the patched copy" FORCE)
find_package(JUCE ${TOLVEN_JUCE_VERSION} EXACT CONFIG REQUIRED
             PATHS "${_tolven_juce_config_dir}" NO_DEFAULT_PATH)
if(NOT JUCE_MODULES_DIR STREQUAL _tolven_juce_modules)
    message(FATAL_ERROR "The framework's modules resolve to ${JUCE_MODULES_DIR}, not to the patched copy")
endif()
