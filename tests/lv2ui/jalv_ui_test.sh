#!/usr/bin/env bash
# Kelvo's LV2 UI in jalv.gtk3, as a user runs it: the plug-in on a private JACK server (dummy
# driver) with a tone played into it, the UI embedded in jalv's window on a private X display,
# the pointer moved with xdotool. What the plug-in does is read from its meter ports, which jalv
# prints: the settings the user makes in the UI show in the gain reduction the plug-in reports.
#
# Usage: jalv_ui_test.sh LV2_DIR URI   (LV2_DIR holds the built Kelvo.lv2; URI stereo or mono)
set -uo pipefail
source "$(dirname "$0")/../jack_server.sh"
source "$(dirname "$0")/../app_window.sh"

if [ $# -ne 2 ]; then
    echo "usage: $0 LV2_DIR URI" >&2
    exit 2
fi
lv2_dir="$(realpath "$1")" uri="$2"
for tool in Xvfb xdotool xwininfo import convert jackd jack_lsp jack_connect jack_simple_client jalv.gtk3 stdbuf; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed" >&2; exit 1; }
done

passed=0
failed=0
work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-jalv-ui.XXXXXX")"
server="kelvo-jalv-ui-$$-$RANDOM"
client="kelvo-ui-$$"
pids=()
jackd_pid=""
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    sleep 0.3
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    [ -n "$jackd_pid" ] && kelvo_jack_stop_server "$jackd_pid"
    wait 2>/dev/null
    if [ "${KELVO_JALV_UI_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
unset JACK_PROMISCUOUS_SERVER XAUTHORITY
# The editor's accessibility bridge stays off: this test is about ports and pixels.
export KELVO_ACCESSIBILITY=0

Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=("$!")
if ! wait_for 10 grep -q '[0-9]' "$work/display"; then
    echo "FAILED: Xvfb did not start"; show "$work/xvfb.log"; exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

kelvo_jack_clear_stale_registry
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
if ! wait_for 10 bash -c 'jack_lsp | grep -q system:playback_1'; then
    echo "FAILED: the JACK server with the dummy driver did not start"; show "$work/jackd.log"; exit 1
fi

# --- the host: its own settings for two controls, its meter ports printed line by line ---------
log="$work/jalv.log"
LV2_PATH="$lv2_dir" HOME="$work" stdbuf -oL jalv.gtk3 --print-controls --jack-name "$client" -x \
    -c input=12 -c threshold=-42 "$uri" < <(exec sleep 120 2>/dev/null) >"$log" 2>&1 &
pids+=("$!")

ui_window() { # Kelvo's own window: the one jalv embeds, with no class of a program of its own
    ui="$(xwininfo -root -tree 2>/dev/null | awk '/"Kelvo": \(\)/ { print $1; exit }')"
    [ -n "$ui" ]
}
if ! wait_for 20 ui_window; then
    fail "jalv.gtk3 shows Kelvo's own UI"; show "$log"; exit 1
fi
pass "jalv.gtk3 shows Kelvo's own UI"

size="$(xwininfo -id "$ui" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')"
[ "$size" = 900x400 ] && pass "the UI opens at the editor's size" || fail "the UI is $size, not 900x400"

# One pixel of the UI's window as rrggbb.
pixel() { # x y
    import -window "$ui" "$work/shot.png" 2>/dev/null
    convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null | tr 'A-F' 'a-f' | cut -c1-6
}
near() { # rrggbb expected-rrggbb tolerance
    local a="$1" b="$2" t="$3" i
    [ ${#a} -eq 6 ] || return 1
    for i in 0 2 4; do
        local d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
        [ ${d#-} -le "$t" ] || return 1
    done
}
expect_pixel() { # label x y colour tolerance
    local got
    got="$(pixel "$2" "$3")"
    if near "$got" "$4" "$5"; then pass "$1"; else fail "$1: $got at $2, $3, expected $4"; cp "$work/shot.png" "$work/$(echo "$1" | tr ' ' _).png"; fi
}
background=f2ebd9 panel=fbf6e9 outline=dcd0b8 accent=1a1a1a

# --- the editor as the editor's own paint tests see it ------------------------------------------
sleep 1
expect_pixel "the window's fill" 5 5 $background 3
expect_pixel "the panel" 20 200 $panel 3
expect_pixel "the dark bar under the title" 33 87 $accent 3
expect_pixel "the rule under the header" 225 86 $outline 3
expect_pixel "the reduction meter is empty in silence" 56 350 $panel 3

# --- a tone through the plug-in ------------------------------------------------------------------
reduction() { # the last gain reduction jalv printed, as a whole number of dB
    grep '^gainReduction = ' "$log" | tail -n 1 | awk '{ printf "%d", $3 }'
}
reduction_at_least() { [ "$(reduction)" -ge "$1" ]; }
reduction_below() { local r; r="$(reduction)"; [ -n "$r" ] && [ "$r" -lt "$1" ]; }

jack_simple_client >"$work/tone.log" 2>&1 &
pids+=("$!")
# Into every input the plug-in has: two for the stereo plug-in, one for the mono one.
connect_tone() {
    local inputs channel=0 port
    inputs="$(jack_lsp | grep "^$client:audio_in_")" || return 1
    for port in $inputs; do
        channel=$((channel + 1))
        jack_connect "jack_simple_client:output$channel" "$port" || return 1
    done
}
# jalv may show the UI before it has made its ports: the tone waits for both ends.
wait_for 10 bash -c "jack_lsp | grep -q jack_simple_client:output2 && jack_lsp | grep -q '^$client:audio_out_1'" && connect_tone \
    || { fail "the tone is played into the plug-in"; show "$work/tone.log"; exit 1; }

# The tone at +12 dB of input gain is 40 dB over the host's threshold of -42 dB: the meter's full 24 dB.
if wait_for 10 reduction_at_least 20; then
    pass "the host's settings reach the plug-in (gain reduction $(reduction) dB)"
else
    fail "the plug-in reports $(reduction) dB of gain reduction with the host's settings"; show "$log"
fi
sleep 0.5
expect_pixel "the reduction meter moves up to its top" 56 100 $accent 40
expect_pixel "the output meter moves" 844 350 $accent 40

# --- the host's value in the UI, the user's drag in the plug-in ----------------------------------
# A short drag of the threshold knob starts from the value the UI was given: from -42 dB it stays
# far below the tone and the reduction stays full; from the default of -18 dB it would drop to 10.
xdotool mousemove --window "$ui" 307 150 mousedown 1
for step in 1 2; do xdotool mousemove --window "$ui" 307 $((150 - 3 * step)); sleep 0.05; done
xdotool mouseup 1
sleep 1
if reduction_at_least 20; then
    pass "the UI shows the host's threshold: a short drag moves on from it (gain reduction $(reduction) dB)"
else
    fail "after a short drag the plug-in reports $(reduction) dB: the drag did not start from the host's -42 dB"
fi

# A click on AUTO GANANCIA turns on the plug-in's automatic makeup, which lifts its compressed
# output by about the reduction: the output peak the plug-in reports rises by many dB.
peak() { # the last output peak jalv printed, as a whole number of dBFS
    grep '^outputPeak = ' "$log" | tail -n 1 | awk '{ printf "%d", $3 }'
}
compressed_peak="$(peak)"
peak_risen() { local p; p="$(peak)"; [ -n "$p" ] && [ $((p - compressed_peak)) -ge 6 ]; }
xdotool mousemove --window "$ui" 734 335 click 1
if wait_for 10 peak_risen; then
    pass "a click on AUTO GANANCIA reaches the plug-in (output peak $compressed_peak dBFS, then $(peak) dBFS)"
else
    fail "after a click on AUTO GANANCIA the plug-in still reports an output peak of $(peak) dBFS"
fi

# A long drag up takes the threshold to 0 dB, above the tone: the plug-in stops compressing.
xdotool mousemove --window "$ui" 307 150 mousedown 1
for step in $(seq 1 70); do xdotool mousemove --window "$ui" 307 $((150 - 4 * step)); sleep 0.01; done
xdotool mouseup 1
if wait_for 10 reduction_below 1; then
    pass "the user's drag of the threshold reaches the plug-in (gain reduction $(reduction) dB)"
else
    fail "after the threshold was dragged to 0 dB the plug-in still reports $(reduction) dB"
fi
sleep 0.5
expect_pixel "the reduction meter falls back" 56 350 $panel 3

# --- the keyboard -----------------------------------------------------------------------------
# A click gives the threshold knob the keyboard focus; twenty presses of Down take it 12 dB down,
# under the tone again, and the plug-in compresses once more.
xdotool mousemove --window "$ui" 307 150 click 1
sleep 0.3
for step in $(seq 1 20); do xdotool key Down; sleep 0.03; done
if wait_for 10 reduction_at_least 3; then
    pass "the keyboard turns the focused knob in the plug-in (gain reduction $(reduction) dB)"
else
    fail "after twenty presses of Down on the threshold knob the plug-in reports $(reduction) dB"
fi

# --- resizing from the editor's corner -----------------------------------------------------------
# The user drags the corner 300 px right and 210 px down: the editor grows by as much, the UI
# tells jalv, and jalv's window follows.
xdotool mousemove --window "$ui" 895 395 mousedown 1
for step in $(seq 1 30); do xdotool mousemove --window "$ui" $((895 + 10 * step)) $((395 + 7 * step)); sleep 0.02; done
xdotool mouseup 1
window_size() { [ -n "$1" ] && xwininfo -id "$1" 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
ui_is() { [ "$(window_size "$ui")" = "$1" ]; }
if wait_for 10 ui_is 1200x610; then
    pass "a drag of the editor's corner resizes the UI in jalv's window"
else
    fail "after a drag of the corner to make it 1200 x 610 the UI is $(window_size "$ui")"
fi
toplevel_of() { # the child of the root window that holds the given one
    local w="$1" parent root
    root="$(xwininfo -root | awk '/Window id:/ { print $4; exit }')"
    while parent="$(xwininfo -children -id "$w" 2>/dev/null | awk '/Parent window id:/ { print $4; exit }')" \
          && [ -n "$parent" ] && [ "$parent" != "$root" ]; do
        w="$parent"
    done
    echo "$w"
}
top_size="$(window_size "$(toplevel_of "$ui")")"
[ "${top_size%x*}" -ge 1200 ] 2>/dev/null && [ "${top_size#*x}" -ge 610 ] \
    && pass "jalv's window grows with the UI ($top_size)" || fail "jalv's window is $top_size after the UI grew to 1200 x 610"
pixel_becomes() { near "$(pixel "$1" "$2")" "$3" 3; }
# The editor repaints at its new size within a few of the host's idle calls.
if wait_for 5 pixel_becomes 1170 580 $panel; then
    pass "the panel follows the new size"
else
    fail "the panel follows the new size: $(pixel 1170 580) at 1170, 580, expected $panel"; cp "$work/shot.png" "$work/resized.png"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
