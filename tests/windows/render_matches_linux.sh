#!/usr/bin/env bash
# kelvo-render built for Windows, run under Wine, against the same sources built for Linux: the
# same audio out of a table of signals, settings and file formats; the same exit codes and
# messages for damaged files and bad command lines; a non-ASCII file name; the batch form.
#
# Usage: render_matches_linux.sh WINDOWS_RENDER LINUX_RENDER
#   WINDOWS_RENDER  kelvo-render.exe, run through wine in the prefix that WINEPREFIX names
#   LINUX_RENDER    kelvo-render of the Linux build, the reference
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 WINDOWS_RENDER LINUX_RENDER" >&2
    exit 2
fi
passed=0
failed=0
source "$(dirname "$0")/wine_test.sh"

win_render="$(realpath "$1")" linux_render="$(realpath "$2")"
[ -f "$win_render" ] || { echo "FAILED: no $win_render (build kelvo-render in the Windows build)"; exit 1; }
[ -x "$linux_render" ] || { echo "FAILED: no $linux_render (build kelvo-render in the Linux build)"; exit 1; }
for tool in sox ffmpeg cmp /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed"; exit 1; }
done
/usr/bin/python3 -c 'import numpy' 2>/dev/null || { echo "FAILED: python3-numpy is not installed"; exit 1; }

# Both outputs equal within this fraction of the reference's peak.
tolerance=1e-6

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-win-render.XXXXXX")"
cleanup() {
    if [ "${KELVO_WINDOWS_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
# Relative names from here are the same for both programs: no drive letters to translate.
cd "$work"
mkdir linux windows

win() { wine "$win_render" "$@" </dev/null; }
lin() { "$linux_render" "$@" </dev/null; }

# What both programs print, made comparable: Windows' line ends, the program's own name, Wine's
# Z: drive for the root folder and its backslashes, the folders in front of quoted file names,
# and the render's speed, which differs between runs.
normalise() {
    perl -pe '
        s/\r$//;
        s/^kelvo-render(\.exe)?: /kelvo-render: /;
        s{\bZ:(\\[^\x27":]*)}{ (my $path = $1) =~ tr|\\|/|; $path }ge;
        s{\x27[^\x27]*/([^\x27/]*)\x27}{\x27$1\x27}g;
        s/ in [0-9.]+ s \([0-9.]+x real time\)/ in N s (N real time)/;
        s/ rendered in [0-9.]+ s$/ rendered in N s/;
    ' "$1"
}

# Lines that Wine itself prints into a program's output (about the prefix, the display or its
# own debugging channels): they are not the program's, and a Windows user never sees them.
wine_lines='^(wine: |X connection to |[0-9a-f]{4}:(err|fixme|warn|trace):)'
wine_said=0

# The decoded samples of two files as 32-bit floats, compared against the reference's peak.
cat >compare.py <<'EOF'
import sys
import numpy as np

ours = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
reference = np.fromfile(sys.argv[2], dtype="<f4").astype(np.float64)
tolerance = float(sys.argv[3])
if ours.size != reference.size:
    print(f"{ours.size} samples against {reference.size}")
    sys.exit(1)
peak = float(np.max(np.abs(reference))) if reference.size else 0.0
difference = float(np.max(np.abs(ours - reference))) if reference.size else 0.0
relative = difference / peak if peak > 0 else (0.0 if difference == 0 else float("inf"))
if difference == 0:
    print(f"the same samples, peak {peak:.3g}")
else:
    print(f"largest difference {difference:.3g} = {relative:.3g} of the peak {peak:.3g}")
sys.exit(0 if difference <= tolerance * peak else 1)
EOF

# The header's facts as sox reads them: channels, rate, sample format, length in samples.
audio_facts() {
    sox --i "$1" 2>&1 | grep -E '^(Channels|Sample Rate|Precision|Sample Encoding|Duration)' | sed 's/ ~ .*//'
}

identical_rows=()
same_samples_rows=()
close_rows=()

# Compares a Windows output with the Linux one: same header, same samples within the tolerance;
# whether they are the same bytes is reported, not required.
same_audio() { # label, Windows output, Linux output
    local label="$1" ours="$2" reference="$3" verdict
    if [ ! -s "$ours" ]; then fail "$label: the Windows render wrote no $ours"; return 1; fi
    if [ ! -s "$reference" ]; then fail "$label: the Linux render wrote no $reference"; return 1; fi
    if ! diff <(audio_facts "$ours") <(audio_facts "$reference") >facts.diff; then
        fail "$label: the files' formats differ (Windows <, Linux >)"; show_log facts.diff; return 1
    fi
    if ! sox -V1 "$ours" -t f32 ours.f32 || ! sox -V1 "$reference" -t f32 reference.f32; then
        fail "$label: sox cannot decode the outputs"; return 1
    fi
    if ! verdict="$(/usr/bin/python3 compare.py ours.f32 reference.f32 "$tolerance")"; then
        fail "$label: the Windows output differs from the Linux one by more than $tolerance of the peak: $verdict"
        return 1
    fi
    if cmp -s "$ours" "$reference"; then
        pass "$label: the same audio, bit-identical files"
        identical_rows+=("$label")
    elif [[ "$verdict" == "the same samples"* ]]; then
        # A lossless encoder may code the same samples in other ways.
        pass "$label: the same samples ($verdict), not the same file bytes"
        same_samples_rows+=("$label")
    else
        pass "$label: the same audio within $tolerance of the peak, not bit-identical ($verdict)"
        close_rows+=("$label: $verdict")
    fi
}

any_order=0 # 1: the lines may come in any order
runs=0

# Runs both programs with the same arguments (outputs under linux/ and windows/ where the
# arguments say @/); compares their exit codes and what they print. Fails when the exit codes
# differ (or the Linux one is not the expected one), when nothing more can be compared.
run_both() { # label, expected exit code, arguments...
    local label="$1" expected="$2" status_l=0 status_w=0 a
    shift 2
    local args_l=() args_w=()
    for a in "$@"; do args_l+=("${a//@\//linux/}"); args_w+=("${a//@\//windows/}"); done
    # Files of their own for each run: a Wine process that the first run started in the
    # background (the prefix's services) keeps writing into the output it was given.
    runs=$((runs + 1))
    local out="run$runs"
    lin "${args_l[@]}" >"$out-linux.out" 2>"$out-linux.err" || status_l=$?
    win "${args_w[@]}" >"$out-windows.out" 2>"$out-windows.err" || status_w=$?
    if [ "$status_l" -ne "$expected" ]; then
        fail "$label: the Linux render exits with $status_l, not $expected: this case tests nothing"
        show_log "$out-linux.err"
        return 1
    fi
    if [ "$status_w" -ne "$status_l" ]; then
        fail "$label: the Windows render exits with $status_w, the Linux one with $status_l"
        show_log "$out-windows.err"
        return 1
    fi
    local stream
    for stream in out err; do
        normalise "$out-linux.$stream" | sed -E "s#(^|[/ '])linux/#\\1DIR/#g" >"linux.$stream.n"
        normalise "$out-windows.$stream" | sed -E "s#(^|[/ '])windows/#\\1DIR/#g" >"windows.$stream.all"
        grep -Ev "$wine_lines" "windows.$stream.all" >"windows.$stream.n" || true
        wine_said=$((wine_said + $(grep -Ec "$wine_lines" "windows.$stream.all" || true)))
    done
    if [ "$any_order" = 1 ]; then
        # Jobs running at once finish in any order, on either system.
        local f
        for f in linux.out.n windows.out.n linux.err.n windows.err.n; do LC_ALL=C sort -o "$f" "$f"; done
    fi
    # Different lines fail here; what the run wrote is still worth comparing after.
    if ! diff windows.err.n linux.err.n >err.diff || ! diff windows.out.n linux.out.n >out.diff; then
        fail "$label: both exit with $status_l, but print different lines (Windows <, Linux >)"
        show_log err.diff
        show_log out.diff
    else
        pass "$label: both exit with $status_l and print the same $(cat linux.out.n linux.err.n | wc -l) line(s)"
    fi
}

# Wine starts the prefix's services with the first program: let that be none of the cases below.
if ! wine cmd /c exit >wine-start.log 2>&1 </dev/null; then
    echo "FAILED: Wine cannot run a program in $WINEPREFIX"; show_log wine-start.log; exit 1
fi

# --- the inputs ---------------------------------------------------------------------------
# name | sox's output format | what sox synthesises (each input is made once: both programs
# read the same file, noise included)
inputs=(
    "sweep48-stereo24.wav|-r 48000 -c 2 -b 24|synth 3 sine 20-20000 sine 30-15000 gain -3"
    "noise44-mono16.wav|-r 44100 -c 1 -b 16|synth 3 pinknoise gain -4"
    "bursts96-stereo-float.wav|-r 96000 -c 2 -e floating-point -b 32|synth 0.15 sine 300 sine 2000 gain -2 pad 0 0.35 repeat 5"
    "hits48-mono-float.wav|-r 48000 -c 1 -e floating-point -b 32|synth 0.05 whitenoise gain -1 pad 0 0.2 repeat 7"
    "sweep44-stereo24.flac|-r 44100 -c 2 -b 24|synth 2 sine 100-8000 sine 8000-100 gain -1"
    "noise48-stereo16.flac|-r 48000 -c 2 -b 16|synth 2 brownnoise pinknoise gain -3"
    "hot96-stereo-float.wav|-r 96000 -c 2 -e floating-point -b 32|synth 1 sine 440 sine 660 gain 6"
    "sweep44-stereo-double.wav|-r 44100 -c 2 -e floating-point -b 64|synth 1 sine 50-12000 sine 200 gain -2"
    "noise8-mono-ulaw.wav|-r 8000 -c 1 -e u-law|synth 1 pinknoise gain -3"
    "sweep44-stereo-ima.wav|-r 44100 -c 2 -e ima-adpcm|synth 1 sine 100-9000 sine 9000-100 gain -3"
    "noise48-stereo24.w64|-r 48000 -c 2 -b 24|synth 1 brownnoise pinknoise gain -3"
    "sweep48-stereo16.caf|-r 48000 -c 2 -b 16|synth 1 sine 60-16000 sine 440 gain -2"
)
for spec in "${inputs[@]}"; do
    IFS='|' read -r name format synth <<<"$spec"
    # shellcheck disable=SC2086 # the format and the effects are word lists
    sox -V1 -n $format "$name" $synth || { echo "FAILED: sox could not make $name"; exit 1; }
done
# AAC and ALAC, made by ffmpeg bit-exact | name | ffmpeg's inputs | its output options
ffmpeg_inputs=(
    "tone48-stereo-aac.m4a|-f lavfi -i sine=440:d=2:r=48000 -f lavfi -i anoisesrc=d=2:r=48000:a=0.1:seed=3 -filter_complex amerge|-c:a aac -b:a 128k -movflags +faststart -f ipod"
    "tone44-mono-alac24.m4a|-f lavfi -i sine=1000:d=1.5:r=44100|-c:a alac -sample_fmt s32p -f ipod"
    "tone48-stereo.aac|-f lavfi -i sine=300:d=1.5:r=48000 -ac 2|-c:a aac -b:a 96k -f adts"
    "video-first.mov|-f lavfi -i testsrc=d=1:s=64x48 -f lavfi -i sine=500:d=1:r=44100|-map 0:v -map 1:a -c:v mpeg4 -c:a aac -f mov"
)
for spec in "${ffmpeg_inputs[@]}"; do
    IFS='|' read -r name sources encoding <<<"$spec"
    # shellcheck disable=SC2086 # the inputs and options are word lists
    ffmpeg -nostdin -v error -y $sources -fflags +bitexact -flags:a +bitexact $encoding "$name" \
        || { echo "FAILED: ffmpeg could not make $name"; exit 1; }
done

# A state saved by the Linux build, for the Windows one to start from.
lin --quiet --mode fet --threshold -30 --ratio 8 --hpf 60 hits48-mono-float.wav state-render.wav \
    --save-state fet.kelvo 2>/dev/null || { echo "FAILED: the Linux render could not save a state"; exit 1; }

# --- the same audio over a table of settings ----------------------------------------------
# label | input | options | output
rows=(
    "vca, 48 kHz stereo 24-bit WAV|sweep48-stereo24.wav|--mode vca|vca.wav"
    "opto, 44.1 kHz mono 16-bit WAV|noise44-mono16.wav|--mode opto --threshold -30 --ratio 6|opto.wav"
    "fet, 96 kHz stereo float WAV|bursts96-stereo-float.wav|--mode fet --ratio 8 --attack 0.2 --release 60|fet.wav"
    "auto release, 24-bit FLAC in and out|sweep44-stereo24.flac|--mode opto --auto-release on|auto-release.flac"
    "auto gain, 16-bit FLAC to float WAV|noise48-stereo16.flac|--auto-gain on --threshold -24 --bits 32|auto-gain.wav"
    "detector high-pass, mono float WAV to 24-bit FLAC|hits48-mono-float.wav|--mode fet --hpf 150 --bits 24|hpf.flac"
    "blocks of 1 frame|hits48-mono-float.wav|--block 1 --threshold -30 --knee 0|block1.wav"
    "blocks of 64, makeup and mix|sweep48-stereo24.wav|--block 64 --mode fet --makeup 4 --mix 70|block64.wav"
    "blocks of 65536, input gain|bursts96-stereo-float.wav|--block 65536 --mode opto --input 6|block65536.wav"
    "float to 16-bit with TPDF dither|bursts96-stereo-float.wav|--bits 16 --dither tpdf --threshold -20|dither16.wav"
    "24-bit FLAC to 16-bit WAV, no dither|sweep44-stereo24.flac|--bits 16 --dither none --release 400|plain16.wav"
    "over-full-scale float to 16-bit, clipped|hot96-stereo-float.wav|--bits 16 --ratio 1 --makeup 6|clipped16.wav"
    "from a state saved on Linux|hits48-mono-float.wav|--state fet.kelvo --mix 80|state.wav"
    "64-bit float WAV, through libsndfile|sweep44-stereo-double.wav|--mode fet --threshold -24|double.wav"
    "mu-law WAV to 16-bit FLAC, through libsndfile|noise8-mono-ulaw.wav|--mode opto --threshold -30|ulaw.flac"
    "IMA ADPCM WAV, through libsndfile|sweep44-stereo-ima.wav|--threshold -26 --ratio 5|ima.wav"
    "24-bit W64, through libsndfile|noise48-stereo24.w64|--mode vca --threshold -28|w64.wav"
    "16-bit CAF, through libsndfile|sweep48-stereo16.caf|--mode opto --auto-release on|caf.wav"
    "AAC in M4A, through FFmpeg's decoder|tone48-stereo-aac.m4a|--mode opto --threshold -26|aac.wav"
    "24-bit ALAC in M4A to FLAC|tone44-mono-alac24.m4a|--mode fet --bits 24|alac.flac"
    "ADTS AAC|tone48-stereo.aac|--threshold -30 --ratio 5|adts.wav"
    "the AAC of a MOV whose first stream is video|video-first.mov|--mode vca|mov.wav"
)
for row in "${rows[@]}"; do
    IFS='|' read -r label input options output <<<"$row"
    # shellcheck disable=SC2086 # the options are a word list
    if run_both "$label" 0 --quiet $options "$input" "@/$output"; then
        same_audio "$label" "windows/$output" "linux/$output" || true
    fi
done

# The state written is the same bytes, numbers formatted alike.
if run_both "--save-state" 0 --quiet --mode opto --attack 3.7 --release 333.5 --auto-gain on \
       noise44-mono16.wav @/saved.wav --save-state @/saved.kelvo; then
    if cmp -s windows/saved.kelvo linux/saved.kelvo; then
        pass "--save-state: the Windows render writes the same state file as the Linux one"
    else
        fail "--save-state: the state files differ"
        cmp windows/saved.kelvo linux/saved.kelvo | sed 's/^/    | /' || true
    fi
fi

# --- what the programs say ----------------------------------------------------------------
run_both "--version" 0 --version || true
run_both "--list-params" 0 --list-params || true
run_both "--help" 0 --help || true

# --- damaged files and bad command lines --------------------------------------------------
# Cut off after 1000 bytes: the header promises three seconds.
head -c 1000 sweep48-stereo24.wav >truncated.wav
# A header that claims no channels at all (the fmt chunk's channel count, at offset 22).
cp sweep48-stereo24.wav zero-channels.wav
printf '\x00\x00' | dd of=zero-channels.wav bs=1 seek=22 conv=notrunc status=none
[ "$(od -An -tu2 -j22 -N2 zero-channels.wav | tr -d ' ')" = 0 ] || { echo "FAILED: could not write zero-channels.wav"; exit 1; }
# Text, not audio, under an audio file's name.
for _ in $(seq 40); do printf 'this is not audio at all '; done >garbage.wav

# An M4A cut in half (its index first, so the start still plays), and one cut inside its index.
size=$(stat -c %s tone48-stereo-aac.m4a)
head -c $((size / 2)) tone48-stereo-aac.m4a >cut.m4a
head -c 200 tone48-stereo-aac.m4a >no-index.m4a

# label | expected exit code | arguments
damaged=(
    "an M4A cut short|0|--quiet cut.m4a @/cut-m4a-out.wav"
    "an M4A cut inside its index|1|--quiet no-index.m4a @/no-index-out.wav"
    "a truncated WAV|0|--quiet truncated.wav @/truncated-out.wav"
    "a WAV header claiming 0 channels|1|--quiet zero-channels.wav @/zero-out.wav"
    "a file of garbage|1|--quiet garbage.wav @/garbage-out.wav"
    "a missing file|1|--quiet no-such-file.wav @/missing-out.wav"
    "an unknown option|2|--quiet --frobnicate sweep48-stereo24.wav @/unknown-out.wav"
    "a value out of the option's range|2|--quiet --block 0 sweep48-stereo24.wav @/block-out.wav"
    "an unknown mode|2|--quiet --mode tube sweep48-stereo24.wav @/mode-out.wav"
    "no OUTPUT|2|--quiet sweep48-stereo24.wav"
    "a folder as --state|1|--quiet --state linux sweep48-stereo24.wav @/folder-state-out.wav"
)
for case in "${damaged[@]}"; do
    IFS='|' read -r label expected args <<<"$case"
    # shellcheck disable=SC2086 # the arguments are a word list
    run_both "$label" "$expected" $args || continue
    out="$(grep -o '@/[^ ]*' <<<"$args" || true)"
    out="${out#@/}"
    [ -n "$out" ] || continue
    if [ "$expected" -eq 0 ]; then
        same_audio "$label" "windows/$out" "linux/$out" || true
    elif [ -e "windows/$out" ]; then
        fail "$label: the Windows render left $out behind after failing"
    else
        pass "$label: the Windows render writes nothing, as the Linux one"
    fi
done

# --- a non-ASCII name, in and out ---------------------------------------------------------
name="entrevista-ñandú.wav"
cp sweep48-stereo24.wav "$name"
if run_both "non-ASCII names" 0 --quiet --mode opto "$name" "@/salida-ñandú.flac"; then
    if [ -f "windows/salida-ñandú.flac" ]; then
        pass "non-ASCII names: the output has its name, spelt in UTF-8"
        same_audio "non-ASCII names" "windows/salida-ñandú.flac" "linux/salida-ñandú.flac" || true
    else
        fail "non-ASCII names: no windows/salida-ñandú.flac; the folder holds: $(cd windows && find . -maxdepth 1 -type f -printf '%P  ')"
    fi
fi

# FFmpeg opens the file by its name: an M4A's non-ASCII name too.
cp tone48-stereo-aac.m4a "entrevista-ñandú.m4a"
if run_both "non-ASCII M4A name" 0 --quiet "entrevista-ñandú.m4a" "@/salida-ñandú-aac.wav"; then
    same_audio "non-ASCII M4A name" "windows/salida-ñandú-aac.wav" "linux/salida-ñandú-aac.wav" || true
fi

# --- the batch form -----------------------------------------------------------------------
mkdir -p linux/batch windows/batch
any_order=1
batch_inputs=(sweep48-stereo24.wav noise48-stereo16.flac hits48-mono-float.wav "$name")
if run_both "batch, --output-dir with --jobs 2" 0 --quiet --jobs 2 --mode fet --threshold -26 \
       --suffix -kelvo --save-state .state --output-dir @/batch "${batch_inputs[@]}"; then
    (cd linux/batch && find . -type f | LC_ALL=C sort) >batch-linux.list
    (cd windows/batch && find . -type f | LC_ALL=C sort) >batch-windows.list
    if [ "$(wc -l <batch-linux.list)" -ne $((2 * ${#batch_inputs[@]})) ]; then
        fail "batch: the Linux render did not write an output and a state per input"; show_log batch-linux.list
    elif ! diff batch-windows.list batch-linux.list >batch.diff; then
        fail "batch: the two folders hold different files (Windows <, Linux >)"; show_log batch.diff
    else
        pass "batch: both folders hold the same $(wc -l <batch-linux.list) files"
        while IFS= read -r file; do
            file="${file#./}"
            case "$file" in
                *.state)
                    if cmp -s "windows/batch/$file" "linux/batch/$file"; then
                        pass "batch: $file is the same bytes"
                    else
                        fail "batch: $file differs"
                    fi ;;
                *) same_audio "batch: $file" "windows/batch/$file" "linux/batch/$file" || true ;;
            esac
        done <batch-linux.list
    fi
fi
any_order=0

if [ "$wine_said" -gt 0 ]; then
    echo "note: Wine printed $wine_said line(s) of its own into the Windows render's output, left out of the comparisons"
fi
echo "bit-identical to the Linux render: ${#identical_rows[@]}"
for row in "${identical_rows[@]}"; do echo "    $row"; done
echo "the same samples in files that differ: ${#same_samples_rows[@]}"
for row in "${same_samples_rows[@]}"; do echo "    $row"; done
echo "equal within $tolerance of the peak only: ${#close_rows[@]}"
for row in "${close_rows[@]}"; do echo "    $row"; done
finish
