#!/usr/bin/env bash
# Kelvo's LV2 UI in jalv.gtk3 as a screen-reader user meets it: assistive technology on, the
# editor reaches the accessibility bus as the application "Kelvo" from inside the host, with its
# controls, values and meters (the same checks as the standalone app's, through kelvo_atspi.py),
# and Orca speaks its controls. A private display, session bus, accessibility bus, JACK server and
# HOME keep it apart from everything else.
#
# Usage: jalv_ui_accessibility_test.sh LV2_DIR URI
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
a11y="$here/../accessibility"
python=/usr/bin/python3 # the python3 first on PATH may lack the gi module
export PYTHONDONTWRITEBYTECODE=1
source "$here/../jack_server.sh"
source "$here/../app_window.sh"

if [ "${1:-}" = --in-session ]; then
    in_session=1
    shift
else
    in_session=0
fi
if [ $# -ne 2 ]; then
    echo "usage: $0 LV2_DIR URI" >&2
    exit 2
fi
lv2_dir="$(realpath "$1")" uri="$2"

passed=0
failed=0
pids=()
jackd_pid=""
stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    sleep 0.3
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    [ -n "$jackd_pid" ] && kelvo_jack_stop_server "$jackd_pid"
    wait 2>/dev/null
}

# What Orca has said since a line of its log, as one line of text.
speech_since() { # line count
    tail -n +$(($1 + 1)) "$work/orca.log" | grep -a 'SPEECH OUTPUT:' \
        | sed -e "s/^.*SPEECH OUTPUT: '//" -e "s/'\( voice=[a-z]*\)\?\({.*}\|None\)\?$//" | tr '\n' ' '
}
said() { # line count, name, pattern the value must match
    local text
    text="$(speech_since "$1")"
    grep -qF -e "$2" <<<"$text" && grep -Eq -e "$3" <<<"$text"
}

# ==============================================================================================
# Inside the private session bus
# ==============================================================================================
if [ $in_session = 1 ]; then
    work="$KELVO_A11Y_WORK"
    trap stop_all EXIT

    if ! gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
            --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >"$work/gdbus.log" 2>&1; then
        echo "FAILED: cannot turn assistive technology on (org.a11y.Status IsEnabled)"; show "$work/gdbus.log"
        echo "0 1" >"$work/session-counts"; exit 0
    fi

    export JACK_DEFAULT_SERVER="kelvo-jalv-a11y-$$-$RANDOM" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    unset JACK_PROMISCUOUS_SERVER
    kelvo_jack_clear_stale_registry
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    jackd_pid=$!
    if ! wait_for 10 bash -c 'jack_lsp | grep -q system:playback_1'; then
        echo "FAILED: the JACK server with the dummy driver did not start"; show "$work/jackd.log"
        echo "0 1" >"$work/session-counts"; exit 0
    fi

    mkdir -p "$work/home-jalv"
    LV2_PATH="$lv2_dir" HOME="$work/home-jalv" jalv.gtk3 --jack-name "kelvo-a11y-$$" "$uri" \
        < <(exec sleep 300 2>/dev/null) >"$work/jalv.log" 2>&1 &
    pids+=("$!")

    if "$python" "$a11y/kelvo_atspi.py" wait-app 30 >"$work/wait.log" 2>&1; then
        pass "Kelvo's UI in jalv.gtk3 is on the accessibility bus as \"Kelvo\" with its controls"
    else
        fail "no application \"Kelvo\" with its controls on the accessibility bus within 30 s"; show "$work/jalv.log"
    fi

    # The tree at the defaults: every control's name, description, range, value and text, the
    # editor's texts and both meters' levels in their units, as for the standalone app.
    "$python" "$a11y/kelvo_atspi.py" tree >"$work/tree.log" 2>&1
    grep -E '^(ok|FAILED):' "$work/tree.log"
    passed=$((passed + $(grep -c '^ok:' "$work/tree.log")))
    failed=$((failed + $(grep -c '^FAILED:' "$work/tree.log")))
    grep -Eq '^[0-9]+ passed, [0-9]+ failed$' "$work/tree.log" \
        || { fail "the accessibility client did not finish its checks"; show "$work/tree.log"; }

    # --- Orca ------------------------------------------------------------------------------------
    mkdir -p "$work/home-orca"
    HOME="$work/home-orca" "$python" "$a11y/orca_with_live_log.py" --disable speech --disable braille \
        --debug-file="$work/orca.log" >"$work/orca.out" 2>&1 &
    pids+=("$!")
    if ! wait_for 30 grep -q 'ORCA: Starting registry' "$work/orca.log"; then
        fail "Orca does not start"; show "$work/orca.out"
    else
        pass "Orca starts with a debug log"
        for focus in "Umbral;-18\.00 dB" "Ratio;1:4" "Mode VCA;(pressed|selected|checked)" "Gain reduction;Gain reduction meter"; do
            IFS=';' read -r name value <<<"$focus"
            mark=$(wc -l <"$work/orca.log")
            if ! "$python" "$a11y/kelvo_atspi.py" focus "$name" >>"$work/orca-focus.log" 2>&1; then
                fail "Orca: cannot move the focus to \"$name\""
            elif wait_for 15 said "$mark" "$name" "$value"; then
                pass "Orca speaks \"$name\" with its value when it gets the focus: $(speech_since "$mark")"
            else
                fail "Orca does not speak \"$name\" with its value ($value); it says: $(speech_since "$mark")"
            fi
        done
    fi

    echo "$passed $failed" >"$work/session-counts"
    exit 0
fi

# ==============================================================================================
# Outside: the display, then the private bus
# ==============================================================================================
for tool in Xvfb dbus-run-session gdbus orca jackd jack_lsp jalv.gtk3; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed" >&2; exit 1; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "FAILED: $python cannot import pyatspi" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-jalv-a11y.XXXXXX")"
cleanup() {
    stop_all
    if [ "${KELVO_A11Y_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
unset XAUTHORITY AT_SPI_BUS_ADDRESS KELVO_ACCESSIBILITY

Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=("$!")
if ! wait_for 10 grep -q '[0-9]' "$work/display"; then
    echo "FAILED: Xvfb did not start"; show "$work/xvfb.log"; exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

mkdir -m 700 "$work/runtime"
KELVO_A11Y_WORK="$work" GSETTINGS_BACKEND=memory XDG_RUNTIME_DIR="$work/runtime" \
    dbus-run-session -- "$0" --in-session "$lv2_dir" "$uri" 2>"$work/dbus.log" \
    | grep -v --line-buffered '^SpiRegistry daemon is running'
if read -r p f <"$work/session-counts" 2>/dev/null; then
    passed=$((passed + p)) failed=$((failed + f))
else
    fail "the checks on the private session bus did not finish"; show "$work/dbus.log"
fi

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
