#!/usr/bin/env bash
# How long kelvo-render takes to plan a batch of 20,000 inputs. The inputs are hard links to one
# tiny WAV file (each its own name, so each its own output); one output exists already, so the
# planner checks every input and every output and then refuses before anything is rendered. The
# time is the whole run (start-up, planning, the refusal): planning alone takes less. The shell's
# expansion of the 20,000 names happens before kelvo-render starts and is not counted.
#
#   bench/plan-speed.sh                 uses build/tools/kelvo-render
#   KELVO_BUILD_DIR=... bench/plan-speed.sh
#   FILES=50000 RUNS=5 bench/plan-speed.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${KELVO_BUILD_DIR:-$root/build}" && pwd)"
render="$build/tools/kelvo-render"
files="${FILES:-20000}"
runs="${RUNS:-3}"

[ -x "$render" ] || { echo "no kelvo-render at $render: build it first (kelvo_build kelvo-render)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" "$files" <<'PY'
import os, struct, sys
work, files = sys.argv[1], int(sys.argv[2])
# 100 frames of 16-bit mono silence at 44.1 kHz.
data = b"\0" * 200
header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16)
with open(os.path.join(work, "one.wav"), "wb") as f:
    f.write(header + b"data" + struct.pack("<I", len(data)) + data)
os.mkdir(os.path.join(work, "in"))
os.mkdir(os.path.join(work, "out"))
for i in range(files):
    os.link(os.path.join(work, "one.wav"), os.path.join(work, "in", "f%06d.wav" % i))
# The last input's output exists: the plan is refused once it is complete.
open(os.path.join(work, "out", "f%06d.wav" % (files - 1)), "w").close()
PY

cd "$work"
# Wall-clock time decides; the CPU time (user + system) beside it shows what the run itself cost
# when the machine is busy with other work.
TIMEFORMAT='%R %U %S'
best="" bestCpu=""
for _ in $(seq "$runs"); do
    status=0
    { time "$render" --quiet --output-dir out in/*.wav 2> err.txt || status=$?; } 2> time.txt
    if [ "$status" -ne 1 ] || ! grep -q "already exists" err.txt; then
        echo "unexpected result (exit $status):" >&2
        cat err.txt >&2
        exit 1
    fi
    read -r wall user system < time.txt
    if [ -z "$best" ] || awk -v t="$wall" -v b="$best" 'BEGIN { exit !(t < b) }'; then
        best="$wall"
        bestCpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')
    fi
done

if [ -n "$(ls out | grep -v "^f$(printf %06d $((files - 1))).wav$")" ]; then
    echo "the refused batch wrote files" >&2
    exit 1
fi

verdict=$(awk -v t="$best" 'BEGIN { print (t < 1.0 ? "under a second" : "NOT under a second") }')
echo "planning $files inputs, best of $runs runs: $best s ($verdict), of which CPU $bestCpu s"
