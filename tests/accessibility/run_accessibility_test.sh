#!/usr/bin/env bash
# The standalone app as a screen-reader user meets it, one launch per case:
#   nobus, nobus-forced  no session bus at all (with and without KELVO_ACCESSIBILITY=1): the app
#                        runs as it always has and says nothing about it;
#   off                  a private session bus, assistive technology off: the app stays off the
#                        accessibility bus;
#   forced               KELVO_ACCESSIBILITY=1: the app is there, also after "Reset to default
#                        state" rebuilds its editor;
#   late                 assistive technology turned on while the app runs (a screen reader
#                        started after it), off, and on again: the app joins, leaves and rejoins
#                        the accessibility bus without a restart, and finds the bus a restarted
#                        launcher runs;
#   on                   assistive technology on: the tree, actions, values and events through a
#                        pyatspi client (kelvo_atspi.py), then Orca's speech from its debug log,
#                        then the state the app saves on quitting.
# A private X display, session bus, runtime folder and a fresh HOME per launch keep it apart from
# everything else.
#
# Usage: run_accessibility_test.sh APP
#   APP  the standalone Kelvo executable
#
# KELVO_A11Y_KEEP=1 keeps the scratch folder (logs, Orca's debug log, screenshots) for reading.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
python=/usr/bin/python3 # the python3 first on PATH may lack the gi module
export PYTHONDONTWRITEBYTECODE=1 # the source tree stays as it is

if [ "${1:-}" = --in-session ]; then
    in_session=1
    shift
else
    in_session=0
fi
if [ $# -ne 1 ]; then
    echo "usage: $0 APP" >&2
    exit 2
fi
app="$(realpath "$1" 2>/dev/null)"
[ -x "$app" ] || { echo "FAILED: $1 is not an executable (build it first)" >&2; exit 1; }

passed=0
failed=0
# shellcheck source=tests/app_window.sh
source "$here/../app_window.sh"

pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    sleep 0.3
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
}

# --- driving the app (both halves) ------------------------------------------------------------
app_pid=""
window=""

start_app() { # label; HOME is "$work/home-<label>"; the environment is the caller's
    local home="$work/home-$1"
    mkdir -p "$home"
    HOME="$home" "$app" >"$work/$1.out" 2>"$work/$1.err" &
    app_pid=$!
    pids+=("$app_pid")
    if ! wait_for 30 find_window; then
        fail "$1: the app shows no window within 30 s"; show "$work/$1.err"; return 1
    fi
    if ! kill -0 "$app_pid" 2>/dev/null; then
        fail "$1: the app died after opening its window"; show "$work/$1.err"; return 1
    fi
    pass "$1: the app opens its window"
}

# Nothing about accessibility may reach the terminal when it is not asked for.
quiet_about_accessibility() { # label
    if grep -Eiq 'access|a11y|at-spi|atspi|dbus|d-bus' "$work/$1.out" "$work/$1.err"; then
        fail "$1: the app prints about accessibility or D-Bus"; show "$work/$1.err"; show "$work/$1.out"
    else
        pass "$1: the app prints nothing about accessibility or D-Bus"
    fi
}

saved_parameter() { # label, id: the value the app saved on quitting
    "$python" "$here/saved_state.py" "$work/home-$1/.config/Kelvo.settings" 2>"$work/$1-saved.err" \
        | sed -n "s/^$2=//p"
}

# What Orca has said since a line of its log, as one line of text.
speech_since() { # line count
    tail -n +$(($1 + 1)) "$work/orca.log" | grep -a 'SPEECH OUTPUT:' \
        | sed -e "s/^.*SPEECH OUTPUT: '//" -e "s/'\( voice=[a-z]*\)\?\({.*}\|None\)\?$//" | tr '\n' ' '
}
# shellcheck disable=SC2317 # called through wait_for
said() { # line count, name, pattern the value must match, pattern it must not
    local text
    text="$(speech_since "$1")"
    grep -qF -e "$2" <<<"$text" && grep -Eq -e "$3" <<<"$text" && ! grep -Eq -e "$4" <<<"$text"
}

# ==============================================================================================
# Inside the private session bus
# ==============================================================================================
if [ $in_session = 1 ]; then
    work="$KELVO_A11Y_WORK"
    trap stop_all EXIT

    # The bus launcher starts on demand and answers for org.a11y.Status; asking it for the
    # accessibility bus's address is what every toolkit does first.
    a11y_status() { # IsEnabled value to set: true or false
        gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
            --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<$1>"
    }
    if ! a11y_status false >"$work/gdbus.log" 2>&1 \
       || ! gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
            --method org.a11y.Bus.GetAddress >>"$work/gdbus.log" 2>&1; then
        echo "FAILED: the AT-SPI bus launcher does not start on the private session bus"
        show "$work/gdbus.log"; show "$work/dbus.log"; exit 1
    fi

    # Runs a command of the client that prints ok/FAILED lines, and counts them.
    client_checks() { # label, command
        "$python" "$here/kelvo_atspi.py" "$2" >"$work/$1-$2.log" 2>&1
        grep -E '^(ok|FAILED):' "$work/$1-$2.log" | sed "s/^\(ok\|FAILED\): /&$1: /"
        passed=$((passed + $(grep -c '^ok:' "$work/$1-$2.log")))
        failed=$((failed + $(grep -c '^FAILED:' "$work/$1-$2.log")))
        if ! grep -Eq '^[0-9]+ passed, [0-9]+ failed$' "$work/$1-$2.log"; then
            fail "$1: the accessibility client did not finish its checks"; show "$work/$1-$2.log"
        fi
    }

    # --- accessibility off: no connection, no cost, nothing printed ---------------------------
    unset KELVO_ACCESSIBILITY
    if start_app off; then
        if "$python" "$here/kelvo_atspi.py" absent 3 >"$work/off-atspi.log" 2>&1; then
            pass "off: the app does not register with the accessibility bus while assistive technology is off"
        else
            fail "off: the app registers with the accessibility bus although assistive technology is off"
        fi
        close_app off "$work/off.err"
        quiet_about_accessibility off
    fi

    # --- asked for by the environment, with assistive technology still off ---------------------
    # The app's state reset rebuilds the editor, which must reach the bus all the same.
    if KELVO_ACCESSIBILITY=1 start_app forced; then
        if "$python" "$here/kelvo_atspi.py" wait-app 30 >"$work/forced-atspi.log" 2>&1; then
            pass "forced: with KELVO_ACCESSIBILITY=1 the app is on the accessibility bus with its controls"
            client_checks forced rebuilt
        else
            fail "forced: with KELVO_ACCESSIBILITY=1 the app does not appear on the accessibility bus"
            show "$work/forced.err"
        fi
        close_app forced "$work/forced.err"
    fi

    # --- turned on and off while the app runs -------------------------------------------------
    # What starting and stopping a screen reader does to the status; the app must follow it.
    if start_app late; then
        if "$python" "$here/kelvo_atspi.py" absent 3 >"$work/late-atspi.log" 2>&1; then
            pass "late: the app stays off the accessibility bus while assistive technology is off"
        else
            fail "late: the app registers with the accessibility bus although assistive technology is off"
        fi
        for round in first again; do
            if ! a11y_status true >>"$work/gdbus.log" 2>&1; then
                fail "late: cannot turn assistive technology on"; show "$work/gdbus.log"; break
            fi
            if "$python" "$here/kelvo_atspi.py" wait-app 10 >>"$work/late-atspi.log" 2>&1; then
                pass "late ($round): the app joins the accessibility bus when assistive technology is turned on"
            else
                fail "late ($round): no application \"Kelvo\" on the accessibility bus within 10 s of assistive technology being turned on"
                show "$work/late.err"
            fi
            [ $round = first ] && client_checks late tree
            a11y_status false >>"$work/gdbus.log" 2>&1
            if "$python" "$here/kelvo_atspi.py" gone 10 >>"$work/late-atspi.log" 2>&1; then
                pass "late ($round): the app leaves the accessibility bus when assistive technology is turned off"
            else
                fail "late ($round): the app is still on the accessibility bus 10 s after assistive technology was turned off"
            fi
        done
        # The accessibility bus goes with its launcher; the next one runs a bus at a new address,
        # which the app must find without a restart once assistive technology is on there.
        a11y_status true >>"$work/gdbus.log" 2>&1
        launcher="$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID org.a11y.Bus 2>>"$work/gdbus.log" \
            | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')"
        if ! "$python" "$here/kelvo_atspi.py" wait-app 10 >>"$work/late-atspi.log" 2>&1 || [ -z "$launcher" ]; then
            fail "late (new bus): the app is not on the first accessibility bus, or its launcher is not found"
        elif ! kill "$launcher" || ! wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null"; then
            fail "late (new bus): the accessibility bus launcher does not stop"
        elif ! a11y_status true >>"$work/gdbus.log" 2>&1; then
            fail "late (new bus): no accessibility bus launcher starts again"; show "$work/gdbus.log"
        elif "$python" "$here/kelvo_atspi.py" wait-app 10 >>"$work/late-atspi.log" 2>&1; then
            pass "late (new bus): the app joins the accessibility bus a new launcher runs"
        else
            fail "late (new bus): no application \"Kelvo\" on the new accessibility bus within 10 s"
            show "$work/late.err"
        fi
        a11y_status false >>"$work/gdbus.log" 2>&1
        close_app late "$work/late.err"
    fi

    # --- accessibility on: the client's checks ------------------------------------------------
    if ! a11y_status true >>"$work/gdbus.log" 2>&1; then
        fail "cannot turn assistive technology on (org.a11y.Status IsEnabled)"; show "$work/gdbus.log"
    fi
    if start_app on; then
        if "$python" "$here/kelvo_atspi.py" wait-app 30 >"$work/on-wait.log" 2>&1; then
            pass "on: the app is on the accessibility bus as \"Kelvo\" with its controls"
        else
            fail "on: no application \"Kelvo\" with its controls on the accessibility bus within 30 s"
            show "$work/on.err"
        fi
        client_checks on check

        # --- a real screen reader -------------------------------------------------------------
        # Orca with its speech and braille output off still logs every utterance as
        # "SPEECH OUTPUT:"; it keeps its settings in the fresh HOME.
        orca_home="$work/home-orca"
        mkdir -p "$orca_home"
        HOME="$orca_home" "$python" "$here/orca_with_live_log.py" --disable speech --disable braille \
            --debug-file="$work/orca.log" \
            >"$work/orca.out" 2>&1 &
        pids+=("$!")
        if ! wait_for 30 grep -q 'ORCA: Starting registry' "$work/orca.log"; then
            fail "Orca does not start"; show "$work/orca.out"; show "$work/orca.log"
        else
            pass "Orca starts with a debug log"
            # Orca speaks the state of a button after its name ("Mode FET ... selected"): the
            # whole utterance since the focus moved is what a user hears. Knobs must come with
            # the text they show (Umbral was set to -30 above), FET with its checked state
            # (selected above), and nothing may be announced the old way. The meters come with
            # their descriptions; their levels Orca 43 speaks as it speaks every progress bar's,
            # as a share of the range ("0 percent"), so their units are checked over AT-SPI above.
            for focus in "Umbral;-30\.00 dB;-18\.00" "Ratio;1:4;^$" "HPF det;Off;^$" \
                         "Mode FET;(pressed|selected|checked);not (pressed|selected|checked)" \
                         "Gain reduction;Gain reduction meter;^$" "Output level;Output level meter;^$"; do
                IFS=';' read -r name value wrong <<<"$focus"
                mark=$(wc -l <"$work/orca.log")
                if ! "$python" "$here/kelvo_atspi.py" focus "$name" >>"$work/orca-focus.log" 2>&1; then
                    fail "Orca: cannot move the focus to \"$name\""
                elif wait_for 15 said "$mark" "$name" "$value" "$wrong"; then
                    pass "Orca speaks \"$name\" with its value when it gets the focus: $(speech_since "$mark")"
                else
                    fail "Orca does not speak \"$name\" with its value ($value) when it gets the focus; it says: $(speech_since "$mark")"
                fi
            done
            # Turning the focused knob from the keyboard: Orca speaks each new value (one step is
            # 0.6 dB), and the knob ends where it was for the saved state's check below.
            mark=$(wc -l <"$work/orca.log")
            if "$python" "$here/kelvo_atspi.py" focus Umbral >>"$work/orca-focus.log" 2>&1 \
               && wait_for 15 said "$mark" Umbral -30 '^$'; then
                for step in "Up;-29\.40 dB" "Down;-30\.00 dB"; do
                    IFS=';' read -r key value <<<"$step"
                    mark=$(wc -l <"$work/orca.log")
                    xdotool key "$key"
                    if wait_for 15 said "$mark" "" "$value" '^$'; then
                        pass "Orca speaks Umbral's new value after the $key key: $(speech_since "$mark")"
                    else
                        fail "Orca does not speak Umbral's new value ($value) after the $key key; it says: $(speech_since "$mark")"
                    fi
                done
            else
                fail "Orca: cannot move the focus back to \"Umbral\""
            fi
        fi

        close_app on "$work/on.err"
        # What the actions did must be in the state the app keeps: FET, auto release, -30 dB.
        for expected in mode=2 autoRel=1 threshold=-30; do
            id="${expected%%=*}" value="${expected#*=}"
            got="$(saved_parameter on "$id")"
            if [ -n "$got" ] && awk -v a="$got" -v b="$value" 'BEGIN { exit !(a - b < 1e-3 && b - a < 1e-3) }'; then
                pass "on: the saved state holds $id=$value after the changes made through accessibility"
            else
                fail "on: the saved state holds $id=${got:-nothing}, not $value"; show "$work/on-saved.err"
            fi
        done
    fi

    echo "$passed $failed" >"$work/session-counts"
    exit 0
fi

# ==============================================================================================
# Outside: the display, the run without a session bus, then the private bus
# ==============================================================================================
for tool in Xvfb xdotool dbus-run-session gdbus orca import; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed" >&2; exit 1; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "FAILED: $python cannot import pyatspi" >&2; exit 1; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "FAILED: the AT-SPI bus launcher is not installed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-a11y.XXXXXX")"
cleanup() {
    stop_all
    if [ "${KELVO_A11Y_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Nothing may reach a display, a bus or a screen reader other than ours.
unset XAUTHORITY AT_SPI_BUS_ADDRESS KELVO_ACCESSIBILITY

# --- a private display ------------------------------------------------------------------------
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=("$!")
if ! wait_for 10 grep -q '[0-9]' "$work/display"; then
    echo "FAILED: Xvfb did not start"; show "$work/xvfb.log"; exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

# --- no session bus at all: as on a headless render box ---------------------------------------
(
    # Without an address libdbus looks for the bus in the runtime folder: an empty one.
    unset DBUS_SESSION_BUS_ADDRESS
    export XDG_RUNTIME_DIR="$work/no-runtime"
    mkdir -p "$XDG_RUNTIME_DIR"
    if start_app nobus; then
        close_app nobus "$work/nobus.err"
        quiet_about_accessibility nobus
    fi
    # Asked for, but with no bus to reach: still nothing to say.
    if KELVO_ACCESSIBILITY=1 start_app nobus-forced; then
        close_app nobus-forced "$work/nobus-forced.err"
        quiet_about_accessibility nobus-forced
    fi
    echo "$passed $failed" >"$work/nobus-counts"
)
read -r p f <"$work/nobus-counts" || { p=0; f=1; }
passed=$((passed + p)) failed=$((failed + f))

# --- the private session bus ------------------------------------------------------------------
# The accessibility bus puts its socket in the runtime folder: ours, so that it meets no other.
mkdir -m 700 "$work/runtime"
KELVO_A11Y_WORK="$work" GSETTINGS_BACKEND=memory XDG_RUNTIME_DIR="$work/runtime" \
    dbus-run-session -- "$0" --in-session "$app" 2>"$work/dbus.log" \
    | grep -v --line-buffered '^SpiRegistry daemon is running' # the registry's greeting
if read -r p f <"$work/session-counts" 2>/dev/null; then
    passed=$((passed + p)) failed=$((failed + f))
else
    fail "the checks on the private session bus did not finish"; show "$work/dbus.log"
fi

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
