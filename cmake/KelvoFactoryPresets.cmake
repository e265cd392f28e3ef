# The factory presets: one table, from which the LV2 build writes the bundle's presets, the
# .vstpreset files and the state files (build/presets/), and which kelvo-render compiles in.
set(KELVO_PRESET_TABLE "${PROJECT_SOURCE_DIR}/presets/factory.txt")
set(KELVO_PRESETS_DIR "${CMAKE_BINARY_DIR}/presets")
if(TARGET Kelvo_LV2)
    add_executable(kelvo-factory-presets
        tools/build/FactoryPresetFiles.cpp
        source/render/presets/Presets.cpp)
    target_include_directories(kelvo-factory-presets PRIVATE
        ${PROJECT_SOURCE_DIR}/tools
        $<TARGET_PROPERTY:Kelvo,INCLUDE_DIRECTORIES>)
    target_compile_definitions(kelvo-factory-presets PRIVATE $<TARGET_PROPERTY:Kelvo,COMPILE_DEFINITIONS>)
    target_link_libraries(kelvo-factory-presets PRIVATE Kelvo)
    add_dependencies(Kelvo_LV2 kelvo-factory-presets)
    add_custom_command(TARGET Kelvo_LV2 POST_BUILD
        COMMAND kelvo-factory-presets "${KELVO_PRESET_TABLE}" "$<TARGET_FILE_DIR:Kelvo_LV2>" "${KELVO_PRESETS_DIR}" "${KELVO_LV2_URI}"
        VERBATIM)
    # A changed table relinks the bundle, which runs the step above again.
    set_property(TARGET Kelvo_LV2 APPEND PROPERTY LINK_DEPENDS "${KELVO_PRESET_TABLE}")
endif()
