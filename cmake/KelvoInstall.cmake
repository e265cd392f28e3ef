# Where `cmake --install` puts Kelvo. Under a system prefix (/usr, /usr/local, /opt/...) the
# bundles go where Linux hosts look for them, lib/lv2 and lib/vst3: not the multiarch library
# folder, which hosts do not search. Under the home folder (`--prefix ~`) they go to ~/.lv2 and
# ~/.vst3, the programs to ~/bin and what the desktop reads to ~/.local/share. The prefix is only
# known when installing, so the destinations are chosen then.
include(GNUInstallDirs)

set(KELVO_ARTEFACTS "${CMAKE_BINARY_DIR}/Kelvo_artefacts/$<CONFIG>")
set(KELVO_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")

install(CODE [[
    get_filename_component(kelvo_prefix "${CMAKE_INSTALL_PREFIX}" REALPATH)
    set(kelvo_home "$ENV{HOME}")
    if(kelvo_home)
        get_filename_component(kelvo_home "${kelvo_home}" REALPATH)
    endif()
    if(kelvo_home AND kelvo_prefix STREQUAL kelvo_home)
        set(KELVO_LV2_DIR ".lv2")
        set(KELVO_VST3_DIR ".vst3")
        set(KELVO_VST3_PRESETS_DIR ".vst3/presets")
        set(KELVO_DATA_DIR ".local/share")
    else()
        set(KELVO_LV2_DIR "lib/lv2")
        set(KELVO_VST3_DIR "lib/vst3")
        set(KELVO_VST3_PRESETS_DIR "share/vst3/presets")
        set(KELVO_DATA_DIR "share")
    endif()
]])

# The escaped variables are read when installing, from the code above.
install(DIRECTORY "${KELVO_ARTEFACTS}/LV2/Kelvo.lv2" DESTINATION "\${KELVO_LV2_DIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${KELVO_ARTEFACTS}/VST3/Kelvo.vst3" DESTINATION "\${KELVO_VST3_DIR}" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:Kelvo_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kelvo)
if(TARGET kelvo-render)
    install(TARGETS kelvo-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The factory presets the build wrote beside the bundles: VST3 hosts look for a plug-in's
# presets in a folder of its maker and its name; the app's "Load a saved state..." opens the others.
install(DIRECTORY "${KELVO_PRESETS_DIR}/vst3/" DESTINATION "\${KELVO_VST3_PRESETS_DIR}/murel/Kelvo" FILES_MATCHING PATTERN "*.vstpreset")
install(DIRECTORY "${KELVO_PRESETS_DIR}/state/" DESTINATION "\${KELVO_DATA_DIR}/kelvo/presets" FILES_MATCHING PATTERN "*.state")

# The menu entry, its icon, the software centre's description and the manual pages.
install(FILES "${KELVO_PACKAGING_DIR}/audio.murel.kelvo.desktop" DESTINATION "\${KELVO_DATA_DIR}/applications")
install(FILES "${KELVO_PACKAGING_DIR}/audio.murel.kelvo.metainfo.xml" DESTINATION "\${KELVO_DATA_DIR}/metainfo")
install(FILES "${KELVO_PACKAGING_DIR}/icons/kelvo.svg" DESTINATION "\${KELVO_DATA_DIR}/icons/hicolor/scalable/apps")
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES "${KELVO_PACKAGING_DIR}/icons/kelvo-${size}.png"
            DESTINATION "\${KELVO_DATA_DIR}/icons/hicolor/${size}x${size}/apps" RENAME kelvo.png)
endforeach()
install(FILES "${KELVO_PACKAGING_DIR}/man/kelvo.1" "${KELVO_PACKAGING_DIR}/man/kelvo-render.1"
        DESTINATION "\${KELVO_DATA_DIR}/man/man1")
