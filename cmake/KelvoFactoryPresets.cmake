# The factory presets: one table, from which the LV2 build writes the bundle's presets, the
# .vstpreset files and the state files (build/presets/), and which kelvo-render compiles in.
set(KELVO_PRESET_TABLE "${PROJECT_SOURCE_DIR}/presets/factory.txt")
set(KELVO_PRESETS_DIR "${CMAKE_BINARY_DIR}/presets")
# The step that writes them runs after the LV2 plug-in is linked (KelvoLv2.cmake).
