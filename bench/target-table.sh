#!/usr/bin/env bash
# The README's table of named targets: each target on 20 s of sox-made material at Kelvo's
# default settings and on the README's 80 s episode at the README's settings for it, written as
# WAV, FLAC, MP3 and Opus, the delivered file measured by ffmpeg's
# ebur128=peak=true (integrated loudness and true peak), the limiter's largest reduction and
# the verdict taken from kelvo-render's own --report. Deterministic: sox -R, the same bytes
# every run.
#
#   bench/target-table.sh              uses build/tools/kelvo-render
#   KELVO_BUILD_DIR=... bench/target-table.sh
#   FORMATS="mp3 opus" bench/target-table.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KELVO_BUILD_DIR:-$root/build}"
render="$build/tools/kelvo-render"
formats="${FORMATS:-wav flac mp3 opus}"

[ -x "$render" ] || { echo "no kelvo-render at $render: build it first (kelvo_build kelvo-render)" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox -R -n -r 48000 -c 2 -b 24 "$work/speech-like.wav" synth 20 pinknoise tremolo 4 90 tremolo 1.3 70 vol 0.5
sox -R -n -r 48000 -c 2 -b 24 "$work/music-like.wav" synth 20 pluck C3 pluck E4 pluck G4 tremolo 3 60 vol 0.6
# The README's episode: a quiet guest from 0:25 and a loud stretch at 0:43.
n=0
for part in "25 -20" "18 -34" "12 -10" "25 -20"; do
    set -- $part
    n=$((n + 1))
    sox -R -n -r 48000 -c 2 -b 24 "$work/part-$n.wav" synth "$1" pinknoise sinc 120-5000 \
        tremolo 4.3 95 tremolo 0.17 70 gain -n "$2"
done
sox "$work/part-1.wav" "$work/part-2.wav" "$work/part-3.wav" "$work/part-4.wav" "$work/episode.wav"
materials="speech-like music-like episode"
# The settings each material is rendered with: Kelvo's defaults, and the README's for its episode.
settings() { [ "$1" = episode ] && echo "--threshold -38 --ratio 4 --attack 5 --release 150 --makeup 9"; true; }

# ffmpeg's summary: "I: -16.0 LUFS" and, under "True peak:", "Peak: -1.3 dBFS".
measure() {
    ffmpeg -hide_banner -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 |
        awk '/Summary:/ { s = 1 } s && $1 == "I:" { i = $2 } s && $1 == "Peak:" { p = $2 }
             END { printf "%.1f %.1f\n", i, p }'
}

# One column of kelvo-render's CSV report, by its header's name.
report_column() {
    awk -F, -v name="$2" 'NR == 1 { for (c = 1; c <= NF; c++) if ($c == name) col = c; next }
                          { print $col }' "$1"
}

label() { case "$1" in opus) echo Opus ;; *) echo "${1^^}" ;; esac; }

declare -A rows
done_names=""
echo "| target | material | format | loudness (ffmpeg) | true peak (ffmpeg) | limiter's largest reduction | verdict |"
echo "|---|---|---|---|---|---|---|"
for target in podcast ebu-r128 atsc-a85 streaming; do
    unit=LUFS
    [ "$target" = atsc-a85 ] && unit=LKFS
    for format in $formats; do
        for material in $materials; do
            out="$work/$target-$material.$format"
            # shellcheck disable=SC2046 # the settings are words
            "$render" --quiet $(settings "$material") --target "$target" --report "$work/report.csv" "$work/$material.wav" "$out" \
                >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
            read -r loudness peak < <(measure "$out")
            reduction=$(report_column "$work/report.csv" limit_largest_reduction_db)
            met=$(report_column "$work/report.csv" target_met)
            if awk -v r="$reduction" 'BEGIN { exit !(r == "" || r + 0 <= 0) }'; then
                reduction=none
            else
                reduction=$(awk -v r="$reduction" 'BEGIN { printf "%.2f dB", r }')
            fi
            verdict=misses
            [ "$met" = yes ] && verdict=meets
            rows["$format $material"]=$(printf "%s %s | %s dBTP | %s | %s" "$loudness" "$unit" "$peak" "$reduction" "$verdict")
        done
    done
    # Formats whose files measure alike share a row: lossless output reads the same.
    for format in $formats; do
        names=""
        for other in $formats; do
            alike=yes
            for material in $materials; do
                [ "${rows["$other $material"]}" = "${rows["$format $material"]}" ] || alike=no
            done
            [ "$alike" = yes ] || continue
            [ -n "$names" ] && names="$names, "
            names="$names$(label "$other")"
        done
        case ",$done_names," in *",$names,"*) continue ;; esac
        done_names="$done_names,$names"
        for material in $materials; do
            echo "| $target | $material | $names | ${rows["$format $material"]} |"
        done
    done
    done_names=""
done
