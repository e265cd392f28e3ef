#!/usr/bin/env bash
# Kelvo in Debian's Audacity 3.2.4, on a private display with a fresh home:
#   1. its plug-in check: the first start validates every LV2 plug-in it finds and lists the ones
#      it refuses ("Incompatible plugin(s) found"); Kelvo and Kelvo Mono must come out valid and
#      enabled, as the peers x42 darc and LSP's compressor do, while the plug-ins Audacity does
#      refuse (x42's zeroconvolv, whose features it lacks) show that the check is one;
#   2. effects applied through its scripting pipe (mod-script-pipe): a file imported, Kelvo
#      applied to all of it and the result exported as 32-bit float, equal to kelvo-render's render
#      sample for sample: first with the settings it starts with (the plug-in's defaults), then
#      with each factory preset (Use_Preset="Factory Preset:NAME") against kelvo-render --preset.
#      Audacity 3.2.4 gives an LV2 effect no parameters from a script line (the peers' neither:
#      it wants every port by its name, names with spaces included), so presets carry the settings.
# Usage: audacity_test.sh KELVO_RENDER LV2_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"
[ $# -eq 2 ] || { echo "usage: $0 KELVO_RENDER LV2_DIR" >&2; exit 2; }
kelvo_render="$(realpath "$1")" lv2_dir="$(realpath "$2")"
need_tools audacity Xvfb xdotool ffmpeg
pipe=(/usr/bin/python3 "$lv2hosts_dir/audacity_pipe.py")
# The scripting pipe's place is one per user: with another Audacity of this user running, the
# commands below could reach that one. The test stays out of its way (exit 77: skipped).
if pgrep -u "$(id -u)" -x audacity >/dev/null; then
    echo "skipped: an Audacity of this user is running, and its scripting pipe would be the test's"
    exit 77
fi
lv2hosts_begin lv2-audacity

# Audacity adds the system's LV2 folders to LV2_PATH itself: the peers are found there.
export LV2_PATH="$lv2_dir"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache"
unset XAUTHORITY
config="$XDG_CONFIG_HOME/audacity"
mkdir -p "$config" "$work/projects"

pids=()
cleanup_hooks+=('for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; sleep 0.5; for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done')
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>display >xvfb.log 2>&1 &
pids+=($!)
wait_for 10 grep -q '[0-9]' display || { fail "Xvfb did not start"; show xvfb.log; finish; exit; }
export DISPLAY=":$(head -n 1 display)"

# Its projects' temporary files in the scratch folder, and the scripting module on: Audacity
# loads a module it has seen before, at the path and with the date it noted.
module=/usr/lib/audacity/modules/mod-script-pipe.so
cat >"$config/audacity.cfg" <<EOF
[Directories]
TempDir=$work/projects
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
EOF

start_audacity() { # log name
    audacity >"$1.log" 2>&1 &
    audacity_pid=$!
    pids+=("$audacity_pid")
}
stop_audacity() {
    kill "$audacity_pid" 2>/dev/null
    wait_for 5 bash -c "! kill -0 $audacity_pid 2>/dev/null" || kill -9 "$audacity_pid" 2>/dev/null
    wait "$audacity_pid" 2>/dev/null
    # What it kept for a crash recovery would greet the next start with a dialog.
    rm -rf "${work:?}/projects/"*
}
window_shown() { xdotool search --name "$1" >/dev/null 2>&1; }

# --- 1. the first start and its plug-in check ----------------------------------------------------
start_audacity first
# The check ends with the list of refused plug-ins, or with the welcome window when there is none.
if ! wait_for 120 bash -c 'xdotool search --name "^New Plugins$" >/dev/null 2>&1 || xdotool search --name "^Welcome to Audacity" >/dev/null 2>&1'; then
    fail "Audacity's first start did not finish its plug-in check within 120 s"; show first.log
fi
sleep 1
registry="$config/pluginregistry.cfg"
# One registry entry per plug-in: its Path (the URI), then Enabled and Valid.
entry() { # URI, key
    awk -v uri="$1" -v key="$2" '/^\[/ { this = 0 } $0 == "Path=" uri { this = 1 } this && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$registry"
}
for plugin in https://murel.audio/plugins/kelvo "https://murel.audio/plugins/kelvo#mono" \
              "http://gareus.org/oss/lv2/darc#stereo" http://lsp-plug.in/plugins/lv2/compressor_stereo; do
    if [ "$(entry "$plugin" Valid)" = 1 ] && [ "$(entry "$plugin" Enabled)" = 1 ]; then
        pass "Audacity's plug-in check finds $plugin valid and enables it"
    else
        fail "Audacity's plug-in check gives $plugin Valid=$(entry "$plugin" Valid) Enabled=$(entry "$plugin" Enabled)"
    fi
done
refused="$(awk '/^Path=/ { path = substr($0, 6) } $0 == "Valid=0" { print path }' "$registry" 2>/dev/null)"
if grep -q 'zeroconvolv' <<<"$refused" && ! grep -qi 'murel' <<<"$refused"; then
    pass "Audacity refuses $(grep -c . <<<"$refused") plug-ins (x42 zeroconvolv among them), Kelvo none"
else
    fail "Audacity's list of refused plug-ins is not what it should be: ${refused:-none}"
fi
stop_audacity

# --- 2. an effect through the scripting pipe -----------------------------------------------------
# Without the welcome window, and with WAV export as 32-bit float (libsndfile's WAV | FLOAT).
cat >>"$config/audacity.cfg" <<'EOF'
[GUI]
ShowSplashScreen=0
[FileFormats]
ExportFormat_SF1=65542
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF
make_signal signal.wav 2 1 || { fail "ffmpeg cannot make the test signal"; finish; exit; }
render_reference reference.wav signal.wav 2>/dev/null
check_compresses "Kelvo's defaults" signal.wav reference.wav
start_audacity second
if ! wait_for 30 timeout 5 "${pipe[@]}" "Help: Command=Help" >/dev/null; then
    fail "Audacity's scripting pipe does not answer"; show second.log; finish; exit
fi
# Each run: the signal imported afresh, Kelvo applied to all of it, the result exported.
apply_kelvo() { # label, output, reference, Kelvo's parameters
    if timeout 60 "${pipe[@]}" "RemoveTracks:" "Import2: Filename=\"$work/signal.wav\"" "SelectAll:" "Kelvo: $4" \
           "Export2: Filename=\"$work/$2\" NumChannels=2" >"$2.log" 2>&1; then
        check_render "$1" "$3" "$2"
    else
        fail "$1: Audacity did not import, apply Kelvo and export"; show "$2.log"
    fi
}
apply_kelvo "Kelvo through Audacity's scripting pipe, as it starts (the defaults)" audacity.wav reference.wav ""
mapfile -t presets < <("$kelvo_render" --list-presets | sed 's/  *--.*//')
for i in "${!presets[@]}"; do
    "$kelvo_render" --quiet --bits 32 --preset "${presets[$i]}" signal.wav "reference-$i.wav" 2>/dev/null
    apply_kelvo "Kelvo through Audacity's scripting pipe with the factory preset ${presets[$i]}" "audacity-$i.wav" \
        "reference-$i.wav" "Use_Preset=\"Factory Preset:${presets[$i]}\""
done
kill -0 "$audacity_pid" 2>/dev/null || fail "Audacity ended while applying Kelvo"
stop_audacity

finish
