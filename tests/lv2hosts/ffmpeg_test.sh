#!/usr/bin/env bash
# Kelvo in ffmpeg's lv2 filter, as a user types it: `-af lv2=p=URI:c=symbol=value|...`, for every
# line of the settings table, the stereo plug-in on a stereo file and the mono one on a mono file.
# Each render must equal kelvo-render's with the same settings, sample for sample: ffmpeg hands
# the plug-in blocks of its own choosing, and Kelvo's output does not depend on them.
# Usage: ffmpeg_test.sh KELVO_RENDER LV2_DIR STEREO_URI MONO_URI
set -uo pipefail
source "$(dirname "$0")/common.sh"
[ $# -eq 4 ] || { echo "usage: $0 KELVO_RENDER LV2_DIR STEREO_URI MONO_URI" >&2; exit 2; }
kelvo_render="$(realpath "$1")" lv2_dir="$(realpath "$2")" stereo_uri="$3" mono_uri="$4"
need_tools ffmpeg
export LV2_PATH="$lv2_dir"
lv2hosts_begin lv2-ffmpeg

# ffmpeg's option parser reads ':' as a separator, so the URI's colon is escaped (twice: once for
# the filter graph, once for the filter's options), exactly as a user must write it.
ffmpeg_lv2() { # input, output, URI, symbol=value...
    local input="$1" output="$2" uri="$3" controls
    shift 3
    controls="$(IFS='|'; echo "$*")"
    # At the info level ffmpeg says when it ignores a control it does not know.
    ffmpeg -nostdin -hide_banner -nostats -loglevel info -y -i "$input" \
        -af "lv2=p=${uri//:/\\\\:}:c=$controls" -c:a pcm_f32le "$output"
}

read_cases
for layout in stereo mono; do
    if [ $layout = stereo ]; then uri="$stereo_uri" channels=2; else uri="$mono_uri" channels=1; fi
    make_signal "$layout.wav" $channels 1.5 || { fail "ffmpeg cannot make the $layout test signal"; continue; }
    for i in "${!case_names[@]}"; do
        label="$layout ${case_names[$i]} (${case_settings[$i]})"
        read -ra settings <<<"${case_settings[$i]}"
        render_reference "ref-$layout-$i.wav" "$layout.wav" "${settings[@]}" 2>"ref-$i.log" \
            || { fail "$label: kelvo-render failed"; show "ref-$i.log"; continue; }
        check_compresses "$label" "$layout.wav" "ref-$layout-$i.wav" || continue
        if ! ffmpeg_lv2 "$layout.wav" "ffmpeg-$layout-$i.wav" "$uri" "${settings[@]}" 2>"ffmpeg-$i.log"; then
            fail "$label: ffmpeg refused the plug-in or its settings"; show "ffmpeg-$i.log"; continue
        fi
        if grep -q "Unknown option" "ffmpeg-$i.log"; then
            fail "$label: ffmpeg ignored a control: $(grep -m1 'Unknown option' "ffmpeg-$i.log")"; continue
        fi
        check_render "$label" "ref-$layout-$i.wav" "ffmpeg-$layout-$i.wav"
    done
done

# ffmpeg goes on without a control it does not know, saying so: the check above for that message
# is what tells a misspelt symbol from a setting that reached its port.
if ffmpeg_lv2 stereo.wav unknown.wav "$stereo_uri" "thresh=-30" >unknown.log 2>&1 \
   && grep -q "Unknown option: <thresh>" unknown.log; then
    pass "ffmpeg names a control the plug-in does not have: $(grep -m1 'Unknown option' unknown.log)"
else
    fail "ffmpeg did not name the unknown control thresh"; show unknown.log
fi

finish
