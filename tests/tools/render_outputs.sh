#!/usr/bin/env bash
# kelvo-render's outputs over a table of signals and settings, kept so that two builds can be
# compared byte for byte: every mode and switch, every output format, the batch form, meters,
# reports, plots, states, presets, dither, block sizes, channel counts, sample rates and the
# command line's errors. Each case keeps its files with the stdout, stderr and exit status of
# every command (the folder's own path replaced by @DIR@).
#
# Usage: render_outputs.sh render KELVO_RENDER DIR    render every case into DIR (made; must not exist)
#        render_outputs.sh compare DIR_A DIR_B         exit 0 when both hold the same bytes
#        render_outputs.sh check KELVO_RENDER [REFERENCE]
#            render into a scratch folder and compare it with REFERENCE (a folder rendered by
#            another build; default $KELVO_REFERENCE_RENDER); without one, render twice and
#            compare the two, which finds output that depends on the run rather than on the input.
set -uo pipefail

die() { echo "render_outputs: $*" >&2; exit 2; }

# Inputs, made with sox's repeatable random numbers (-R) and encoded by ffmpeg without its
# version in the files, so that every run makes the same bytes.
make_inputs() {
    local dir="$1"
    mkdir -p "$dir"
    (
        cd "$dir" || exit 1
        set -e
        # Noise under a tremolo: level changes for the detector to follow, every frequency.
        sox -R -n -r 48000 -c 2 -b 24 stereo48.wav synth 3 pinknoise tremolo 3 90 gain -6
        sox -R -n -r 44100 -c 1 -b 16 mono44.wav synth 2.5 pinknoise tremolo 2 80 gain -8
        sox -R -n -r 96000 -c 2 -e floating-point -b 32 stereo96f.wav synth 2 pinknoise tremolo 5 95 gain -4
        sox -R -n -r 48000 -c 3 -b 24 three48.wav synth 2 pinknoise tremolo 4 90 gain -6
        # A sweep with silences: a steady tone the knee and the release shape, and an edge.
        sox -R -n -r 44100 -c 2 -b 16 sweep44.wav synth 2 sine 60-6000 gain -3 pad 0.3 0.5
        # Bursts: attack and release at their clearest.
        sox -R -n -r 48000 -c 2 -b 16 burst.raw.wav synth 0.08 whitenoise gain -2 pad 0 0.32 repeat 6
        mv burst.raw.wav burst48.wav
        sox -R -n -r 48000 -c 2 -b 16 quiet48.wav synth 3 pinknoise tremolo 1 60 gain -32
        sox -R stereo48.wav -b 16 stereo48.aiff
        sox -R stereo48.wav -b 24 stereo48.flac
        sox -R mono44.wav -b 16 mono44.flac
        ffmpeg -nostdin -v error -i stereo48.wav -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
            -c:a libvorbis -q:a 4 -serial_offset 7 stereo48.ogg
        ffmpeg -nostdin -v error -i sweep44.wav -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
            -c:a libmp3lame -b:a 160k sweep44.mp3
        ffmpeg -nostdin -v error -i stereo48.wav -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
            -c:a libopus -b:a 96k -serial_offset 7 stereo48.opus
        sox -R mono44.wav -r 22050 mono22.wav
        ffmpeg -nostdin -v error -i mono22.wav -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
            -c:a libmp3lame -q:a 4 mono22.mp3
        sox -R stereo96f.wav -b 24 stereo96.flac
        sox -R stereo48.wav -b 8 stereo48-8bit.wav
        sox -R three48.wav -b 24 three48.aiff
        head -c 150000 stereo48.flac > cut48.flac
        # Two Ogg Vorbis streams one after the other, as a chained stream is.
        ffmpeg -nostdin -v error -i burst48.wav -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
            -c:a libvorbis -q:a 2 -serial_offset 9 burst48.ogg
        cat stereo48.ogg burst48.ogg > chained48.ogg
        # Files under another format's name: the content decides.
        cp stereo48.flac flac-named.wav
        cp sweep44.mp3 mp3-named.ogg
        cp stereo48.opus opus-named.mp3
        cp stereo48.aiff aiff-named.flac
        cp stereo48.ogg ogg-named.opus
        # Damage: a cut-off WAV and Ogg and MP3 files with bytes overwritten in the middle.
        head -c 200000 stereo48.wav > cut48.wav
        cp stereo48.ogg damaged48.ogg
        printf '%*s' 3000 '' | tr ' ' 'Z' | dd of=damaged48.ogg bs=1 seek=20000 conv=notrunc status=none
        cp sweep44.mp3 damaged44.mp3
        printf '%*s' 2000 '' | tr ' ' 'Z' | dd of=damaged44.mp3 bs=1 seek=12000 conv=notrunc status=none
        printf 'not audio at all\n' > text.wav
    ) || die "could not make the inputs in $dir (sox and ffmpeg are needed)"
}

# The cases: a name, then the commands run in the case's own folder. "run ARGS..." runs
# kelvo-render and keeps what it printed; inputs are in ../in. One case may hold several runs
# (a state saved, then loaded) and shell commands that set up the next run.
cases() {
    cat <<'EOF'
mode-vca            run ../in/stereo48.wav out.wav --mode vca --threshold -30 --ratio 6
mode-opto           run ../in/stereo48.wav out.wav --mode opto --threshold -30 --ratio 6
mode-fet            run ../in/stereo48.wav out.wav --mode fet --threshold -30 --ratio 6
mode-upper          run ../in/burst48.wav out.wav --mode=FET --ratio=20 --attack=0.05
defaults            run ../in/stereo48.wav out.wav
every-parameter     run ../in/stereo48.wav out.wav --mode fet --input 3 --threshold -25 --ratio 8 --attack 0.5 --release 40 --knee 12 --makeup 4 --mix 70 --hpf 120
auto-release-vca    run ../in/burst48.wav out.wav --mode vca --auto-release on --threshold -30
auto-release-opto   run ../in/burst48.wav out.wav --mode opto --auto-release on --threshold -30
auto-release-fet    run ../in/burst48.wav out.wav --mode fet --auto-release on --threshold -30
auto-gain-vca       run ../in/stereo48.wav out.wav --mode vca --auto-gain on --threshold -35 --ratio 10
auto-gain-opto      run ../in/stereo48.wav out.wav --mode opto --auto-gain on --threshold -35
auto-gain-fet       run ../in/stereo48.wav out.wav --mode fet --auto-gain on --auto-release on --threshold -35
switches-off        run ../in/stereo48.wav out.wav --auto-gain off --auto-release off
attack-release      run ../in/burst48.wav fast.wav --attack 0.01 --release 5 --threshold -30 ; run ../in/burst48.wav slow.wav --attack 200 --release 2000 --threshold -30
knee-hard-soft      run ../in/sweep44.wav hard.wav --knee 0 --threshold -20 ; run ../in/sweep44.wav soft.wav --knee 24 --threshold -20
mix-dry-half        run ../in/stereo48.wav dry.wav --mix 0 --threshold -40 ; run ../in/stereo48.wav half.wav --mix 50 --threshold -40
hpf                 run ../in/sweep44.wav out.wav --hpf 300 --threshold -30
input-makeup        run ../in/stereo48.wav out.wav --input -18 --makeup 24 --threshold -50
clamped             run ../in/stereo48.wav out.wav --ratio 50 --threshold -80 --attack 0.001 --hpf 1000 --mix 150
later-wins          run ../in/stereo48.wav out.wav --ratio 2 --ratio 12 --mode opto --mode vca
after-dashes        run -- ../in/stereo48.wav out.wav
quiet               run --quiet ../in/stereo48.wav out.wav
wav-16              run ../in/stereo48.wav out.wav --bits 16
wav-24              run ../in/mono44.wav out.wav --bits 24
wav-32f             run ../in/stereo48.wav out.wav --bits 32
wav-follow-float    run ../in/stereo96f.wav out.wav
aiff                run ../in/stereo48.wav out.aiff ; run ../in/mono44.wav out16.aif --bits 16 ; run ../in/stereo48.wav out24.aif --bits 24
flac                run ../in/stereo48.wav out.flac ; run ../in/mono44.wav out16.flac --bits 16 ; run ../in/stereo96f.wav out24.flac --bits 24
ogg                 run ../in/stereo48.wav out.ogg ; run ../in/mono44.wav q0.ogg --quality 0 ; run ../in/stereo96f.wav q10.ogg --quality 10
mp3-default         run ../in/stereo48.wav out.mp3 ; run ../in/mono44.wav mono.mp3
mp3-cbr             run ../in/stereo48.wav b64.mp3 --mp3-bitrate 64 ; run ../in/sweep44.wav b320.mp3 --mp3-bitrate 320 --title "A sweep"
mp3-vbr             run ../in/stereo48.wav v0.mp3 --mp3-vbr 0 ; run ../in/mono44.wav v5.mp3 --mp3-vbr 5 ; run ../in/sweep44.wav v9.mp3 --mp3-vbr 9
opus                run ../in/stereo48.wav out.opus ; run ../in/mono44.wav mono.opus ; run ../in/stereo96f.wav b24.opus --opus-bitrate 24 ; run ../in/sweep44.wav b128.opus --opus-bitrate 128 --title "Swept"
read-formats        run ../in/stereo48.aiff aiff.wav ; run ../in/stereo48.flac flac.wav ; run ../in/mono44.flac mono-flac.flac ; run ../in/stereo48.ogg ogg.wav ; run ../in/sweep44.mp3 mp3.wav ; run ../in/stereo48.opus opus.wav
read-chained        run ../in/chained48.ogg chained.wav ; run ../in/chained48.ogg chained.ogg --loudness
read-misnamed       run ../in/flac-named.wav flac.wav ; run ../in/mp3-named.ogg mp3.wav ; run ../in/opus-named.mp3 opus.wav ; run ../in/aiff-named.flac aiff.wav ; run ../in/ogg-named.opus ogg.wav
read-to-coded       run ../in/stereo48.ogg ogg.ogg ; run ../in/sweep44.mp3 mp3.mp3 ; run ../in/stereo48.opus opus.opus ; run ../in/stereo48.opus opus.flac
read-more-formats   run ../in/mono22.mp3 mono22.wav ; run ../in/stereo96.flac stereo96.wav ; run ../in/stereo48-8bit.wav eight.wav ; run ../in/stereo48-8bit.wav eight.flac ; run ../in/three48.aiff three.aiff ; run ../in/mono22.mp3 mono22.opus
damaged             run ../in/cut48.flac cut-flac.wav ; run ../in/cut48.wav cut.wav ; run ../in/damaged48.ogg ogg.wav ; run ../in/damaged44.mp3 mp3.wav ; run ../in/text.wav text-out.wav
dither              run ../in/stereo48.wav none.wav --bits 16 --dither none ; run ../in/stereo48.wav tpdf.wav --bits 16 --dither tpdf ; run ../in/stereo48.wav tpdf24.wav --bits 24 --dither TPDF ; run ../in/stereo96f.wav default16.flac --bits 16 ; run ../in/mono44.wav none.aiff --dither none
clipping            run ../in/stereo48.wav out.wav --bits 16 --makeup 24 --threshold 0 --ratio 1
blocks              run ../in/burst48.wav b1.wav --block 1 ; run ../in/burst48.wav b64.wav --block 64 ; run ../in/burst48.wav b333.wav --block 333 ; run ../in/burst48.wav b4096.wav --block 4096 ; run ../in/burst48.wav b65536.wav --block 65536
channels-rates      run ../in/mono44.wav mono44.wav --threshold -30 ; run ../in/stereo48.wav stereo48.wav --threshold -30 ; run ../in/three48.wav three48.wav --threshold -30 ; run ../in/stereo96f.wav stereo96.wav --threshold -30 ; run ../in/three48.wav three48.flac --bits 16
meters              run ../in/stereo48.wav out.wav --meters meters.csv --threshold -30 ; run ../in/mono44.wav mono.wav --meters mono.csv --block 1024
loudness            run ../in/stereo48.wav out.wav --loudness ; run ../in/mono44.wav mono.flac --loudness --quiet
report              run ../in/stereo48.wav out.wav --report report.csv ; run ../in/three48.wav three.wav --report three.csv --loudness
normalize           run ../in/quiet48.wav n16.wav --normalize -16 ; run ../in/quiet48.wav n23.wav --normalize -23 --true-peak-max -3 --report n23.csv ; run ../in/stereo48.wav ceiling.wav --normalize -6 --true-peak-max -1 --loudness
normalize-coded     run ../in/quiet48.wav n.ogg --normalize -18 ; run ../in/quiet48.wav n.mp3 --normalize -14 --true-peak-max -1.5 ; run ../in/quiet48.wav n.opus --normalize -20 ; run ../in/mono44.wav n.flac --normalize -16 --bits 16
limit               run ../in/stereo48.wav l6.wav --normalize -6 --limit --report l6.csv ; run ../in/quiet48.wav lq.flac --normalize -23 --limit --bits 16 ; run ../in/stereo48.wav alone.mp3 --limit --true-peak-max -2 --makeup 12 --loudness
target              run --list-targets ; run ../in/stereo48.wav p.wav --target podcast --report p.csv ; run ../in/quiet48.wav e.mp3 --target ebu-r128 --normalize -30 --strict
plot                run ../in/stereo48.wav out.wav --plot levels.png --threshold -30 ; run ../in/burst48.wav small.wav --plot small.png --plot-size 400x200 ; run ../in/mono44.wav big.wav --plot big.png --plot-size 2000X600 --normalize -16
state               run ../in/stereo48.wav saved.wav --mode opto --ratio 7 --auto-gain on --save-state saved.state ; run ../in/stereo48.wav loaded.wav --state saved.state ; run ../in/stereo48.wav changed.wav --state saved.state --ratio 2 --save-state changed.state
state-broken        printf 'no state here' > broken.state ; run ../in/stereo48.wav out.wav --state broken.state ; run ../in/stereo48.wav out2.wav --state missing.state
preset              run ../in/stereo48.wav spoken.wav --preset "Spoken Voice" ; run ../in/burst48.wav drums.wav --preset "drum bus" ; run ../in/stereo48.wav override.wav --preset "Mix Bus Glue" --ratio 8 --mode fet ; run ../in/mono44.wav catcher.wav --preset "FET Peak Catcher" --save-state catcher.state
every-preset        run ../in/sweep44.wav lv.wav --preset "Lead Vocal" ; run ../in/sweep44.wav bass.wav --preset Bass ; run ../in/sweep44.wav gl.wav --preset "Gentle Leveller"
batch               mkdir -p out ; run_unordered ../in/stereo48.wav ../in/mono44.wav ../in/sweep44.wav --output-dir out --jobs 2
batch-all           mkdir -p out ; run_unordered ../in/stereo48.wav ../in/mono44.wav ../in/three48.wav ../in/sweep44.mp3 --output-dir out --suffix -k --format flac --jobs 3 --meters -m.csv --plot .png --save-state .state --report report.csv --loudness --mode fet --threshold -30 ; sort_lines report.csv
batch-jobs          mkdir -p one four ; run ../in/stereo48.wav ../in/mono44.wav ../in/burst48.wav ../in/sweep44.wav --output-dir one --jobs 1 --loudness --report one.csv ; run_unordered ../in/stereo48.wav ../in/mono44.wav ../in/burst48.wav ../in/sweep44.wav --output-dir four --jobs 4 --loudness
batch-formats       mkdir -p mp3 opus ogg aiff wav ; run_unordered ../in/stereo48.wav ../in/mono44.wav --output-dir mp3 --format mp3 --mp3-vbr 2 ; run_unordered ../in/stereo48.wav ../in/mono44.wav --output-dir opus --format OPUS --opus-bitrate 48 ; run_unordered ../in/stereo48.wav ../in/mono44.wav --output-dir ogg --format ogg --quality 3 ; run_unordered ../in/stereo48.wav ../in/mono44.wav --output-dir aiff --format aiff --bits 16 ; run_unordered ../in/stereo48.wav ../in/mono44.wav --output-dir wav --format wav --bits 32
batch-normalize     mkdir -p out ; run_unordered ../in/quiet48.wav ../in/stereo48.wav --output-dir out --suffix .n --normalize -16 --true-peak-max -2 --report n.csv ; sort_lines n.csv
batch-overwrite     mkdir -p out ; run_unordered ../in/stereo48.wav ../in/mono44.wav --output-dir out ; run_unordered ../in/stereo48.wav ../in/mono44.wav --output-dir out --ratio 9 ; run_unordered ../in/stereo48.wav ../in/mono44.wav --output-dir out --ratio 9 --overwrite
batch-failures      mkdir -p out same coded ; run_unordered ../in/stereo48.wav ../in/text.wav ../in/missing.wav --output-dir out ; run_unordered ../in/stereo48.wav ../in/stereo48.aiff --output-dir same ; run_unordered ../in/sweep44.mp3 --output-dir coded
batch-errors        mkdir -p out ; run_unordered --output-dir out ; run_unordered ../in/stereo48.wav --output-dir "" ; run_unordered ../in/stereo48.wav --output-dir out --suffix a/b ; run_unordered ../in/stereo48.wav --output-dir out --meters a/m.csv ; run_unordered ../in/stereo48.wav --output-dir out --plot x/.png ; run_unordered ../in/stereo48.wav --output-dir out --jobs 0 ; run_unordered ../in/stereo48.wav --output-dir out --format mp4 ; run_unordered ../in/stereo48.wav --output-dir nofolder
information         run --help ; run -h ; run --version ; run --list-params ; run --list-presets ; run --help=yes ; run --version extra
usage-errors        run ; run ../in/stereo48.wav ; run a b c ; run --foo ../in/stereo48.wav out.wav ; run ../in/stereo48.wav out.wav --ratio ; run ../in/stereo48.wav out.wav --ratio abc ; run ../in/stereo48.wav out.wav --ratio inf ; run ../in/stereo48.wav out.wav --ratio 1e40 ; run ../in/stereo48.wav out.wav --mode tube ; run ../in/stereo48.wav out.wav --auto-gain yes ; run ../in/stereo48.wav out.wav --quiet=1
value-errors        run ../in/stereo48.wav out.wav --block 0 ; run ../in/stereo48.wav out.wav --block 65537 ; run ../in/stereo48.wav out.wav --bits 8 ; run ../in/stereo48.wav out.wav --dither rect ; run ../in/stereo48.wav out.wav --quality 11 ; run ../in/stereo48.wav out.ogg --quality -1 ; run ../in/stereo48.wav out.wav --normalize -80 ; run ../in/stereo48.wav out.wav --normalize 1 ; run ../in/stereo48.wav out.wav --true-peak-max -1 ; run ../in/stereo48.wav out.wav --normalize -16 --true-peak-max -31 ; run ../in/stereo48.wav out.mp3 --mp3-bitrate 100 ; run ../in/stereo48.wav out.mp3 --mp3-vbr 10 ; run ../in/stereo48.wav out.mp3 --mp3-vbr 2 --mp3-bitrate 128 ; run ../in/stereo48.wav out.opus --opus-bitrate 5 ; run ../in/stereo48.wav out.opus --opus-bitrate 257
option-errors       run ../in/stereo48.wav out.wav --plot levels.jpg ; run ../in/stereo48.wav out.wav --plot .png ; run ../in/stereo48.wav out.wav --plot-size 10x10 ; run ../in/stereo48.wav out.wav --plot-size wide ; run ../in/stereo48.wav out.wav --preset Nothing ; run ../in/stereo48.wav out.wav --preset Bass --state x.state ; run ../in/stereo48.wav out.wav --suffix -x ; run ../in/stereo48.wav out.wav --format wav ; run ../in/stereo48.wav out.wav --jobs 2 ; run ../in/stereo48.wav out.wav --overwrite ; run ../in/stereo48.wav out.xyz ; run ../in/stereo48.wav out.wav --quality 3 ; run ../in/stereo48.wav out.flac --bits 32 ; run ../in/stereo48.wav out.wav --mp3-bitrate 128 ; run ../in/stereo48.wav out.ogg --opus-bitrate 64 ; run ../in/stereo48.wav out.wav --title x
render-errors       run ../in/missing.wav out.wav ; run ../in/stereo48.wav ../in/stereo48.wav ; run ../in/stereo48.wav nofolder/out.wav ; touch exists.wav ; run ../in/stereo48.wav exists.wav ; run ../in/stereo48.wav out.wav --report nofolder/r.csv ; run ../in/stereo48.wav out.wav --meters nofolder/m.csv
EOF
}

# Ogg streams get a random serial number from their writer: each is replaced by the stream's
# place in the file (1, 2, ...) and every page's checksum made anew, so that the rest, the
# encoded audio, can be compared byte for byte.
fix_ogg_serials() {
    /usr/bin/python3 - "$@" <<'PYTHON'
import sys

def crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table

TABLE = crc_table()

def crc(data):
    r = 0
    for b in data:
        r = ((r << 8) & 0xFFFFFFFF) ^ TABLE[((r >> 24) & 0xFF) ^ b]
    return r

for path in sys.argv[1:]:
    data = bytearray(open(path, "rb").read())
    serials, pos = {}, 0
    while pos + 27 <= len(data) and data[pos:pos + 4] == b"OggS":
        segments = data[pos + 26]
        length = 27 + segments + sum(data[pos + 27:pos + 27 + segments])
        serial = bytes(data[pos + 14:pos + 18])
        data[pos + 14:pos + 18] = serials.setdefault(serial, len(serials) + 1).to_bytes(4, "little")
        data[pos + 22:pos + 26] = b"\0\0\0\0"
        data[pos + 22:pos + 26] = crc(data[pos:pos + length]).to_bytes(4, "little")
        pos += length
    open(path, "wb").write(data)
PYTHON
}

# One case in its folder: every run's output kept as run-N.stdout, run-N.stderr and run-N.status.
# "run_unordered" is for the batch form with several jobs, whose lines come in the order the
# files finish: it keeps them sorted. "sort_lines FILE..." does the same to a report.
run_case() {
    local binary="$1" dir="$2" name="$3" commands="$4"
    local folder="$dir/$name"
    mkdir -p "$folder"
    printf '%s\n' "$commands" > "$folder/commands"
    (
        cd "$folder" || exit 1
        count=0
        run() {
            count=$((count + 1))
            "$binary" "$@" > "run-$count.stdout" 2> "run-$count.stderr" < /dev/null
            echo $? > "run-$count.status"
        }
        sort_lines() {
            local file
            for file in "$@"; do
                [ -f "$file" ] && LC_ALL=C sort -o "$file" "$file"
            done
        }
        run_unordered() {
            run "$@"
            sort_lines "run-$count.stdout" "run-$count.stderr"
        }
        eval "$commands"
    )
    # The folder's own path and the time a render took are all that differ between two runs.
    local file
    while IFS= read -r -d '' file; do
        sed -i -E -e "s|$dir|@DIR@|g" \
            -e 's/ in [0-9.]+ s \([0-9.]+x real time\)/ in @SECONDS@ s (@SPEED@x real time)/g' \
            -e 's/ in [0-9]+\.[0-9]+ s$/ in @SECONDS@ s/' "$file"
    done < <(find "$folder" -type f \( -name 'run-*.std*' -o -name '*.csv' \) -print0)
    find "$folder" -type f \( -name '*.ogg' -o -name '*.opus' \) -print0 | xargs -0 -r bash -c 'fix_ogg_serials "$@"' fix
    return 0
}

render_all() {
    local binary="$1" dir="$2"
    [ -x "$binary" ] || die "$binary is not a program"
    [ -e "$dir" ] && die "$dir exists: give a new folder"
    binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
    mkdir -p "$dir" || die "cannot make $dir"
    dir="$(cd "$dir" && pwd)"
    make_inputs "$dir/in"
    export -f run_case fix_ogg_serials
    # The cases are independent: up to four at once, each in its own folder.
    cases | while read -r name commands; do
        printf '%s\0%s\0' "$name" "$commands"
    done | xargs -0 -n 2 -P 4 bash -c 'run_case "$0" "$1" "$2" "$3"' "$binary" "$dir"
    local runs files
    runs="$(cat "$dir"/*/run-*.status | wc -l)"
    files="$(find "$dir" -type f | wc -l)"
    echo "rendered $(cases | wc -l) cases, $runs commands, $files files into $dir"
}

# Byte for byte: the same files on both sides, each with the same bytes. Names the first
# differing byte of every file that differs, and the commands of its case.
compare_all() {
    local a="$1" b="$2" differences=0 files=0
    [ -d "$a" ] && [ -d "$b" ] || die "compare needs two folders"
    local only
    only="$(diff <(cd "$a" && find . -type f | sort) <(cd "$b" && find . -type f | sort) | grep '^[<>]')"
    if [ -n "$only" ]; then
        echo "files on one side only (< $a, > $b):"
        echo "$only"
        differences=$((differences + $(echo "$only" | wc -l)))
    fi
    local file
    while IFS= read -r file; do
        [ -f "$b/$file" ] || continue
        files=$((files + 1))
        if ! cmp -s "$a/$file" "$b/$file"; then
            differences=$((differences + 1))
            local first case
            first="$(cmp -l "$a/$file" "$b/$file" 2>/dev/null | head -n 1)"
            [ -n "$first" ] || first="$(cmp "$a/$file" "$b/$file" 2>&1 | head -n 1)"
            case="${file#./}"
            case="${case%%/*}"
            echo "differs: $file (first differing byte, 1-based, then octal values: $first)"
            [ -f "$a/$case/commands" ] && echo "  commands of $case: $(cat "$a/$case/commands")"
        fi
    done < <(cd "$a" && find . -type f | sort)
    echo "compared $files files: $differences differences"
    [ $differences -eq 0 ]
}

case "${1:-}" in
    render)
        [ $# -eq 3 ] || die "usage: render_outputs.sh render KELVO_RENDER DIR"
        render_all "$2" "$3"
        ;;
    compare)
        [ $# -eq 3 ] || die "usage: render_outputs.sh compare DIR_A DIR_B"
        compare_all "$2" "$3"
        ;;
    check)
        [ $# -ge 2 ] || die "usage: render_outputs.sh check KELVO_RENDER [REFERENCE]"
        scratch="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-render-outputs.XXXXXX")" || die "no scratch folder"
        trap 'rm -rf "$scratch"' EXIT
        render_all "$2" "$scratch/first" > /dev/null || exit 1
        reference="${3:-${KELVO_REFERENCE_RENDER:-}}"
        if [ -n "$reference" ]; then
            compare_all "$reference" "$scratch/first"
        else
            render_all "$2" "$scratch/second" > /dev/null || exit 1
            compare_all "$scratch/first" "$scratch/second"
        fi
        ;;
    *)
        die "usage: render_outputs.sh render KELVO_RENDER DIR | compare DIR_A DIR_B | check KELVO_RENDER [REFERENCE]"
        ;;
esac
