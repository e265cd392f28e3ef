# The language, the default build type and the switches a build folder is configured with.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
# The engine ends up inside the VST3 and LV2 shared objects.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

option(KELVO_BUILD_TESTS "Build the unit tests" ON)
option(KELVO_BUILD_TOOLS "Build kelvo-render" ON)
set(KELVO_SANITIZE "" CACHE STRING "Sanitizers of a checking build, e.g. address,undefined or thread")
option(KELVO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

# Only the engine and its tests, without JUCE: the cross build for arm64 (scripts/test).
option(KELVO_ENGINE_ONLY "Build only the engine and its tests" OFF)
set(KELVO_GTEST_SOURCE_DIR "" CACHE PATH "GoogleTest sources to build the tests with, instead of an installed GoogleTest")
