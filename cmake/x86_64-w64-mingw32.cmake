# Cross build for 64-bit Windows with Debian's MinGW-w64, in its POSIX-threads flavour (the one
# whose libstdc++ has std::thread and std::mutex). The libraries Kelvo links come, static, from
# the prefix that scripts/windows-libs builds:
#   cmake -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
#         -DKELVO_WINDOWS_LIBS="$(scripts/windows-libs)"
# The tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# try_compile projects read this file again with a cache of their own: the prefix reaches them
# as a plain variable, which a cache entry set here must not hide.
if(NOT DEFINED KELVO_WINDOWS_LIBS)
    set(KELVO_WINDOWS_LIBS "" CACHE PATH "Prefix of the static Windows libraries (scripts/windows-libs prints it)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVO_WINDOWS_LIBS)

set(CMAKE_FIND_ROOT_PATH ${KELVO_WINDOWS_LIBS} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Only the prefix's pkg-config files, never the build machine's Linux ones (without a prefix,
# only MinGW's own). They name the prefix relative to themselves, so no sysroot is put in front
# of their paths.
if(KELVO_WINDOWS_LIBS)
    set(ENV{PKG_CONFIG_LIBDIR} "${KELVO_WINDOWS_LIBS}/lib/pkgconfig")
else()
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/x86_64-w64-mingw32/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Debian's MinGW zlib ships an import library for zlib1.dll beside the static one.
set(ZLIB_USE_STATIC_LIBS ON)

# Everything static, the compiler's runtime (libgcc, libstdc++, winpthread) included: the
# programs and the plug-in then need no DLL besides Windows' own, and -Bstatic also keeps the
# linker off any import library (libz.dll.a) that sits beside a static one.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
