# shellcheck shell=bash
# Sourced by the tests that drive the standalone app's window on a private X display. The caller
# sets passed=0, failed=0 and work (its scratch folder); find_window leaves the app's window in
# window, and close_app expects the app's process in app_pid.

pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAILED: $1"; failed=$((failed + 1)); }
show() { # a log worth reading after a failure, optionally how many of its last lines
    [ -s "$1" ] && sed 's/^/    | /' "$1" | tail -n "${2:-20}"
}

wait_for() { # seconds, then a command that must succeed within that time
    local tenths=$(($1 * 10)) i
    shift
    for ((i = 0; i < tenths; ++i)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

find_window() {
    window="$(xdotool search --onlyvisible --name '^Kelvo$' 2>/dev/null | head -n 1)"
    [ -n "$window" ]
}

# What a person does: a click on the close button of the window's title bar. The app draws its
# own title bar (no window manager needed): the close button is the rightmost, 31 px wide and
# 26 px high inside a border of 1 px (4 px when resizable); (width - 19, 15) is inside it either way.
# shellcheck disable=SC2154 # app_pid and work are the caller's
close_app() { # label, the app's log; leaves the window's last position in window_x, window_y
    # shellcheck disable=SC2034 # set by xdotool's --shell output
    local WIDTH HEIGHT X Y SCREEN WINDOW status
    if ! eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"; then
        fail "$1: cannot read the window's geometry"; return 1
    fi
    # shellcheck disable=SC2034 # read by the caller
    window_x=$X window_y=$Y
    xdotool mousemove --window "$window" $((WIDTH - 19)) 15 click 1
    if ! wait_for 15 bash -c "! kill -0 $app_pid 2>/dev/null"; then
        fail "$1: the app is still running 15 s after its close button was clicked"
        import -window root "$work/$1-not-closed.png" 2>/dev/null
        kill "$app_pid" 2>/dev/null
        return 1
    fi
    wait "$app_pid"
    status=$?
    if [ $status -ne 0 ]; then
        fail "$1: the app exited with status $status after its close button was clicked"; show "$2"; return 1
    fi
    pass "$1: the close button quits the app cleanly"
}
