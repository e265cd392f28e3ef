#!/usr/bin/env bash
# Kelvo as GStreamer elements: GStreamer's lv2 plug-in registers the stereo and the mono plug-in
# under names made from their URIs, gst-inspect-1.0 shows every control port as a property, and
# a gst-launch-1.0 pipeline that sets them renders each line of the settings table exactly as
# kelvo-render does.
# Usage: gstreamer_test.sh KELVO_RENDER LV2_DIR STEREO_URI MONO_URI
set -uo pipefail
source "$(dirname "$0")/common.sh"
[ $# -eq 4 ] || { echo "usage: $0 KELVO_RENDER LV2_DIR STEREO_URI MONO_URI" >&2; exit 2; }
kelvo_render="$(realpath "$1")" lv2_dir="$(realpath "$2")" stereo_uri="$3" mono_uri="$4"
need_tools gst-launch-1.0 gst-inspect-1.0 ffmpeg
export LV2_PATH="$lv2_dir"
lv2hosts_begin lv2-gstreamer
# A registry of this test's own: GStreamer writes what it found there.
export GST_REGISTRY="$work/registry.bin" GST_REGISTRY_FORK=no

# GStreamer names an LV2 element after its URI: the scheme goes, and every other character that
# is not a letter or a digit becomes '-'.
element_of() { # URI
    sed -e 's|^[a-z]*://||' -e 's|[^A-Za-z0-9]|-|g' <<<"$1"
}

gst-inspect-1.0 lv2 >plugins.log 2>&1
for uri in "$stereo_uri" "$mono_uri"; do
    element="$(element_of "$uri")"
    if ! grep -q "^ *$element: " plugins.log; then
        fail "GStreamer does not register $uri as $element"; grep -i kelvo plugins.log; continue
    fi
    gst-inspect-1.0 "$element" >"$element.log" 2>&1
    missing=()
    for symbol in $("$kelvo_render" --list-params | awk 'NR > 1 { print $1 }'); do
        grep -Eq "^  $symbol +: " "$element.log" || missing+=("$symbol")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        pass "GStreamer registers $element with a property for every parameter"
    else
        fail "$element has no property for ${missing[*]}"; show "$element.log"
    fi
done

gst_render() { # element, input, output, symbol=value...
    local element="$1" input="$2" output="$3"
    shift 3
    gst-launch-1.0 -q filesrc location="$input" ! wavparse ! audioconvert ! "$element" "$@" \
        ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink location="$output"
}

read_cases
for layout in stereo mono; do
    if [ $layout = stereo ]; then uri="$stereo_uri" channels=2; else uri="$mono_uri" channels=1; fi
    element="$(element_of "$uri")"
    make_signal "$layout.wav" $channels 1.5 || { fail "ffmpeg cannot make the $layout test signal"; continue; }
    for i in "${!case_names[@]}"; do
        label="$layout ${case_names[$i]} (${case_settings[$i]})"
        read -ra settings <<<"${case_settings[$i]}"
        render_reference "ref-$layout-$i.wav" "$layout.wav" "${settings[@]}" 2>"ref-$i.log" \
            || { fail "$label: kelvo-render failed"; show "ref-$i.log"; continue; }
        check_compresses "$label" "$layout.wav" "ref-$layout-$i.wav" || continue
        # gst-launch-1.0 takes property=value as it is: the mode by its index, the switches as 0/1.
        if ! gst_render "$element" "$layout.wav" "gst-$layout-$i.wav" "${settings[@]}" >"gst-$i.log" 2>&1 \
           || grep -qiE "warning|error" "gst-$i.log"; then
            fail "$label: the pipeline failed"; show "gst-$i.log"; continue
        fi
        check_render "$label" "ref-$layout-$i.wav" "gst-$layout-$i.wav"
    done
done

finish
