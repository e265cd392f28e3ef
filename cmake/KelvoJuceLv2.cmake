# Fix-ups of the LV2 bundle JUCE's LV2 client makes.
if(TARGET Kelvo_LV2)
    # JUCE's LV2 client puts a choice's menu entries on the 0..1 scale although the port's range is
    # the choice index; rewrite them after the bundle's description is generated.
    add_executable(kelvo-lv2-scale-points tools/build/Lv2ChoiceScalePoints.cpp)
    add_dependencies(Kelvo_LV2 kelvo-lv2-scale-points)
    add_custom_command(TARGET Kelvo_LV2 POST_BUILD
        COMMAND kelvo-lv2-scale-points "$<TARGET_FILE_DIR:Kelvo_LV2>/dsp.ttl"
        VERBATIM)
endif()
