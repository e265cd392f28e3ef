# Sourced by the tests that run Kelvo's LV2 plug-in in outside hosts: a scratch folder per test,
# the test signal, the settings table turned into kelvo-render's options, and the comparison.
# shellcheck shell=bash

lv2hosts_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
compare_audio=(/usr/bin/python3 "$lv2hosts_dir/compare_audio.py")

passed=0
failed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAILED: $*"; failed=$((failed + 1)); }
show() { [ -s "$1" ] && tail -n 40 "$1" | sed 's/^/    /'; return 0; }
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}

wait_for() { # seconds, then a command that must succeed within that time
    local i limit=$(($1 * 20))
    shift
    for ((i = 0; i < limit; ++i)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# Every test works in a folder of its own, removed afterwards (KELVO_LV2HOSTS_KEEP=1 keeps it).
# Tests add what must end before it goes: cleanup_hooks+=("kill 123").
cleanup_hooks=()
lv2hosts_begin() { # name
    work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-$1.XXXXXX")" || { echo "FAILED: no scratch folder"; exit 1; }
    trap lv2hosts_cleanup EXIT
    trap 'exit 130' INT TERM
    cd "$work" || exit 1
}
lv2hosts_cleanup() {
    local i
    for ((i = ${#cleanup_hooks[@]} - 1; i >= 0; --i)); do eval "${cleanup_hooks[$i]}"; done
    cd /
    if [ "${KELVO_LV2HOSTS_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed (scripts/common.sh lists it)"; exit 1; }
    done
}

# The programme every host renders: bursts from well under to well over the thresholds, different
# on each side so that the linked detector hears both, low and high partials for the detector's
# high-pass, and a first frame that is not zero, which marks where the signal starts in a
# recording. 48 kHz, 32-bit float.
signal_rate=48000
make_signal() { # file, channels (1 or 2), seconds
    local left='(0.05+0.85*lt(mod(t,0.4),0.15))*(0.6*sin(2*PI*80*t)+0.4*cos(2*PI*1000*t))'
    local right='(0.03+0.6*lt(mod(t+0.1,0.3),0.1))*(0.5*sin(2*PI*120*t)+0.5*cos(2*PI*2500*t))'
    local expression="$left|$right"
    [ "$2" = 1 ] && expression="$left"
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
        -i "aevalsrc='$expression':s=$signal_rate:d=$3" -c:a pcm_f32le "$1"
}

# kelvo-render's options for LV2 port values (symbol=value): --list-params gives each id's
# option and, for the mode and the switches, the names their index stands for.
render_options() { # symbol=value...
    "$kelvo_render" --list-params | awk -v settings="$*" '
        NR > 1 { option[$1] = $(NF - 1); range[$1] = $(NF - 4) }
        END {
            count = split(settings, pairs, " ")
            for (i = 1; i <= count; ++i) {
                split(pairs[i], kv, "=")
                if (!(kv[1] in option)) { print "no parameter " kv[1] > "/dev/stderr"; exit 1 }
                value = kv[2]
                if (range[kv[1]] ~ /[|]/) { split(range[kv[1]], names, "|"); value = names[value + 1] }
                print option[kv[1]]; print value
            }
        }'
}

# kelvo-render's output for the same settings, as 32-bit float: what every host must give.
render_reference() { # output, input, symbol=value...
    local output="$1" input="$2" options
    shift 2
    options="$(render_options "$@")" || return 1
    # shellcheck disable=SC2086 # one option or value per line, none with spaces
    "$kelvo_render" --quiet --bits 32 $options "$input" "$output"
}

# The table of settings (cases.txt) as two arrays: case_names and case_settings.
read_cases() {
    case_names=()
    case_settings=()
    local name settings
    while read -r name settings; do
        case "$name" in '' | '#'*) continue ;; esac
        case_names+=("$name")
        case_settings+=("$settings")
    done <"$lv2hosts_dir/cases.txt"
}

# Compares a host's render with the reference and says which, with the comparison's own line.
check_render() { # label, reference, host output, compare_audio.py options...
    local label="$1" reference="$2" output="$3" verdict
    shift 3
    if [ ! -s "$output" ]; then
        fail "$label: the host wrote nothing"
        return 1
    fi
    verdict="$("${compare_audio[@]}" "$reference" "$output" "$@")"
    if [ $? -eq 0 ]; then pass "$label: $verdict"; else fail "$label: $verdict"; return 1; fi
}

# The reference must differ from its input, or an equal render would prove nothing.
check_compresses() { # label, input, reference
    local verdict
    verdict="$("${compare_audio[@]}" --differ "$2" "$3")" || { fail "$1: kelvo-render leaves the signal as it was: $verdict"; return 1; }
}
