# GoogleTest for the test programs. A cross build has none for its target: it builds one from the
# sources given in KELVO_GTEST_SOURCE_DIR. Included by every folder that may be the first to
# need it (the whole project's tests, or the engine's alone).
if(NOT TARGET GTest::gtest)
    if(KELVO_GTEST_SOURCE_DIR)
        add_subdirectory(${KELVO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
        if(NOT TARGET GTest::gtest)
            add_library(GTest::gtest ALIAS gtest)
            add_library(GTest::gtest_main ALIAS gtest_main)
        endif()
    else()
        find_package(GTest REQUIRED)
    endif()
endif()
include(GoogleTest)
