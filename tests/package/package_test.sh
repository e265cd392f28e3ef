#!/usr/bin/env bash
# The Debian package as a user gets it: built with scripts/package (lintian must report no
# errors), installed with dpkg -i, then used: lv2ls and lv2info see Kelvo and its presets,
# kelvo-render runs from PATH, the desktop entry starts the app, the installed plug-ins render
# (with and without their presets) exactly as the installed kelvo-render does; finally purged,
# leaving nothing of it behind. Installing needs root: skipped (77) otherwise, and when a kelvo
# package is installed already (the test would replace it).
# Usage: package_test.sh BUILD_DIR LV2_URI [HOST_TESTS_BINARY]
set -uo pipefail
tests_dir="$(cd "$(dirname "$0")/.." && pwd)"
root_dir="$(cd "$tests_dir/.." && pwd)"

build="$1"
uri="$2"
host_tests="${3:-}"

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package needs root"; exit 77
fi
if dpkg-query -W -f='${db:Status-Status}' kelvo 2>/dev/null | grep -qx installed; then
    echo "skipped: a kelvo package is installed on this machine already"; exit 77
fi

passed=0 failed=0
work="$(mktemp -d)"
source "$tests_dir/app_window.sh"
app_pid=""
installed=0
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ $installed -eq 1 ] && dpkg --purge kelvo >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
check() { # description, then a command that must succeed
    local what="$1"; shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

if ! KELVO_BUILD_DIR="$build" "$root_dir/scripts/package" >"$work/package.log" 2>&1; then
    fail "scripts/package builds the package and lintian reports no errors"; show "$work/package.log" 60
    echo "$failed failed"; exit 1
fi
deb="$(tail -n 1 "$work/package.log")"
pass "scripts/package builds $(basename "$deb") and lintian reports no errors"
grep -E '^[WI]: ' "$work/package.log" | sed 's/^/    lintian | /'

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
check "the package is named kelvo_$version-1_amd64.deb" test "$(basename "$deb")" = "kelvo_$version-1_amd64.deb"
fields="$(dpkg-deb -f "$deb" Depends Built-Using)"
check "Depends comes from dpkg-shlibdeps (libc6, libasound2, ...)" bash -c 'grep -q "libc6 (>=" <<<"$1" && grep -q "libasound2 (>=" <<<"$1"' _ "$fields"
juce_source="$(dpkg-query -W -f='${source:Package} (= ${source:Version})' juce-modules-source)"
check "Built-Using names the JUCE sources: $juce_source" grep -qF "Built-Using: $juce_source" <<<"$fields"
# Names may hold spaces: everything after the five columns before it.
dpkg-deb --contents "$deb" | sed -E -e 's/^(\S+\s+){5}//' -e 's|^\./|/|' >"$work/contents"

# A home of its own, so nothing in the caller's ~/.lv2 or ~/.vst3 stands in for the package.
export HOME="$work/home"
mkdir -p "$HOME"
unset LV2_PATH

if ! dpkg -i "$deb" >"$work/install.log" 2>&1; then
    fail "dpkg -i installs the package"; show "$work/install.log"
    echo "$failed failed"; exit 1
fi
installed=1
pass "dpkg -i installs the package"

for path in /usr/lib/lv2/Kelvo.lv2/manifest.ttl /usr/lib/lv2/Kelvo.lv2/presets.ttl \
    /usr/lib/vst3/Kelvo.vst3/Contents/x86_64-linux/Kelvo.so /usr/bin/kelvo /usr/bin/kelvo-render \
    /usr/share/applications/audio.murel.kelvo.desktop /usr/share/metainfo/audio.murel.kelvo.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/kelvo.svg /usr/share/icons/hicolor/48x48/apps/kelvo.png \
    /usr/share/icons/hicolor/256x256/apps/kelvo.png /usr/share/man/man1/kelvo.1.gz \
    /usr/share/man/man1/kelvo-render.1.gz /usr/share/doc/kelvo/copyright; do
    check "installs $path" test -e "$path"
done

check "lv2ls lists $uri" bash -c "lv2ls | grep -qx '$uri'"
lv2info "$uri" >"$work/lv2info.txt" 2>&1
kelvo-render --list-presets >"$work/presets.txt" 2>&1
check "kelvo-render --list-presets lists the factory presets" test -s "$work/presets.txt"
while IFS= read -r line; do
    name="$(sed -E 's/ +--mode .*//' <<<"$line")"
    check "lv2info lists the LV2 preset '$name'" grep -qF "$name" "$work/lv2info.txt"
    check "the VST3 preset '$name' is where VST3 hosts look" test -s "/usr/share/vst3/presets/murel/Kelvo/$name.vstpreset"
    check "the state file '$name' is in /usr/share/kelvo/presets" test -s "/usr/share/kelvo/presets/$name.state"
done <"$work/presets.txt"

check "kelvo-render runs from PATH" bash -c 'cd / && [ "$(command -v kelvo-render)" = /usr/bin/kelvo-render ] && kelvo-render --version | grep -qx "kelvo-render $1"' _ "$version"
check "man finds kelvo(1) and kelvo-render(1)" bash -c 'man -w kelvo | grep -q kelvo.1 && man -w kelvo-render | grep -q kelvo-render.1'
check "desktop-file-validate passes the installed entry" desktop-file-validate /usr/share/applications/audio.murel.kelvo.desktop
check "appstreamcli validates the installed metadata" appstreamcli validate --no-net /usr/share/metainfo/audio.murel.kelvo.metainfo.xml

# The render through the installed LV2 bundle, by the LV2 host on the command line, where it can.
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/tone.wav" synth 2 sine 220 sine 331 tremolo 3 90 2>/dev/null
if lv2apply -i "$work/tone.wav" -o "$work/lv2apply.wav" "$uri" >"$work/lv2apply.log" 2>&1; then
    kelvo-render --quiet --bits 32 "$work/tone.wav" "$work/render.wav" >/dev/null 2>&1
    check "lv2apply through the installed LV2 equals kelvo-render" cmp -s <(sox "$work/lv2apply.wav" -t f32 -) <(sox "$work/render.wav" -t f32 -)
else
    echo "note: lv2apply cannot run Kelvo: $(tail -n 1 "$work/lv2apply.log") (it offers a plug-in no URID map, options or atom ports); the hosted-plug-in harness below renders through the installed bundles instead"
fi

# The installed bundles and their presets in a host, sample for sample against the installed kelvo-render.
if [ -n "$host_tests" ] && [ -x "$host_tests" ]; then
    if KELVO_HOST_LV2=/usr/lib/lv2/Kelvo.lv2 KELVO_HOST_VST3=/usr/lib/vst3/Kelvo.vst3 KELVO_HOST_RENDER=/usr/bin/kelvo-render \
        KELVO_HOST_VST3_PRESETS=/usr/share/vst3/presets/murel/Kelvo \
        "$host_tests" --gtest_filter='Formats/HostedPresets.*:Formats/HostedKelvoRender.*' >"$work/host.log" 2>&1; then
        pass "the installed VST3 and LV2, with each preset, render exactly as the installed kelvo-render ($(grep -c '^\[       OK' "$work/host.log") cases)"
    else
        fail "the installed VST3 and LV2, with each preset, render exactly as the installed kelvo-render"; show "$work/host.log" 40
    fi
else
    fail "no hosted-plug-in harness given to render through the installed bundles"
fi

# The menu entry as a desktop starts it: its Exec line, field codes removed, found on PATH.
exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/audio.murel.kelvo.desktop | head -n 1 | sed 's/ *%[fFuUick]//g')"
check "the desktop entry's command is the installed app" test "$(command -v "${exec_line%% *}")" = /usr/bin/kelvo
if [ -n "${DISPLAY:-}" ]; then
    (cd "$HOME" && exec $exec_line) >"$work/app.log" 2>&1 &
    app_pid=$!
    if wait_for 30 find_window; then
        pass "the desktop entry starts Kelvo's window"
        kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null
    else
        fail "the desktop entry starts Kelvo's window"; show "$work/app.log"
        kill "$app_pid" 2>/dev/null
    fi
    app_pid=""
else
    fail "no display to start the app on (run under xvfb-run)"
fi

if dpkg --purge kelvo >"$work/purge.log" 2>&1; then
    installed=0
    pass "dpkg --purge removes the package"
else
    fail "dpkg --purge removes the package"; show "$work/purge.log"
fi
left=()
while IFS= read -r path; do
    [ "$path" = / ] && continue
    # Folders that other packages share (/usr/share/man/man1, ...) stay; everything of Kelvo's goes.
    if [ -d "$path" ]; then
        case "$path" in *Kelvo*|*kelvo*|*/murel/) [ -e "$path" ] && left+=("$path") ;; esac
    elif [ -e "$path" ] || [ -L "$path" ]; then
        left+=("$path")
    fi
done <"$work/contents"
check "nothing of the package is left after the purge${left:+: ${left[*]}}" test ${#left[@]} -eq 0
check "dpkg no longer knows the package" bash -c "! dpkg-query -W -f='\${db:Status-Status}' kelvo 2>/dev/null | grep -qx installed"
check "lv2ls no longer lists $uri" bash -c "! lv2ls | grep -qx '$uri'"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
