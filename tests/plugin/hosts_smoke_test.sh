#!/usr/bin/env bash
# What a Linux host sees of the built bundles and the app: the LV2 manifest's URI, lv2ls, a lilv
# host (jalv) instantiating the plug-in on a JACK server with the dummy driver, and the standalone
# app opening its JACK ports on the same server.
# Usage: hosts_smoke_test.sh ARTEFACTS_DIR LV2_URI
set -uo pipefail
source "$(dirname "$0")/../jack_server.sh"

artefacts="$1"
uri="$2"
lv2_dir="$artefacts/LV2"
app="$artefacts/Standalone/Kelvo"
failures=0

check() { # description, then a command that must succeed
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

check "manifest.ttl names the plug-in by its URI" grep -q "<$uri>" "$lv2_dir/Kelvo.lv2/manifest.ttl"
check "the VST3 bundle holds its shared object" test -f "$artefacts/VST3/Kelvo.vst3/Contents/x86_64-linux/Kelvo.so"
check "lv2ls lists the plug-in" bash -c "LV2_PATH='$lv2_dir' lv2ls | grep -qx '$uri'"

work="$(mktemp -d)"
server="kelvo-smoke-$$"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
pids=() # the clients; the server goes last, so that it shuts down cleanly
jackd_pid=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    sleep 0.5
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    [ -n "$jackd_pid" ] && kelvo_jack_stop_server "$jackd_pid"
    rm -rf "$work"
}
trap cleanup EXIT

wait_for_port() { # port name pattern, seconds
    local i
    for ((i = 0; i < $2 * 10; ++i)); do
        jack_lsp 2>/dev/null | grep -q "$1" && return 0
        sleep 0.1
    done
    return 1
}

kelvo_jack_clear_stale_registry
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
before=$failures
check "a JACK server with the dummy driver starts" wait_for_port "system:playback_1" 10
[ $failures -eq $before ] || cat "$work/jackd.log"

# jalv reads commands from standard input: keep it open while it runs.
LV2_PATH="$lv2_dir" jalv -n kelvo-lv2 "$uri" < <(exec sleep 60 2>/dev/null) >"$work/jalv.log" 2>&1 &
pids+=($!)
check "jalv instantiates the LV2 plug-in and opens its ports" wait_for_port "kelvo-lv2:audio_out_2" 15
[ $failures -eq 0 ] || cat "$work/jalv.log"

# A desktop's ALSA lists devices (libasound2-plugins, a user's .asoundrc), and JUCE tries ALSA
# before JACK: the app is told to use JACK in its settings file, as a user who chose it would be,
# and the home holds an ALSA device so that nothing else could have picked JACK.
mkdir -p "$work/home/.config"
cat >"$work/home/.asoundrc" <<'EOF'
pcm.kelvo_smoke {
    type null
    hint { show on description "An ALSA device beside the JACK server" }
}
EOF
cat >"$work/home/.config/Kelvo.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceInChans="11" audioDeviceOutChans="11"/>
  </VALUE>
</PROPERTIES>
EOF
HOME="$work/home" "$app" >"$work/app.log" 2>&1 &
pids+=($!)
check "the standalone app opens its JACK ports" wait_for_port "Kelvo:out_2" 20
check "the standalone app is still running" kill -0 "${pids[-1]}"
[ $failures -eq 0 ] || cat "$work/app.log"

echo "$failures failed"
[ $failures -eq 0 ]
