# Warnings are errors in the project's own code, in every build. JUCE's module sources are
# compiled inside the same targets and stay as they are: only files of this source tree (not
# generated ones in the build folder) get -Werror. The warning set itself is JUCE's strict one
# (juce_recommended_warning_flags, see KelvoPlugin.cmake) and the engine's own.
option(KELVO_WARNINGS_AS_ERRORS "Treat warnings in Kelvo's own sources as errors" ON)

function(kelvo_mark_own_sources_werror directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(target_dir ${target} SOURCE_DIR)
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            if(source MATCHES "\\$<")
                continue()
            endif()
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${target_dir}")
            string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" in_tree)
            string(FIND "${path}" "${PROJECT_BINARY_DIR}/" in_build)
            if(in_tree EQUAL 0 AND NOT in_build EQUAL 0)
                set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
            endif()
        endforeach()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        kelvo_mark_own_sources_werror("${subdirectory}")
    endforeach()
endfunction()

function(kelvo_own_warnings_as_errors)
    kelvo_mark_own_sources_werror("${PROJECT_SOURCE_DIR}")
endfunction()

# Once every folder has made its targets: at the end of the root CMakeLists.txt.
if(KELVO_WARNINGS_AS_ERRORS)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL kelvo_own_warnings_as_errors)
endif()
