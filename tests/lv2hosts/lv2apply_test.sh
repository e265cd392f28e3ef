#!/usr/bin/env bash
# Kelvo in lilv's lv2apply, which runs a plug-in over a file one frame per call and sets control
# ports with `-c SYMBOL VALUE`: every line of the settings table, stereo and mono, equal to
# kelvo-render's render sample for sample.
# Usage: lv2apply_test.sh KELVO_RENDER LV2_DIR STEREO_URI MONO_URI
set -uo pipefail
source "$(dirname "$0")/common.sh"
[ $# -eq 4 ] || { echo "usage: $0 KELVO_RENDER LV2_DIR STEREO_URI MONO_URI" >&2; exit 2; }
kelvo_render="$(realpath "$1")" lv2_dir="$(realpath "$2")" stereo_uri="$3" mono_uri="$4"
need_tools lv2apply ffmpeg
export LV2_PATH="$lv2_dir"
lv2hosts_begin lv2-lv2apply

lv2apply_render() { # URI, input, output, symbol=value...
    local uri="$1" input="$2" output="$3" setting controls=()
    shift 3
    for setting in "$@"; do controls+=(-c "${setting%%=*}" "${setting#*=}"); done
    lv2apply -i "$input" -o "$output" "${controls[@]}" "$uri"
}

read_cases
for layout in stereo mono; do
    if [ $layout = stereo ]; then uri="$stereo_uri" channels=2; else uri="$mono_uri" channels=1; fi
    # Half a second keeps the frame-by-frame runs short.
    make_signal "$layout.wav" $channels 0.5 || { fail "ffmpeg cannot make the $layout test signal"; continue; }
    for i in "${!case_names[@]}"; do
        label="$layout ${case_names[$i]} (${case_settings[$i]})"
        read -ra settings <<<"${case_settings[$i]}"
        render_reference "ref-$layout-$i.wav" "$layout.wav" "${settings[@]}" 2>"ref-$i.log" \
            || { fail "$label: kelvo-render failed"; show "ref-$i.log"; continue; }
        check_compresses "$label" "$layout.wav" "ref-$layout-$i.wav" || continue
        if ! lv2apply_render "$uri" "$layout.wav" "lv2apply-$layout-$i.wav" "${settings[@]}" >"lv2apply-$i.log" 2>&1; then
            fail "$label: lv2apply refused the plug-in or its settings"; show "lv2apply-$i.log"; continue
        fi
        check_render "$label" "ref-$layout-$i.wav" "lv2apply-$layout-$i.wav"
    done
done

# lv2apply refuses a symbol the plug-in does not have: the settings above really reached ports.
if lv2apply_render "$stereo_uri" stereo.wav unknown.wav thresh=-30 >unknown.log 2>&1; then
    fail "lv2apply took a control the plug-in does not have"
else
    pass "lv2apply refuses a control the plug-in does not have: $(head -n 1 unknown.log)"
fi

finish
