#!/usr/bin/env bash
# The standalone app as people use it: live on a JACK server, closed with its window's close
# button, started again from the settings file it wrote. A private X display, a private JACK
# server (dummy driver, 48 kHz) and a fresh HOME per launch keep it apart from everything else.
#
# Usage: live_jack_test.sh APP KELVO_RENDER RECORDER FIXTURE
#   APP           the standalone Kelvo executable
#   KELVO_RENDER  the offline renderer, the reference for what the app must play back
#   RECORDER      kelvo_jack_recorder (plays a signal into the app, records it back)
#   FIXTURE       kelvo_live_fixture (signal, states, settings files, comparisons)
set -uo pipefail
source "$(dirname "$0")/../jack_server.sh"
source "$(dirname "$0")/../app_window.sh"

if [ $# -ne 4 ]; then
    echo "usage: $0 APP KELVO_RENDER RECORDER FIXTURE" >&2
    exit 2
fi
app="$1" render="$2" recorder="$3" fixture="$4"
for tool in "$app" "$render" "$recorder" "$fixture"; do
    [ -x "$tool" ] || { echo "FAILED: $tool is not an executable (build it first)" >&2; exit 1; }
done
# The test works in a scratch folder of its own.
app="$(realpath "$app")" render="$(realpath "$render")" recorder="$(realpath "$recorder")" fixture="$(realpath "$fixture")"
for tool in Xvfb xdotool jackd jack_lsp; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed" >&2; exit 1; }
done

rate=48000
period=${KELVO_LIVE_PERIOD:-1024}
tolerance=1e-6
signal_frames=96000 # two seconds

passed=0
failed=0
work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-live.XXXXXX")"
server="kelvo-live-$$-$RANDOM"
pids=() # everything but the JACK server, which goes last so that it shuts down cleanly
jackd_pid=""
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    sleep 0.3
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    [ -n "$jackd_pid" ] && kelvo_jack_stop_server "$jackd_pid"
    wait 2>/dev/null
    if [ "${KELVO_LIVE_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Nothing may reach a JACK server or a display other than ours.
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
unset JACK_PROMISCUOUS_SERVER XAUTHORITY

# --- a private display ------------------------------------------------------------------------
# Always our own, even under xvfb-run: the test clicks on windows and must hit only the app's.
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=("$!")
if ! wait_for 10 grep -q '[0-9]' "$work/display"; then
    echo "FAILED: Xvfb did not start"; show "$work/xvfb.log"; exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

# --- a private JACK server --------------------------------------------------------------------
kelvo_jack_clear_stale_registry
jackd --no-realtime -n "$server" -d dummy -r "$rate" -p "$period" >"$work/jackd.log" 2>&1 &
jackd_pid=$!
if ! wait_for 10 bash -c 'jack_lsp | grep -q system:playback_1'; then
    echo "FAILED: the JACK server with the dummy driver did not start"; show "$work/jackd.log"; exit 1
fi

# --- the signal, the state and the reference renders ------------------------------------------
cd "$work" || exit 1
"$fixture" signal signal.wav signal.f32 "$signal_frames" || { echo "FAILED: could not write the test signal"; exit 1; }
"$fixture" state fet.kelvo mode=2 input=2 threshold=-30 ratio=8 attack=1 release=80 knee=3 makeup=3 mix=80 hpf=40 autoGain=1 \
    || { echo "FAILED: could not write the state"; exit 1; }

# The app's blocks are the JACK period and the recording starts on a period boundary, so a
# render in blocks of one period meets the same block boundaries as the app.
if "$render" --quiet --bits 32 --block "$period" --state fet.kelvo signal.wav render-fet.wav >render-fet.log 2>&1 \
   && "$render" --quiet --bits 32 --block "$period" signal.wav render-default.wav >render-default.log 2>&1; then
    pass "kelvo-render renders the signal with the state and with the defaults"
else
    fail "kelvo-render could not render the signal"; show render-fet.log; show render-default.log; exit 1
fi
if cmp -s render-fet.wav render-default.wav; then
    fail "the state makes no difference to the render: the comparisons below could not tell the two apart"
fi

# --- driving the app --------------------------------------------------------------------------
app_pid=""
window=""
window_x=""
window_y=""

launch() { # HOME directory, log name; leaves app_pid set
    HOME="$1" "$app" >"$work/$2.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
}

app_has_ports() {
    local ports
    ports="$(jack_lsp 2>/dev/null)"
    grep -qx 'Kelvo:in_2' <<<"$ports" && grep -qx 'Kelvo:out_2' <<<"$ports"
}

# Launches the app and waits for its window (and, when asked, its JACK ports).
start_app() { # HOME, log name, "jack" or "nojack"
    # A client called Kelvo still on the server would make the new one Kelvo-01.
    if [ "$3" = jack ] && ! wait_for 10 bash -c '! jack_lsp | grep -q "^Kelvo:"'; then
        fail "$2: the previous app's JACK ports are still there"; return 1
    fi
    launch "$1" "$2"
    if ! wait_for 30 find_window; then
        fail "$2: the app shows no window within 30 s"; show "$work/$2.log"; return 1
    fi
    if [ "$3" = jack ] && ! wait_for 20 app_has_ports; then
        fail "$2: the app does not open its JACK ports Kelvo:in_1/2, out_1/2"; show "$work/$2.log"; return 1
    fi
    if ! kill -0 "$app_pid" 2>/dev/null; then
        fail "$2: the app died after opening its window"; show "$work/$2.log"; return 1
    fi
    return 0
}

window_at() { # x, y: where the app's window is now
    # shellcheck disable=SC2034 # set by xdotool's --shell output, only X and Y are wanted
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" && [ "$X" = "$1" ] && [ "$Y" = "$2" ]
}

# Plays the signal through the app and compares what comes back with a render.
record_and_compare() { # label, reference render
    local label="$1" reference="$2" status xruns=""
    "$recorder" --signal signal.f32 --output "$label.f32" --rate "$rate" --timeout 30 >"$label-rec.log" 2>&1
    status=$?
    if [ $status -eq 2 ]; then
        # Only a gap would make the recording differ; say so if it does.
        xruns=" (the JACK server reported xruns while recording: $(cat "$label-rec.log"))"
    elif [ $status -ne 0 ]; then
        fail "$label: the recorder failed"; show "$label-rec.log"; return 1
    fi
    if "$fixture" compare "$label.f32" "$reference" "$tolerance" >"$label-compare.log" 2>&1; then
        pass "$label: the app's output equals $reference within $tolerance ($(head -n 1 "$label-compare.log"))"
    elif [ -n "$xruns" ] && [ $attempt -lt $max_attempts ]; then
        spoiled=1
        echo "note: $label: the recording differs from $reference after xruns$xruns; this launch is repeated"
        show "$label-compare.log"
        return 1
    else
        fail "$label: the app's output differs from $reference$xruns"; show "$label-compare.log"; return 1
    fi
}

# Runs a launch-to-close scenario, again from the same settings file when xruns on a loaded
# machine spoiled its recording: then the app is no longer at rest and must start afresh.
attempt=1
max_attempts=3
spoiled=0
with_retries() { # settings file, then the scenario's command
    local settings="$1" passed_before=$passed failed_before=$failed
    shift
    cp "$settings" "$work/settings-before"
    for ((attempt = 1; attempt <= max_attempts; ++attempt)); do
        spoiled=0
        "$@"
        [ $spoiled -eq 0 ] && return 0
        [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
        wait_for 10 bash -c '! jack_lsp | grep -q "^Kelvo:"'
        cp "$work/settings-before" "$settings"
        passed=$passed_before failed=$failed_before
    done
}

settings_value() { # settings file, key
    "$fixture" get "$1" "$2" 2>/dev/null
}

same_parameters() { # label, then two params sources as fixture arguments ("--state F", "--settings F", "--defaults")
    local label="$1" a="$2" b="$3"
    # shellcheck disable=SC2086
    if "$fixture" params $a >"$work/params-a" 2>&1 && "$fixture" params $b >"$work/params-b" 2>&1 \
       && diff "$work/params-a" "$work/params-b" >"$work/params-diff"; then
        pass "$label"
    else
        fail "$label"; show "$work/params-a"; show "$work/params-b"; show "$work/params-diff"
    fi
}

check_saved_settings() { # label, settings file
    local label="$1" settings="$2" key
    for key in audioSetup shouldMuteInput windowX windowY filterState; do
        settings_value "$settings" "$key" >/dev/null || { fail "$label: the settings file has no \"$key\" after closing"; return 1; }
    done
    if settings_value "$settings" audioSetup | grep -q 'deviceType="JACK"' \
       && [ "$(settings_value "$settings" shouldMuteInput)" = 0 ] \
       && [ "$(settings_value "$settings" windowX)" = "$window_x" ] \
       && [ "$(settings_value "$settings" windowY)" = "$window_y" ]; then
        pass "$label: the settings file keeps the JACK set-up, the unmuted input and the window position ($window_x, $window_y)"
    else
        fail "$label: the settings file does not hold the set-up in use (window last at $window_x, $window_y)"
        sed 's/^/    | /' "$settings"
    fi
}

# The saved blob must be the processor's own for the state in use, byte for byte.
saved_state_is() { # label, settings file, expected blob
    local label="$1" settings="$2" expected="$3"
    if "$fixture" saved-state "$settings" "$work/saved.kelvo" >"$work/saved.log" 2>&1 && cmp -s "$work/saved.kelvo" "$expected"; then
        pass "$label"
    else
        fail "$label"
        show "$work/saved.log"
        "$fixture" params --state "$expected" >"$work/params-a" 2>&1
        "$fixture" params --settings "$settings" >"$work/params-b" 2>&1
        diff "$work/params-a" "$work/params-b" >"$work/params-diff" && echo "    | the parameters agree; the bytes differ"
        show "$work/params-diff"
    fi
}

# --- 1. live with a non-default state, closed with the close button ---------------------------
home1="$work/home-fet"
mkdir -p "$home1/.config"
# The state goes in with its XML spread over lines, which loads the same but is not how the
# processor writes it: after closing, the file must hold the processor's own blob.
if ! "$fixture" restyle fet.kelvo fet-restyled.kelvo \
   || ! "$fixture" settings "$home1/.config/Kelvo.settings" --jack system --unmute --state fet-restyled.kelvo; then
    echo "FAILED: could not write the settings file"; exit 1
fi

first_launch() {
    start_app "$home1" first-launch jack || return
    pass "first launch: the app opens its window and its JACK ports"
    record_and_compare first-launch render-fet.wav
    [ $spoiled -eq 1 ] && return
    close_app first-launch "$work/first-launch.log"
    check_saved_settings "first launch" "$home1/.config/Kelvo.settings"
    saved_state_is "first launch: the saved filterState is the state in use, as the processor writes it" \
        "$home1/.config/Kelvo.settings" fet.kelvo
}
with_retries "$home1/.config/Kelvo.settings" first_launch

# --- 2. a second launch from the file the app wrote -------------------------------------------
second_launch() {
    start_app "$home1" second-launch jack || return
    pass "second launch: the app opens its window and its JACK ports"
    if window_at "$window_x" "$window_y"; then
        pass "second launch: the window opens where it was closed"
    else
        fail "second launch: the window does not open at the saved position ($window_x, $window_y)"
    fi
    record_and_compare second-launch render-fet.wav
    [ $spoiled -eq 1 ] && return
    close_app second-launch "$work/second-launch.log"
    saved_state_is "second launch: the saved filterState is still the same state" "$home1/.config/Kelvo.settings" fet.kelvo
}
with_retries "$home1/.config/Kelvo.settings" second_launch

# --- 3. a corrupt saved state: the app comes up with the defaults -----------------------------
# Cut short, as a settings file written by a crashing machine might be: the blob's length field
# promises more XML than there is.
size=$(stat -c %s fet.kelvo)
head -c $((size / 2)) fet.kelvo >truncated.kelvo
# The right wrapper around XML of the wrong kind.
printf 'VC2!\x14\x00\x00\x00<NOTPARAMETERS/>    \x00' >wrong-root.kelvo
# Not a saved state at all.
printf 'garbage that is not a Kelvo state' >garbage.kelvo

corrupt_launch() { # kind of corruption, settings file, whether to record
    local corrupt="$1" settings="$2"
    start_app "$(dirname "$(dirname "$settings")")" "corrupt-$corrupt" jack || return
    pass "$corrupt filterState: the app starts"
    if [ "$3" = record ]; then
        record_and_compare "corrupt-$corrupt" render-default.wav
        [ $spoiled -eq 1 ] && return
    fi
    close_app "corrupt-$corrupt" "$work/corrupt-$corrupt.log"
    same_parameters "$corrupt filterState: the app comes up with the default parameters" \
        "--defaults" "--settings $settings"
}

# One recording shows the defaults are what plays; the saved state shows it for each case.
record=record
for corrupt in truncated wrong-root garbage; do
    settings="$work/home-$corrupt/.config/Kelvo.settings"
    mkdir -p "$(dirname "$settings")"
    if "$fixture" settings "$settings" --jack system --unmute --state "$corrupt.kelvo"; then
        with_retries "$settings" corrupt_launch "$corrupt" "$settings" "$record"
    else
        fail "could not write the settings file with a $corrupt state"
    fi
    record=""
done

# --- 4. no audio device at all ----------------------------------------------------------------
# No JACK server under this name, and an ALSA configuration that defines no device, which hides
# any sound card the machine may have.
kelvo_jack_stop_server "$jackd_pid"
jackd_pid=""
: >"$work/no-alsa.conf"
home="$work/home-nodevice"
mkdir -p "$home"
export ALSA_CONFIG_PATH="$work/no-alsa.conf"
if start_app "$home" no-device nojack; then
    sleep 2 # long enough for a failing device scan to bring the app down
    if kill -0 "$app_pid" 2>/dev/null; then
        pass "no audio device: the app opens its window and keeps running"
        [ "${KELVO_LIVE_KEEP:-0}" = 1 ] && import -window root "$work/no-device.png" 2>/dev/null
        close_app no-device "$work/no-device.log" \
            && same_parameters "no audio device: the app still saves its (default) state on closing" \
                "--defaults" "--settings $home/.config/Kelvo.settings"
    else
        fail "no audio device: the app died after opening its window"; show "$work/no-device.log"
    fi
fi

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
