#!/usr/bin/env bash
# Kelvo in PipeWire's filter-chain, set up as a desktop user sets it up: a private PipeWire daemon
# (its own XDG_RUNTIME_DIR, no D-Bus) with a null sink as its clock, WirePlumber linking the
# nodes on a session bus of the test's own, and the filter-chains as files in ~/.config/pipewire/
# pipewire.conf.d: the README's microphone snippet as it is (the mono plug-in, behind a test
# microphone), and the stereo plug-in as an effect sink for each of two lines of the settings
# table. Audio is played through each with pw-cat and recorded with pw-cat; the daemon must be
# alive afterwards, and every recording must equal kelvo-render's render of the same signal from
# its first frame on (PipeWire's latency is whatever it is: the first non-zero frame lines the two
# up, and the offset is reported).
# Usage: pipewire_test.sh KELVO_RENDER LV2_DIR STEREO_URI README
set -uo pipefail
source "$(dirname "$0")/common.sh"
[ $# -eq 4 ] || { echo "usage: $0 KELVO_RENDER LV2_DIR STEREO_URI README" >&2; exit 2; }
kelvo_render="$(realpath "$1")" lv2_dir="$(realpath "$2")" stereo_uri="$3" readme="$(realpath "$4")"
need_tools pipewire pw-cat pw-link pw-cli wireplumber dbus-daemon ffmpeg
lv2hosts_begin lv2-pipewire

# Nothing may reach the desktop's own PipeWire, session bus or configuration.
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PIPEWIRE_CONFIG_DIR PULSE_SERVER DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_STATE_HOME="$work/home/.local/state" XDG_DATA_HOME="$work/home/.local/share"
export LV2_PATH="$lv2_dir"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_STATE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
conf_d="$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"

# --- the daemon: the modules a desktop's pipewire.conf loads for audio, without D-Bus ----------
stereo_cases=(threshold-ratio auto-gain)
{
    cat <<'EOF'
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
    default.clock.rate = 48000
    default.clock.allowed-rates = [ 48000 ]
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    # The test microphone: what is played into its sink comes out of its source, the default one
    # (PipeWire's own copy filter).
    { name = libpipewire-module-filter-chain
      args = {
        node.description = "Test microphone"
        filter.graph = { nodes = [ { type = builtin name = copy label = copy } ] }
        capture.props  = { node.name = "test-mic-in" media.class = Audio/Sink audio.position = [ MONO ] }
        playback.props = { node.name = "test-mic" media.class = Audio/Source audio.position = [ MONO ]
                           priority.session = 3000 }
      }
    }
]
context.objects = [
EOF
    # One null sink per effect sink, so that each recording holds one filter's output alone.
    for i in "${!stereo_cases[@]}"; do
        cat <<EOF
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = "null-$i" media.class = Audio/Sink
               audio.position = [ FL FR ] node.driver = true priority.driver = $((1000 - i))
               adapter.auto-port-config = { mode = dsp monitor = true position = preserve } } }
EOF
    done
    echo "]"
} >"$XDG_CONFIG_HOME/pipewire/pipewire.conf"

# --- the filter-chains --------------------------------------------------------------------------
# The README's snippet, taken from the code block after its marker.
awk '/<!-- kelvo-mic.conf/ { marked = 1; next } marked && /^```/ { if (inside) exit; inside = 1; next } inside' \
    "$readme" >"$conf_d/kelvo-mic.conf"
mic_settings="$(tr '\n' ' ' <"$conf_d/kelvo-mic.conf" | grep -oE 'control = \{[^}]*\}' | sed -e 's/control = {//' -e 's/}//' \
    | sed -E 's/"([A-Za-z]+)" *= *([-0-9.]+)/\1=\2/g')"
read -ra mic_settings <<<"$mic_settings"
if [ ${#mic_settings[@]} -eq 0 ] || ! grep -q 'kelvo#mono' "$conf_d/kelvo-mic.conf"; then
    fail "the README has no microphone snippet with the mono plug-in and its controls"; show "$conf_d/kelvo-mic.conf"; finish; exit
fi

read_cases
settings_of() { # case name
    local i
    for i in "${!case_names[@]}"; do [ "${case_names[$i]}" = "$1" ] && echo "${case_settings[$i]}"; done
}
for i in "${!stereo_cases[@]}"; do
    controls=""
    for setting in $(settings_of "${stereo_cases[$i]}"); do controls+=" \"${setting%%=*}\" = ${setting#*=}"; done
    cat >"$conf_d/kelvo-sink-$i.conf" <<EOF
context.modules = [
    { name = libpipewire-module-filter-chain
      args = {
        node.description = "Kelvo ${stereo_cases[$i]}"
        filter.graph = { nodes = [ { type = lv2 name = kelvo plugin = "$stereo_uri" control = {$controls } } ] }
        capture.props  = { node.name = "kelvo-sink-$i" media.class = Audio/Sink audio.position = [ FL FR ] }
        playback.props = { node.name = "kelvo-sink-$i.out" node.passive = true audio.position = [ FL FR ]
                           target.object = "null-$i" }
      }
    }
]
EOF
done

# --- the signals and the references ---------------------------------------------------------------
# A quarter of a second of silence in front: whatever PipeWire does before the first frame arrives
# happens in silence, which leaves the compressor as it was. As much behind: pw-cat 0.3.65 drops a
# file's last frames when they do not fill a whole quantum.
make_signal stereo.wav 2 1.5 && make_signal mono.wav 1 1.5 \
    && ffmpeg -nostdin -hide_banner -loglevel error -i stereo.wav -af adelay=12000S:all=1,apad=pad_len=12000 -c:a pcm_f32le play-stereo.wav \
    && ffmpeg -nostdin -hide_banner -loglevel error -i mono.wav -af adelay=12000S:all=1,apad=pad_len=12000 -c:a pcm_f32le play-mono.wav \
    || { fail "ffmpeg cannot make the test signals"; finish; exit; }
render_reference ref-mic.wav mono.wav "${mic_settings[@]}" 2>ref-mic.log || { fail "kelvo-render failed"; show ref-mic.log; }
check_compresses "the microphone's settings" mono.wav ref-mic.wav
for i in "${!stereo_cases[@]}"; do
    read -ra settings <<<"$(settings_of "${stereo_cases[$i]}")"
    render_reference "ref-sink-$i.wav" stereo.wav "${settings[@]}" 2>/dev/null
done

# --- the daemon and the session manager ------------------------------------------------------------
pids=()
cleanup_hooks+=('for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null')
pipewire >pipewire.log 2>&1 &
daemon_pid=$!
pids+=("$daemon_pid")
wait_for 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || { fail "the PipeWire daemon did not start"; show pipewire.log; finish; exit; }
# WirePlumber wants a session bus: one of the test's own, which ends with it.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>bus-address >dbus.log 2>&1 &
pids+=("$!") # the bus goes last
wait_for 10 grep -q . bus-address || { fail "the session bus did not start"; show dbus.log; finish; exit; }
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 bus-address)" wireplumber >wireplumber.log 2>&1 &
pids=("$!" "${pids[@]}") # it goes before the daemon

linked() { # output port, input port
    timeout 5 pw-link -l 2>/dev/null | awk -v from="$1" -v to="$2" '$0 == to { port = 1; next } port && $0 ~ "\\|<- " from "$" { found = 1 } /^[^ ]/ { port = 0 } END { exit !found }'
}
expected_links=("test-mic:capture_MONO capture.kelvo_mic:input_MONO")
for i in "${!stereo_cases[@]}"; do
    expected_links+=("kelvo-sink-$i.out:output_FL null-$i:playback_FL" "kelvo-sink-$i.out:output_FR null-$i:playback_FR")
done
for link in "${expected_links[@]}"; do
    # shellcheck disable=SC2086 # two port names
    wait_for 15 linked $link || { fail "WirePlumber did not link ${link/ / to }"; timeout 5 pw-link -l; show pipewire.log; show wireplumber.log; }
done
[ "$failed" -eq 0 ] || { finish; exit; }
pass "PipeWire loads the microphone's and both sinks' filter-chains and WirePlumber links them"

# --- recorders first, then the players --------------------------------------------------------------
recorders=()
record() { # name, target, channels, more node properties; records NAME.wav from a node called NAME
    local name="$1" target="$2" channels="$3"
    pw-cat --record --target "$target" --format f32 --rate 48000 --channels "$channels" \
        -P "{ node.name = $name ${4:-} }" "$name.wav" >"$name.log" 2>&1 &
    recorders+=($!)
    pids=("$!" "${pids[@]}")
}
record rec-mic kelvo_mic 1
wait_for 10 linked kelvo_mic:capture_MONO rec-mic:input_MONO || fail "the recorder of the microphone is not linked"
for i in "${!stereo_cases[@]}"; do
    # A sink's monitor is recorded when the stream asks for it.
    record "rec-sink-$i" "null-$i" 2 "stream.capture.sink = true"
    wait_for 10 linked "null-$i:monitor_FR" "rec-sink-$i:input_FR" || fail "the recorder of null-$i is not linked"
done

players=()
timeout 20 pw-cat --playback --target test-mic-in play-mono.wav >play-mic.log 2>&1 &
players+=($!)
for i in "${!stereo_cases[@]}"; do
    timeout 20 pw-cat --playback --target "kelvo-sink-$i" play-stereo.wav >"play-sink-$i.log" 2>&1 &
    players+=($!)
done
for pid in "${players[@]}"; do wait "$pid" || fail "pw-cat could not play (status $?)"; done
# What the last quantum held is through the filters and the recorders a moment later.
sleep 0.5
for pid in "${recorders[@]}"; do kill -INT "$pid"; done
for pid in "${recorders[@]}"; do wait "$pid"; done

# --- the daemon lives on, and every recording is kelvo-render's render -----------------------------
if kill -0 "$daemon_pid" 2>/dev/null && timeout 5 pw-cli info 0 >/dev/null 2>&1; then
    pass "the PipeWire daemon is alive and answers after playing through Kelvo"
else
    fail "the PipeWire daemon died or hangs"; show pipewire.log
fi
check_render "microphone snippet (${mic_settings[*]})" ref-mic.wav rec-mic.wav --align
for i in "${!stereo_cases[@]}"; do
    check_render "effect sink ${stereo_cases[$i]} ($(settings_of "${stereo_cases[$i]}"))" "ref-sink-$i.wav" "rec-sink-$i.wav" --align
done

finish
