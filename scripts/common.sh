# Shared by the project's scripts: package installs and the build itself.
# shellcheck shell=bash

KELVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KELVO_BUILD_DIR="${KELVO_BUILD_DIR:-$KELVO_ROOT/build}"
# Relative paths in ccache's keys let every clone of the repository share one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$KELVO_ROOT}"
# Builds with debug information (the sanitizer builds) would otherwise key on the clone's folder.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"

# What building Kelvo needs from Debian.
KELVO_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config ccache
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libcurl4-gnutls-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxtst-dev
    libflac-dev libvorbis-dev libogg-dev libmpg123-dev libsndfile1-dev libopusfile-dev libavformat-dev libavcodec-dev lv2-dev libebur128-dev liblilv-dev
    libmp3lame-dev libopusenc-dev
    libdbus-1-dev libglib2.0-dev
    libgtest-dev libbenchmark-dev
    fonts-dejavu-core
)

# What the tests use besides: a virtual display, a JACK server, LV2 tools (sordi for lv2_validate),
# audio tools; the arm64 cross compiler with qemu to run the engine's tests built for arm64; for the screen-reader
# test a private session bus, the AT-SPI2 bus and registry, a client and Orca; and for the
# package test Debian's packaging tools, lintian and the desktop entry's and metadata's checkers;
# for the LV2 plug-in in outside hosts GStreamer (its lv2 elements are in plugins-bad), PipeWire with
# its filter-chain and WirePlumber, Audacity beside the peers it is checked against, and numpy to
# compare the renders.
KELVO_TEST_PACKAGES=(
    xvfb xauth x11-utils xdotool imagemagick jackd2 jalv lilv-utils sordi procps sox lame opus-tools vorbis-tools
    ffmpeg speech-dispatcher clang libclang-rt-14-dev
    g++-aarch64-linux-gnu qemu-user
    dbus-daemon libglib2.0-bin at-spi2-core python3-gi gir1.2-atspi-2.0 python3-pyatspi orca
    dpkg-dev lintian desktop-file-utils appstream groff-base man-db file
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    pipewire pipewire-bin libpipewire-0.3-modules libspa-0.2-modules wireplumber
    audacity x42-plugins lsp-plugins-lv2 python3-numpy
)

# What scripts/check needs: the formatter the style of .clang-format is written for.
KELVO_CHECK_PACKAGES=(
    clang-format
)

# What the Windows build needs besides: Debian's MinGW-w64 (posix threads) and GoogleTest's sources
# to build with it, Wine to run what it builds, zip for the package, and for the tests numpy (to
# compare renders and screenshots) and pefile (to read the programs' version records).
# scripts/windows-libs installs what it needs to cross-build the libraries itself.
KELVO_WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev binutils-mingw-w64-x86-64 googletest wine wine64
    zip unzip python3-numpy python3-pefile
)

# What scripts/bench compares Kelvo's LV2 build with: stereo compressors Debian packages as LV2.
KELVO_BENCH_PACKAGES=(
    x42-plugins lsp-plugins-lv2 zam-plugins calf-plugins sox ffmpeg
)

kelvo_say() { printf '\033[1mkelvo:\033[0m %s\n' "$*" >&2; }
kelvo_fail() { kelvo_say "error: $*"; exit 1; }

# Installs the Debian packages that are missing, and only those.
kelvo_ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || kelvo_fail "need root or sudo to install: ${missing[*]}"
        sudo=(sudo)
    fi
    kelvo_say "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Several builds may install at once: wait for apt's lock instead of failing on it.
    local wait=(-o DPkg::Lock::Timeout=900)
    "${sudo[@]}" apt-get "${wait[@]}" update -q >/dev/null \
        || kelvo_fail "apt-get update failed; cannot install ${missing[*]}"
    "${sudo[@]}" apt-get "${wait[@]}" install -y -q --no-install-recommends "${missing[@]}" >/dev/null \
        || kelvo_fail "could not install ${missing[*]} (see apt-get's output above)"
}

# Configures a build folder once: kelvo_configure DIR [cmake options...]
kelvo_configure() {
    local dir="$1"; shift
    [ -f "$dir/build.ninja" ] && return 0
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$KELVO_ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" \
        || kelvo_fail "configuring the build in $dir failed"
}

# Builds targets (or everything) in a configured folder: kelvo_build_in DIR [targets...]
kelvo_build_in() {
    local dir="$1"; shift
    local targets=() t
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}" || kelvo_fail "the build in $dir failed"
}

# Configures (once) and builds the given targets, or everything, in the Release folder.
kelvo_build() {
    kelvo_configure "$KELVO_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
    kelvo_build_in "$KELVO_BUILD_DIR" "$@"
}

# Configures (once) a cross build for 64-bit Windows in DIR with the libraries that
# scripts/windows-libs built: kelvo_windows_configure DIR [cmake options...]
kelvo_windows_configure() {
    local dir="$1"; shift
    local libs
    libs="$("$KELVO_ROOT/scripts/windows-libs" | tail -n 1)" || kelvo_fail "building the Windows libraries failed"
    [ -d "$libs" ] || kelvo_fail "scripts/windows-libs gave no library folder"
    # New libraries (another version of the script or of a source package) are a new prefix:
    # the folder is configured again for it, and what its objects need is rebuilt.
    local cache="$dir/CMakeCache.txt"
    if [ -f "$cache" ] && [ "$(sed -n 's/^KELVO_WINDOWS_LIBS:[A-Z]*=//p' "$cache")" != "$libs" ]; then
        kelvo_say "the Windows libraries are new ($libs): configuring $dir again"
        rm -rf "$cache" "$dir/CMakeFiles" "$dir/build.ninja"
    fi
    local juce_dir
    juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")"
    kelvo_configure "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$KELVO_ROOT/cmake/x86_64-w64-mingw32.cmake" \
        -DKELVO_WINDOWS_LIBS="$libs" -DJUCE_DIR="$juce_dir" \
        -DKELVO_GTEST_SOURCE_DIR=/usr/src/googletest \
        -DKELVO_LINUX_BUILD_DIR="$KELVO_BUILD_DIR" "$@"
}

# Makes a Wine prefix in DIR once, while an X display is up (a prefix made without one left GUI
# programs crashing at start), with a null ALSA device in the prefix's own home so that Wine's
# "Windows Audio" device opens without a sound card: kelvo_wine_prefix DIR
kelvo_wine_prefix() {
    local dir
    dir="$(realpath -m "$1")"
    [ -f "$dir/.kelvo-ready" ] && return 0
    rm -rf "$dir"
    mkdir -p "$dir/home"
    printf 'pcm.!default { type null }\n' >"$dir/home/.asoundrc"
    local display=()
    [ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1280x1024x24")
    HOME="$dir/home" WINEPREFIX="$dir/prefix" WINEDEBUG=-all "${display[@]}" \
        bash -c 'wineboot -i && wineserver -w' >"$dir/wineboot.log" 2>&1 \
        || kelvo_fail "making the Wine prefix in $dir failed: $(tail -n 5 "$dir/wineboot.log")"
    touch "$dir/.kelvo-ready"
}
