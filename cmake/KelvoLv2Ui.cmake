# Kelvo's LV2 UI: the editor in the host's X11 window, talking to the plug-in through its ports
# only (source/lv2ui/). A shared object of its own in the plug-in's bundle, with its own copy of
# JUCE, so that hosts which keep UIs in another process, or load no UI at all, need nothing of it.
# An X11 UI: none for Windows, which has no LV2 bundle either.
if(WIN32)
    return()
endif()

add_library(Kelvo_LV2UI MODULE
    source/lv2ui/EmbeddedEditor.cpp
    source/lv2ui/GlibTurns.cpp
    source/lv2ui/HostDrivenMessageLoop.cpp
    source/lv2ui/HostFeatures.cpp
    source/lv2ui/KelvoLv2Ui.cpp
    source/lv2ui/PortConnection.cpp
    source/lv2ui/UiDescriptor.cpp)
target_include_directories(Kelvo_LV2UI PRIVATE $<TARGET_PROPERTY:Kelvo,INCLUDE_DIRECTORIES>)
target_compile_definitions(Kelvo_LV2UI PRIVATE
    $<TARGET_PROPERTY:Kelvo,COMPILE_DEFINITIONS>
    KELVO_LV2_URI="${KELVO_LV2_URI}")
target_link_libraries(Kelvo_LV2UI PRIVATE Kelvo ${CMAKE_DL_LIBS})
# Only lv2ui_descriptor is seen from outside: the plug-in's own copy of JUCE and the host's
# toolkit live in the same process.
set_target_properties(Kelvo_LV2UI PROPERTIES
    PREFIX ""
    OUTPUT_NAME KelvoUI
    LIBRARY_OUTPUT_DIRECTORY "${KELVO_LV2_BUNDLE_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${PROJECT_SOURCE_DIR}/source/lv2ui/exports.map")
target_link_options(Kelvo_LV2UI PRIVATE "LINKER:--version-script=${PROJECT_SOURCE_DIR}/source/lv2ui/exports.map")
if(NOT KELVO_SANITIZE)
    target_link_options(Kelvo_LV2UI PRIVATE "LINKER:--no-undefined")
endif()

# Its description beside it, and the plug-in's bundle complete only with it.
add_executable(kelvo-lv2ui-description tools/build/Lv2UiDescription.cpp)
target_link_libraries(kelvo-lv2ui-description PRIVATE kelvo_lv2_core)
add_dependencies(Kelvo_LV2UI kelvo-lv2ui-description)
add_custom_command(TARGET Kelvo_LV2UI POST_BUILD
    COMMAND kelvo-lv2ui-description "$<TARGET_FILE_DIR:Kelvo_LV2UI>"
    VERBATIM)
add_dependencies(Kelvo_LV2 Kelvo_LV2UI)
