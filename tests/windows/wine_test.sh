# shellcheck shell=bash
# Sourced by the tests that run the Windows build's programs under Wine: the pass/fail helpers of
# the window tests, and a check that the environment names a Wine prefix that is ready. The caller
# sets passed=0 and failed=0.
# shellcheck source=../app_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../app_window.sh"

if [ -z "${WINEPREFIX:-}" ]; then
    echo "FAILED: WINEPREFIX must name the Wine prefix to run the Windows programs in" >&2
    exit 1
fi
if [ ! -d "$WINEPREFIX/drive_c" ]; then
    echo "FAILED: no Wine prefix at $WINEPREFIX (scripts/test makes it with kelvo_wine_prefix)" >&2
    exit 1
fi
command -v wine >/dev/null || { echo "FAILED: wine is not installed" >&2; exit 1; }
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine turns Unix file names and arguments into Windows' UTF-16 through the locale's encoding:
# UTF-8, as on any Debian desktop, whatever locale the test runner happens to have.
export LC_ALL=C.UTF-8

# A log worth reading after a failure; unlike show, never a failing status under set -e.
show_log() { # file, optionally how many of its last lines
    [ -s "$1" ] && sed 's/^/    | /' "$1" | tail -n "${2:-20}"
    return 0
}

# The one-line summary of passes and failures, and the status that goes with it.
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
