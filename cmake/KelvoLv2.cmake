# Kelvo's LV2 plug-in: KelvoAudioProcessor behind LV2 control and audio ports (source/lv2/), in the
# bundle hosts have always found, Kelvo_artefacts/<config>/LV2/Kelvo.lv2. Its description and
# presets are written after linking, from the parameter table and the preset table, by two tools
# for the build machine: no LV2 bundle for Windows.
if(WIN32)
    return()
endif()

set(KELVO_LV2_BUNDLE_DIR "${CMAKE_BINARY_DIR}/Kelvo_artefacts/$<CONFIG>/LV2/Kelvo.lv2")

# What the plug-in and its tools share, free of JUCE.
add_library(kelvo_lv2_core STATIC
    source/lv2/HostFeatures.cpp
    source/lv2/StateString.cpp)
target_include_directories(kelvo_lv2_core PUBLIC ${PROJECT_SOURCE_DIR}/source)
target_compile_definitions(kelvo_lv2_core PUBLIC KELVO_LV2_URI="${KELVO_LV2_URI}")

add_library(Kelvo_LV2 MODULE
    source/lv2/Descriptors.cpp
    source/lv2/KelvoLv2Plugin.cpp)
target_include_directories(Kelvo_LV2 PRIVATE $<TARGET_PROPERTY:Kelvo,INCLUDE_DIRECTORIES>)
target_compile_definitions(Kelvo_LV2 PRIVATE $<TARGET_PROPERTY:Kelvo,COMPILE_DEFINITIONS>)
target_link_libraries(Kelvo_LV2 PRIVATE kelvo_lv2_core Kelvo)
# Only lv2_descriptor is seen from outside: a host that loads other JUCE code (Kelvo's own UI,
# another plug-in) must not have its symbols bound to this copy of JUCE, nor this one to theirs.
set_target_properties(Kelvo_LV2 PROPERTIES
    PREFIX ""
    OUTPUT_NAME Kelvo
    LIBRARY_OUTPUT_DIRECTORY "${KELVO_LV2_BUNDLE_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${PROJECT_SOURCE_DIR}/source/lv2/exports.map"
    # The bundle folder, under the name the host harness reads for every plug-in format.
    JUCE_PLUGIN_ARTEFACT_FILE "${KELVO_LV2_BUNDLE_DIR}")
target_link_options(Kelvo_LV2 PRIVATE "LINKER:--version-script=${PROJECT_SOURCE_DIR}/source/lv2/exports.map")
if(NOT KELVO_SANITIZE)
    # Everything the plug-in calls must be in it or in the libraries it names.
    target_link_options(Kelvo_LV2 PRIVATE "LINKER:--no-undefined")
endif()

add_executable(kelvo-lv2-description
    tools/build/Lv2BundleDescription.cpp
    tools/build/Lv2Turtle.cpp)
target_link_libraries(kelvo-lv2-description PRIVATE kelvo_lv2_core)

add_executable(kelvo-factory-presets
    tools/build/FactoryPresetFiles.cpp
    tools/build/Lv2Turtle.cpp
    source/render/presets/OptionWords.cpp
    source/render/presets/Presets.cpp)
target_include_directories(kelvo-factory-presets PRIVATE
    ${PROJECT_SOURCE_DIR}/tools
    $<TARGET_PROPERTY:Kelvo,INCLUDE_DIRECTORIES>)
target_compile_definitions(kelvo-factory-presets PRIVATE $<TARGET_PROPERTY:Kelvo,COMPILE_DEFINITIONS>)
target_link_libraries(kelvo-factory-presets PRIVATE kelvo_lv2_core Kelvo)

add_dependencies(Kelvo_LV2 kelvo-lv2-description kelvo-factory-presets)
add_custom_command(TARGET Kelvo_LV2 POST_BUILD
    COMMAND kelvo-lv2-description "$<TARGET_FILE_DIR:Kelvo_LV2>" "$<TARGET_FILE_NAME:Kelvo_LV2>" "$<TARGET_FILE_NAME:Kelvo_LV2UI>"
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:kelvo-factory-presets> "${KELVO_PRESET_TABLE}" "$<TARGET_FILE_DIR:Kelvo_LV2>" "${KELVO_PRESETS_DIR}"
    VERBATIM)
# A changed table or tool relinks the bundle, which runs the steps above again.
set_property(TARGET Kelvo_LV2 APPEND PROPERTY LINK_DEPENDS
    "${KELVO_PRESET_TABLE}" $<TARGET_FILE:kelvo-lv2-description> $<TARGET_FILE:kelvo-factory-presets>)
