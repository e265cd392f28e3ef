#!/usr/bin/env bash
# kelvo-render's true-peak limiter (--limit) beside x42's digital peak limiter (x42-dpl, Debian's
# x42-plugins, run by lv2apply with its true-peak mode on) on the same material and ceiling:
# the true peak ffmpeg's ebur128 meter reads on each output, the THD+N of a limited 1 kHz tone,
# and the speed on a 60 s stereo file. Every input is raised by GAIN dB first (float WAV, so
# nothing clips on the way in); Kelvo's compressor is mixed out (--mix 0), so only the limiter
# works. x42-dpl's release is set to Kelvo's 200 ms.
#
#   bench/limiter-compare.sh                 ceiling -1 dBTP, gain +8 dB
#   CEILING=-2 GAIN=12 bench/limiter-compare.sh
#   KELVO_BUILD_DIR=... RUNS=5 bench/limiter-compare.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KELVO_BUILD_DIR:-$root/build}"
render="$build/tools/kelvo-render"
ceiling="${CEILING:--1}"
gain="${GAIN:-8}"
runs="${RUNS:-3}"
dpl="http://gareus.org/oss/lv2/dpl#stereo"

[ -x "$render" ] || { echo "no kelvo-render at $render: build it first" >&2; exit 1; }
for tool in sox ffmpeg /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/common.sh KELVO_BENCH_PACKAGES)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The material, 48 kHz stereo, before the gain.
sox -R -n -r 48000 -c 2 -b 24 "$work/bursts.wav" synth 8 sine 1000 tremolo 2 100 gain -6
sox -R -n -r 48000 -c 2 -b 24 "$work/speech.wav" synth 8 pinknoise tremolo 4 90 tremolo 1.3 70 gain -4
sox -R -n -r 48000 -c 2 -b 24 "$work/music.wav" synth 8 pluck C3 pluck E4 pluck G4 tremolo 3 60 gain -6
sox -R -n -r 48000 -c 2 -b 24 "$work/clipped-noise.wav" synth 8 whitenoise gain 6 gain -8
# fs/4 at 45 degrees: every sample 3 dB under the peaks between them.
sox -R -n -r 48000 -c 2 -b 24 "$work/quarter-rate.wav" synth 8 sine 12000 0 12.5 gain -6 fade 0.05 8 0.05
sox -R -n -r 48000 -c 2 -b 24 "$work/tone-1k.wav" synth 8 sine 1000 gain -6
materials=(bursts speech music clipped-noise quarter-rate tone-1k)

for m in "${materials[@]}"; do
    # ffmpeg's volume filter into float does not clip, as sox's gain would.
    ffmpeg -nostdin -v error -y -i "$work/$m.wav" -af "volume=${gain}dB" -c:a pcm_f32le "$work/$m-in.wav"
done

kelvo() { "$render" "$1" "$2" --mix 0 --limit --true-peak-max "$ceiling" --bits 32 --overwrite --quiet 2>/dev/null; }
x42() {
    ffmpeg -nostdin -v error -y -i "$1" -af "lv2=p=${dpl//:/\\\\:}:c=threshold=$ceiling|truepeak=1|release=0.2" -c:a pcm_f32le "$2"
}

true_peak() {
    ffmpeg -nostdin -hide_banner -i "$1" -af ebur128=peak=true -f null - 2>&1 | awk '/Summary:/ { s = 1 } s && /Peak:/ { print $2 }'
}

# THD+N of the steady middle of a 1 kHz tone: everything but the fundamental (+-3 bins of a
# 4-term Blackman-Harris window), relative to the whole, in dB.
thdn() {
    /usr/bin/python3 - "$1" <<'PY'
import subprocess, sys
import numpy as np
raw = subprocess.run(["sox", sys.argv[1], "-t", "f32", "-c", "1", "-"], capture_output=True, check=True).stdout
x = np.frombuffer(raw, "<f4").astype(np.float64)[48000 * 3 : 48000 * 5]
n = len(x)
k = np.arange(n)
w = 0.35875 - 0.48829 * np.cos(2 * np.pi * k / n) + 0.14128 * np.cos(4 * np.pi * k / n) - 0.01168 * np.cos(6 * np.pi * k / n)
p = np.abs(np.fft.rfft(x * w)) ** 2
f0 = int(round(1000 * n / 48000))
residual = p.sum() - p[f0 - 3 : f0 + 4].sum() - p[:4].sum()
print("%.1f" % (10 * np.log10(residual / p.sum())))
PY
}

printf '%-14s %14s %14s %14s\n' material "input dBTP" "Kelvo dBTP" "x42-dpl dBTP"
for m in "${materials[@]}"; do
    kelvo "$work/$m-in.wav" "$work/$m-kelvo.wav"
    x42 "$work/$m-in.wav" "$work/$m-x42.wav"
    printf '%-14s %14s %14s %14s\n' "$m" "$(true_peak "$work/$m-in.wav")" "$(true_peak "$work/$m-kelvo.wav")" "$(true_peak "$work/$m-x42.wav")"
done
echo
printf 'THD+N of the limited 1 kHz tone (%s dB over the ceiling): Kelvo %s dB, x42-dpl %s dB\n' \
    "$(awk -v g="$gain" -v c="$ceiling" 'BEGIN { printf "%.0f", -6 + g - c }')" "$(thdn "$work/tone-1k-kelvo.wav")" "$(thdn "$work/tone-1k-x42.wav")"

# Speed: 60 s of the speech-like material, best of RUNS; Kelvo without --limit shows what the
# rest of the render (reading, the mixed-out processor, writing) costs.
sox -R -n -r 48000 -c 2 -b 24 "$work/long.wav" synth 60 pinknoise tremolo 4 90 tremolo 1.3 70 gain -4
ffmpeg -nostdin -v error -y -i "$work/long.wav" -af "volume=${gain}dB" -c:a pcm_f32le "$work/long-in.wav"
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
plain=$(best_time "$render" "$work/long-in.wav" "$work/long-plain.wav" --mix 0 --bits 32 --overwrite --quiet)
limited=$(best_time kelvo "$work/long-in.wav" "$work/long-kelvo.wav")
x42time=$(best_time x42 "$work/long-in.wav" "$work/long-x42.wav")
echo
awk -v p="$plain" -v l="$limited" -v x="$x42time" 'BEGIN {
    printf "60 s stereo 48 kHz: kelvo-render --mix 0 %.0fx real time; with --limit %.0fx (the limiter alone about %.0fx); ffmpeg lv2 x42-dpl %.0fx\n",
           60 / p, 60 / l, 60 / (l - p), 60 / x }'
