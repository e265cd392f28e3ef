# The plug-in: its identity, its formats, its sources and JUCE's settings for it. The target
# Kelvo is the code the app, the VST3 and the LV2 plug-in share.

# Plug-in identity. Hosts store the URI and the codes in their sessions: never change them.
set(KELVO_LV2_URI "https://murel.audio/plugins/kelvo")
# The LV2 plug-in is Kelvo's own (KelvoLv2.cmake), not one of JUCE's formats.
set(KELVO_FORMATS Standalone VST3)

juce_add_plugin(Kelvo
    PRODUCT_NAME "Kelvo"
    VERSION ${PROJECT_VERSION}
    COMPANY_NAME "murel"
    COMPANY_WEBSITE "https://murel.audio"
    BUNDLE_ID "audio.murel.kelvo"
    DESCRIPTION "Kelvo"
    PLUGIN_MANUFACTURER_CODE Murl
    PLUGIN_CODE Kelv
    FORMATS ${KELVO_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Dynamics)

file(GLOB KELVO_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/source/processor/*.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/*.cpp
    ${PROJECT_SOURCE_DIR}/source/shared/*.cpp)
target_sources(Kelvo PRIVATE ${KELVO_PLUGIN_SOURCES})
if(WIN32)
    # JUCE gives the app the version record it writes from the plug-in's details; the VST3's DLL
    # carries the same one, so that Windows shows what it is.
    get_target_property(KELVO_JUCE_GENERATED_DIR Kelvo JUCE_GENERATED_SOURCES_DIRECTORY)
    target_sources(Kelvo_VST3 PRIVATE "${KELVO_JUCE_GENERATED_DIR}/resources.rc")
endif()
target_include_directories(Kelvo PUBLIC ${PROJECT_SOURCE_DIR}/source)

target_compile_definitions(Kelvo
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        $<$<PLATFORM_ID:Linux>:JUCE_ALSA=1>
        $<$<PLATFORM_ID:Linux>:JUCE_JACK=1>
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        # kelvo-render reads MP3 through libmpg123; nothing writes MP3.
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0)

target_link_libraries(Kelvo
    PRIVATE
        juce::juce_audio_utils
        $<$<TARGET_EXISTS:kelvo_atspi>:kelvo_atspi>
    PUBLIC
        kelvo_engine
        kelvo_version
        PkgConfig::KELVO_CODECS
        ${KELVO_PLATFORM_LIBRARIES}
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
