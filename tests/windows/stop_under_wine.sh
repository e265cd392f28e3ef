#!/usr/bin/env bash
# kelvo-render built for Windows stopped by Ctrl-C partway through, under Wine: Wine hands the
# SIGINT its process gets to the program's console handler as CTRL_C_EVENT, as a console does
# for Ctrl-C. The render must stop between chunks with exit 130, print what the Linux build
# prints, and leave nothing behind: no output, no companion, no temporary file.
#
# Usage: stop_under_wine.sh WINDOWS_RENDER LINUX_RENDER
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 WINDOWS_RENDER LINUX_RENDER" >&2
    exit 2
fi
passed=0
failed=0
source "$(dirname "$0")/wine_test.sh"

win_render="$(realpath "$1")" linux_render="$(realpath "$2")"
work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-win-stop.XXXXXX")"
cleanup() {
    if [ "${KELVO_WINDOWS_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
cd "$work"

# Long enough that the render is still going when the first temporary file appears.
sox -n -r 48000 -c 2 -b 16 long-a.wav synth 600 pinknoise 2>/dev/null
sox -n -r 48000 -c 2 -b 16 long-b.wav synth 600 brownnoise 2>/dev/null

# Starts a render in FOLDER, sends SIGINT once it has opened its first temporary file, and leaves
# its exit status in status and what it printed in FOLDER.err.
interrupt() { # folder, program..., -- arguments...
    local folder="$1"; shift
    local program=()
    while [ "$1" != -- ]; do program+=("$1"); shift; done
    shift
    mkdir -p "$folder"
    (cd "$folder" && exec "${program[@]}" "$@" </dev/null >"../$folder.out" 2>"../$folder.err") &
    local pid=$! i
    for ((i = 0; i < 300; ++i)); do
        find "$folder" -name '.*.tmp' | grep -q . && break
        sleep 0.05
    done
    kill -INT "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
}

cases=(
    "one file|../long-a.wav out.flac --meters out.csv --save-state out.state"
    "a batch of two, --jobs 2|--jobs 2 --format flac --meters -meters.csv --output-dir . ../long-a.wav ../long-b.wav"
)
for row in "${cases[@]}"; do
    label="${row%%|*}"
    read -r -a args <<<"${row#*|}"
    rm -rf linux windows linux.err windows.err
    interrupt linux "$linux_render" -- "${args[@]}"
    linux_status=$status
    interrupt windows wine "$win_render" -- "${args[@]}"
    windows_status=$status

    if [ "$linux_status" -ne 130 ]; then
        fail "$label: the Linux render exits with $linux_status, not 130: the stop came too late to test"
        show_log linux.err
        continue
    fi
    if [ "$windows_status" -eq 130 ]; then
        pass "$label: Ctrl-C stops kelvo-render.exe with exit 130"
    else
        fail "$label: kelvo-render.exe exits with $windows_status after Ctrl-C, not 130"
        show_log windows.err
    fi
    left="$(cd windows && find . -mindepth 1 | LC_ALL=C sort)"
    if [ -z "$left" ]; then
        pass "$label: nothing left behind, temporary files included"
    else
        fail "$label: files left behind after Ctrl-C: $(echo "$left" | tr '\n' ' ')"
    fi
    # The program's own last line, without Wine's notes about its drives or the time it took.
    last_line() { grep -v -E '^wine: ' "$1" | tail -n 1 | sed -E 's/\r$//; s/ in [0-9.]+ s$/ in N s/'; }
    said_linux="$(last_line linux.err)"
    said_windows="$(last_line windows.err)"
    if [ -n "$said_linux" ] && [ "$said_windows" = "$said_linux" ]; then
        pass "$label: it says what the Linux build says: $said_windows"
    else
        fail "$label: it says '$said_windows' where the Linux build says '$said_linux'"
    fi
done

finish
