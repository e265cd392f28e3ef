#!/usr/bin/env bash
# ./scripts/run on a machine without a display: it builds the app, exits 3 and says how to run
# it, naming xvfb-run only as something to install when it is not there. The build and the
# package check are stubbed out (cmake and dpkg-query on a PATH of their own), so this runs the
# script itself in a second.
# Usage: run_without_display_test.sh SOURCE_DIR
set -uo pipefail

source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

check() { # description, then a command that must succeed
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# A configured, built tree as far as the script can tell.
build="$work/build"
app="$build/Kelvo_artefacts/Release/Standalone/Kelvo"
mkdir -p "$(dirname "$app")"
touch "$build/build.ninja"
printf '#!/bin/sh\nexit 0\n' >"$app"
chmod +x "$app"

# The tools the script calls, and nothing else: no xvfb-run unless a case puts one there.
bin="$work/bin"
mkdir -p "$bin"
for tool in dirname grep nproc; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
printf '#!/bin/sh\nexit 0\n' >"$bin/cmake"
printf '#!/bin/sh\nprintf installed\n' >"$bin/dpkg-query"
chmod +x "$bin/cmake" "$bin/dpkg-query"
bash="$(command -v bash)"

run_script() { # output file
    env -u DISPLAY -u WAYLAND_DISPLAY PATH="$bin" KELVO_BUILD_DIR="$build" \
        "$bash" "$source_dir/scripts/run" >"$1" 2>&1
}

run_script "$work/without.txt"
status=$?
check "without a display the script exits 3" test "$status" -eq 3
check "it says the app was built and where" grep -qF "built $app" "$work/without.txt"
check "without xvfb-run it names the packages to install for it" grep -qF "apt-get install xvfb xauth" "$work/without.txt"
[ $failures -eq 0 ] || cat "$work/without.txt"

printf '#!/bin/sh\nexit 0\n' >"$bin/xvfb-run"
chmod +x "$bin/xvfb-run"
run_script "$work/with.txt"
status=$?
check "with xvfb-run installed the script still exits 3" test "$status" -eq 3
check "with xvfb-run installed it suggests running the app under it" grep -qF "xvfb-run -a $app" "$work/with.txt"
check "with xvfb-run installed it asks to install nothing" bash -c "! grep -q 'apt-get install' '$work/with.txt'"
[ $failures -eq 0 ] || cat "$work/with.txt"

echo "$failures failed"
[ $failures -eq 0 ]
