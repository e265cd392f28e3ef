# The Windows programs and bundle as files and as Windows runs them, under Wine: kelvo-render
# against the Linux build of the same sources, the app on the test display, the files' imports,
# exports and version records, and the zip they ship in.
set(KELVO_WINDOWS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

# Which Windows programs the tests below run: the test scripts start them through wine.
set(KELVO_WINDOWS_APP $<TARGET_FILE:Kelvo_Standalone>)
# JUCE keeps the bundle's path as an expression of its own, evaluated here.
set(KELVO_WINDOWS_VST3_BUNDLE $<GENEX_EVAL:$<TARGET_PROPERTY:Kelvo_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>)
set(KELVO_WINDOWS_RENDER $<TARGET_FILE:kelvo-render>)

add_test(NAME windows.binaries
         COMMAND ${KELVO_WINDOWS_TEST_DIR}/windows_binaries.sh
                 ${KELVO_WINDOWS_APP} ${KELVO_WINDOWS_VST3_BUNDLE} ${KELVO_WINDOWS_RENDER})
set_tests_properties(windows.binaries PROPERTIES
    TIMEOUT 120 LABELS windows ENVIRONMENT "${KELVO_WINE_ENVIRONMENT}")

add_test(NAME windows.package_zip
         COMMAND ${KELVO_WINDOWS_TEST_DIR}/package_zip_test.sh ${PROJECT_SOURCE_DIR}/scripts/windows-package
                 ${KELVO_WINDOWS_APP} ${KELVO_WINDOWS_VST3_BUNDLE} ${KELVO_WINDOWS_RENDER} ${PROJECT_VERSION})
set_tests_properties(windows.package_zip PROPERTIES
    TIMEOUT 120 LABELS windows ENVIRONMENT "${KELVO_WINE_ENVIRONMENT}")

# The references are the Linux build's programs, which the Windows build does not make.
if(KELVO_LINUX_BUILD_DIR)
    set(KELVO_LINUX_RENDER ${KELVO_LINUX_BUILD_DIR}/tools/kelvo-render)

    add_test(NAME windows.render_matches_linux
             COMMAND ${KELVO_WINDOWS_TEST_DIR}/render_matches_linux.sh ${KELVO_WINDOWS_RENDER} ${KELVO_LINUX_RENDER})
    set_tests_properties(windows.render_matches_linux PROPERTIES
        TIMEOUT 600 LABELS windows ENVIRONMENT "${KELVO_WINE_ENVIRONMENT}")

    # The Linux build's table of damaged and hostile files, each case run through kelvo-render.exe
    # instead: the same exit codes, the same one-line messages, nothing left behind, nothing
    # rendered that the file does not hold.
    add_test(NAME windows.damaged_input_table
             COMMAND ${KELVO_LINUX_BUILD_DIR}/tests/tools/kelvo_render_tests
                     --gtest_filter=Table/DamagedInput.*:DamagedMp3.* --gtest_brief=1)
    set_tests_properties(windows.damaged_input_table PROPERTIES
        TIMEOUT 600 LABELS windows
        ENVIRONMENT "${KELVO_WINE_ENVIRONMENT};KELVO_RENDER_WINDOWS_BINARY=$<TARGET_FILE:kelvo-render>")

    add_test(NAME windows.stop_under_wine
             COMMAND ${KELVO_WINDOWS_TEST_DIR}/stop_under_wine.sh ${KELVO_WINDOWS_RENDER} ${KELVO_LINUX_RENDER})
    set_tests_properties(windows.stop_under_wine PROPERTIES
        TIMEOUT 300 LABELS windows ENVIRONMENT "${KELVO_WINE_ENVIRONMENT}")

    # Opens the app's window on the test display and ends every Wine process of the prefix after.
    add_test(NAME windows.standalone_under_wine
             COMMAND ${KELVO_WINDOWS_TEST_DIR}/standalone_under_wine.sh ${KELVO_WINDOWS_APP} ${KELVO_LINUX_RENDER})
    set_tests_properties(windows.standalone_under_wine PROPERTIES
        TIMEOUT 300 LABELS windows RUN_SERIAL TRUE ENVIRONMENT "${KELVO_WINE_ENVIRONMENT}")
endif()
