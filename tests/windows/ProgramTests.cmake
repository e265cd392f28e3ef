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
                 ${KELVO_WINDOWS_APP} ${KELVO_WINDOWS_VST3_BUNDLE} ${KELVO_WINDOWS_RENDER} ${PROJECT_VERSION})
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

    # kelvo-render's own suite from the Linux build, each run of the tool made with kelvo-render.exe
    # instead: the options, formats, batches, reports, companions, damaged and hostile files, with
    # the same exit codes, messages and files. Left out, for what they stand on rather than for
    # what they test: a Unix pseudo-terminal, which Wine does not make a Windows console; runs as
    # the user nobody, who cannot use the build's Wine prefix; a file-size limit standing in for
    # a full disk, whose SIGXFSZ ends Wine itself; and a reference decoded by the Linux build's
    # own libvorbis, which a separately built decoder matches only to float rounding. The signal
    # tests start the Linux program themselves (Ctrl-C under Wine is tested on its own below), and
    # the tests of the harness's own runs (as nobody, of a missing program) are about Linux's.
    set(KELVO_RENDER_TESTS_NOT_UNDER_WINE
        Table/StopSignal.*
        StopSignalIgnoredAtStart.*
        ClosedOutputStreams.*
        BatchProgress.OneDisplayForTheBatchOnATerminal
        RenderCommandLine.ProgressBarOnlyOnATerminalAndNotWhenQuiet
        Table/RenderCommandLineErrors.FailCleanly/UnreadableInput
        Table/RenderCommandLineErrors.FailCleanly/UnwritableOutputFolder
        Table/RenderCommandLineErrors.FailCleanly/DiskFull
        RenderFormats.OggInputRendersExactlyAsItsDecodedAudio
        RunTool.*)
    list(JOIN KELVO_RENDER_TESTS_NOT_UNDER_WINE ":" KELVO_RENDER_TESTS_FILTER)
    foreach(suite render/kelvo_render_tests tools/kelvo_render_cli_tests)
        get_filename_component(program ${suite} NAME)
        add_test(NAME windows.${program}
                 COMMAND ${KELVO_LINUX_BUILD_DIR}/tests/${suite}
                         --gtest_filter=-${KELVO_RENDER_TESTS_FILTER} --gtest_brief=1)
        set_tests_properties(windows.${program} PROPERTIES
            TIMEOUT 900 LABELS windows
            ENVIRONMENT "${KELVO_WINE_ENVIRONMENT};KELVO_RENDER_WINDOWS_BINARY=$<TARGET_FILE:kelvo-render>")
    endforeach()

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
