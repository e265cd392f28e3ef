#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: the emulator CTest puts before every Windows
# test program. The prefix is the build's own (made by scripts/test while a display is up).
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the build's Wine prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
