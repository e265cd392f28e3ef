# The version is written once, in project() of the root CMakeLists.txt. The plug-in's details
# (juce_add_plugin) take it from there, the code reads it from the generated KelvoVersion.h
# (target kelvo_version), scripts/windows-package from project(); the packaging files that type
# it are checked against it by the packaging tests.
set(KELVO_GENERATED_INCLUDE_DIR "${CMAKE_BINARY_DIR}/generated")
file(CONFIGURE OUTPUT "${KELVO_GENERATED_INCLUDE_DIR}/KelvoVersion.h" @ONLY CONTENT
"// Generated from project() in CMakeLists.txt by cmake/KelvoVersion.cmake.
#pragma once

namespace kelvo
{
inline constexpr const char* version = \"@PROJECT_VERSION@\";
}
")
add_library(kelvo_version INTERFACE)
target_include_directories(kelvo_version INTERFACE "${KELVO_GENERATED_INCLUDE_DIR}")
