#!/usr/bin/env bash
# kelvo-render's speed beside sox's compand on the same 60 s stereo 48 kHz file, as multiples
# of real time, in one run. A plain sox copy of the file shows what the file I/O alone costs.
# Then the finishing steps: kelvo-render with --normalize (two passes), to MP3, and with
# --normalize to MP3 (measured on the decoded file, encoded until on target), --target podcast
# to MP3 and to WAV (limited again until on target), and --limit alone to WAV, beside ffmpeg's
# loudnorm filter (when ffmpeg is installed) on the same file, one pass and two (the first
# measures, the second applies it linearly).
#
#   bench/render-speed.sh              uses build/tools/kelvo-render
#   KELVO_BUILD_DIR=... bench/render-speed.sh
#   RUNS=5 bench/render-speed.sh       best of 5 (default 3)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KELVO_BUILD_DIR:-$root/build}"
render="$build/tools/kelvo-render"
runs="${RUNS:-3}"
seconds=60

[ -x "$render" ] || { echo "no kelvo-render at $render: build it first (kelvo_build kelvo-render)" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Pink noise under a slow, deep tremolo: the level swings through the threshold all the time,
# so both compressors keep working rather than idling above or below it.
sox -n -r 48000 -c 2 -b 24 "$work/in.wav" synth "$seconds" pinknoise tremolo 0.5 90 gain -3

# Best of several runs: the machine is shared, and the best run is the least disturbed one.
best_time() {
    local best="" start end t
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        end=$(date +%s.%N)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best="$t"; fi
    done
    echo "$best"
}

# Comparable settings: threshold -18 dB, 4:1, 6 dB knee, 10 ms attack, 120 ms release.
kelvo=$(best_time "$render" --quiet --threshold -18 --ratio 4 --knee 6 --attack 10 --release 120 \
    "$work/in.wav" "$work/kelvo.wav")
compand=$(best_time sox "$work/in.wav" "$work/compand.wav" compand 0.010,0.120 6:-70,-70,-18,-18,0,-13.5)
copy=$(best_time sox "$work/in.wav" "$work/copy.wav")
normalize=$(best_time "$render" --quiet --threshold -18 --ratio 4 --knee 6 --attack 10 --release 120 --normalize -16 \
    "$work/in.wav" "$work/normalized.wav")
mp3=$(best_time "$render" --quiet --threshold -18 --ratio 4 --knee 6 --attack 10 --release 120 "$work/in.wav" "$work/kelvo.mp3")
# To MP3 the loudness is the delivered file's: encoded, decoded, measured and encoded again
# until it is on target.
normalize_mp3=$(best_time "$render" --quiet --threshold -18 --ratio 4 --knee 6 --attack 10 --release 120 --normalize -16 \
    "$work/in.wav" "$work/normalized.mp3")
target_mp3=$(best_time "$render" --quiet --threshold -18 --ratio 4 --knee 6 --attack 10 --release 120 --target podcast \
    "$work/in.wav" "$work/podcast.mp3")
target_wav=$(best_time "$render" --quiet --threshold -18 --ratio 4 --knee 6 --attack 10 --release 120 --target podcast \
    "$work/in.wav" "$work/podcast.wav")
limit=$(best_time "$render" --quiet --threshold -18 --ratio 4 --knee 6 --attack 10 --release 120 --limit \
    "$work/in.wav" "$work/limited.wav")

# loudnorm's documented two-pass use: measure with print_format=json, then hand the figures
# back with linear=true so the second pass applies one gain. Timed as both passes together.
loudnorm_two_pass() {
    local json measured
    json=$(ffmpeg -hide_banner -nostats -i "$1" -af loudnorm=I=-16:TP=-1:LRA=11:print_format=json -f null - 2>&1)
    measured=$(printf '%s\n' "$json" | awk -F'"' '
        $2 == "input_i" { i = $4 } $2 == "input_lra" { l = $4 } $2 == "input_tp" { t = $4 }
        $2 == "input_thresh" { h = $4 } $2 == "target_offset" { o = $4 }
        END { printf "measured_I=%s:measured_LRA=%s:measured_TP=%s:measured_thresh=%s:offset=%s", i, l, t, h, o }')
    ffmpeg -v error -y -i "$1" -af "loudnorm=I=-16:TP=-1:LRA=11:$measured:linear=true" -ar 48000 "$2"
}

loudnorm=""
loudnorm2=""
if command -v ffmpeg >/dev/null; then
    loudnorm=$(best_time ffmpeg -v error -y -i "$work/in.wav" -af loudnorm=I=-16:TP=-1 -ar 48000 "$work/loudnorm.wav")
    loudnorm2=$(best_time loudnorm_two_pass "$work/in.wav" "$work/loudnorm2.wav")
fi

awk -v s="$seconds" -v k="$kelvo" -v c="$compand" -v p="$copy" -v n="$normalize" -v m="$mp3" -v nm="$normalize_mp3" -v tm="$target_mp3" -v tw="$target_wav" -v lim="$limit" -v l="$loudnorm" -v l2="$loudnorm2" 'BEGIN {
    printf "60 s stereo 48 kHz 24-bit WAV, best of %d runs\n", '"$runs"'
    printf "  kelvo-render          %7.3f s  %7.1fx real time\n", k, s / k
    printf "  sox compand           %7.3f s  %7.1fx real time\n", c, s / c
    printf "  sox copy (I/O only)   %7.3f s  %7.1fx real time\n", p, s / p
    printf "kelvo-render / sox compand speed: %.2f\n", c / k
    printf "  kelvo-render --normalize -16  %7.3f s  %7.1fx real time\n", n, s / n
    printf "  kelvo-render to MP3           %7.3f s  %7.1fx real time\n", m, s / m
    printf "  kelvo-render normalised MP3   %7.3f s  %7.1fx real time\n", nm, s / nm
    printf "  kelvo-render --target podcast to MP3  %7.3f s  %7.1fx real time\n", tm, s / tm
    printf "  kelvo-render --target podcast to WAV  %7.3f s  %7.1fx real time\n", tw, s / tw
    printf "  kelvo-render --limit (WAV)            %7.3f s  %7.1fx real time\n", lim, s / lim
    if (l != "") {
        printf "  ffmpeg loudnorm               %7.3f s  %7.1fx real time\n", l, s / l
        printf "  ffmpeg loudnorm two-pass      %7.3f s  %7.1fx real time\n", l2, s / l2
    }
    else print "  ffmpeg loudnorm               (ffmpeg not installed)"
}'
