# What checking builds leave out of the plug-in, and the one check JUCE's code is exempt from.
if(KELVO_SANITIZE)
    # Checking builds test the code, not the bundles: hosts cannot load sanitized plug-ins. The
    # LV2 plug-in is built all the same, for the hostile-host test, a sanitized host itself.
    foreach(bundle Kelvo_Standalone Kelvo_VST3)
        if(TARGET ${bundle})
            set_target_properties(${bundle} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        endif()
    endforeach()
    # JUCE's FLAC reader shifts negative samples left, which C++17 leaves undefined (every
    # compiler does the arithmetic shift); that one check is off for JUCE's audio-format code only.
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
        TARGET_DIRECTORY Kelvo
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base")
endif()
