# What the plug-in links beside the engine: JUCE, the system's codecs and each platform's own
# libraries (KELVO_PLATFORM_LIBRARIES).
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
# Debian's JUCE ships without the bundled codec sources: use the system codecs.
pkg_check_modules(KELVO_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
if(WIN32)
    # On Linux JUCE's own config links the system's PNG and JPEG libraries; for Windows they are
    # cross-built (scripts/windows-libs) and linked here.
    pkg_check_modules(KELVO_IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg)
    set(KELVO_PLATFORM_LIBRARIES PkgConfig::KELVO_IMAGE_CODECS)
else()
    # Screen readers reach the editor over AT-SPI2 through this module (libdbus). On Windows
    # JUCE's own UI Automation backend serves them.
    juce_add_module(${PROJECT_SOURCE_DIR}/modules/kelvo_atspi)
endif()
