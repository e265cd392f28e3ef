#!/usr/bin/env bash
# Kelvo in jalv's console on a JACK server with the dummy driver, driven as a user drives it:
#   - `-c SYMBOL=VALUE` on the command line, for every line of the settings table;
#   - `set SYMBOL VALUE` typed at its prompt, for one line of the table;
#   - `preset URI` for every factory preset jalv lists (`presets`), each equal to
#     kelvo-render --preset with the preset's name.
# Every instance runs at once on one server; a player and a recorder of our own feed them all and
# record them from the same frame on (kelvo_jack_play_record), with the server freewheeling as a
# DAW's export makes it, so every recording must equal kelvo-render's render sample for sample,
# whatever the JACK period and however loaded the machine.
# Usage: jalv_test.sh KELVO_RENDER LV2_DIR URI PLAY_RECORD PERIOD
set -uo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/../jack_server.sh"
[ $# -eq 5 ] || { echo "usage: $0 KELVO_RENDER LV2_DIR URI PLAY_RECORD PERIOD" >&2; exit 2; }
kelvo_render="$(realpath "$1")" lv2_dir="$(realpath "$2")" uri="$3" play_record="$(realpath "$4")" period="$5"
need_tools jalv jackd jack_lsp ffmpeg
export LV2_PATH="$lv2_dir"
lv2hosts_begin lv2-jalv

# --- a private JACK server; it goes last, after every client ----------------------------------
server="kelvo-jalv-$$-$RANDOM"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
unset JACK_PROMISCUOUS_SERVER
kelvo_jack_clear_stale_registry
jackd --no-realtime -n "$server" -d dummy -r "$signal_rate" -p "$period" >jackd.log 2>&1 &
jackd_pid=$!
cleanup_hooks+=("kelvo_jack_stop_server $jackd_pid")
if ! wait_for 10 bash -c 'jack_lsp 2>/dev/null | grep -q system:playback_1'; then
    fail "the JACK server with the dummy driver did not start"; show jackd.log; finish; exit
fi

make_signal signal.wav 2 1 && ffmpeg -nostdin -hide_banner -loglevel error -i signal.wav -f f32le signal.f32 \
    || { fail "ffmpeg cannot make the test signal"; finish; exit; }

# jalv names its JACK ports after the plug-in's ports: its audio inputs and outputs, in order.
ports_of() { # name, input|output
    timeout 5 jack_lsp -p 2>/dev/null | awk -v client="$1:" -v kind="$2," '
        index($0, client) == 1 { port = $0; next }
        port != "" && $0 ~ ("properties: " kind) { print port }
        { port = "" }'
}
jalv_ready() { # name
    [ "$(ports_of "$1" input | wc -l)" -eq 2 ] && [ "$(ports_of "$1" output | wc -l)" -eq 2 ]
}

# Every jalv this test starts reads its prompt's lines from a pipe the test holds open, and ends
# with the test, however that ends: its input closed, as Ctrl-D ends it, and only then a signal.
# Clients that close before the server does let it shut down cleanly and leave nothing in JACK's
# registry (tests/jack_server.sh).
declare -A jalv_fd jalv_pid
stop_jalv() {
    local name
    for name in "${!jalv_fd[@]}"; do exec {jalv_fd[$name]}>&-; done
    for name in "${!jalv_pid[@]}"; do
        wait_for 5 bash -c "! kill -0 ${jalv_pid[$name]} 2>/dev/null" || kill "${jalv_pid[$name]}" 2>/dev/null
    done
    wait "${jalv_pid[@]}" 2>/dev/null
    jalv_fd=() jalv_pid=()
}
cleanup_hooks+=(stop_jalv)
start_jalv() { # name, jalv options...
    local name="$1" fd
    shift
    mkfifo "$name.in"
    # Line-buffered, so that the log shows each line as jalv writes it.
    stdbuf -oL jalv -n "$name" "$@" "$uri" <"$name.in" >"$name.log" 2>&1 &
    jalv_pid[$name]=$!
    exec {fd}>"$name.in"
    jalv_fd[$name]=$fd
}
# jalv writes "symbol = value" for every control it takes: at start, after -c, set and preset.
echoes() { grep -Ec "^(> )*$2 = " "$1.log"; } # name, symbol
# Types a line at jalv's prompt and waits for the echo of the symbol it ends with.
type_line() { # name, line, symbol
    local before
    before="$(echoes "$1" "$3")"
    echo "$2" >&"${jalv_fd[$1]}"
    wait_for 10 bash -c "[ \$(grep -Ec '^(> )*$3 = ' '$1.log') -gt $before ]" \
        || { fail "jalv $1 did not take '$2'"; show "$1.log"; return 1; }
}

read_cases
takes=()
labels=()
references=()
add_take() { # name, label, reference
    takes+=("$1") labels+=("$2") references+=("$3")
}

# --- -c SYMBOL=VALUE, every line of the table -------------------------------------------------
for i in "${!case_names[@]}"; do
    read -ra settings <<<"${case_settings[$i]}"
    render_reference "ref-$i.wav" signal.wav "${settings[@]}" 2>/dev/null
    options=()
    for setting in "${settings[@]}"; do options+=(-c "$setting"); done
    start_jalv "c$i" "${options[@]}"
    add_take "c$i" "-c ${case_settings[$i]}" "ref-$i.wav"
done

# --- set SYMBOL VALUE at the prompt, for the FET line ------------------------------------------
for i in "${!case_names[@]}"; do [ "${case_names[$i]}" = fet ] && set_case=$i; done
start_jalv set
add_take set "set ${case_settings[$set_case]} at the prompt" "ref-$set_case.wav"

# --- presets: the list, then each by its URI alone, as a user types it from that list ----------
start_jalv list
wait_for 20 jalv_ready list && echo presets >&"${jalv_fd[list]}" && wait_for 10 grep -q ' (.*)$' list.log
sleep 0.2
mapfile -t preset_lines < <(grep -oE 'https?://[^ ]+ \(.*\)$' list.log)
preset_count="$("$kelvo_render" --list-presets | grep -c .)"
if [ "${#preset_lines[@]}" -eq "$preset_count" ]; then
    pass "jalv lists the $preset_count factory presets kelvo-render has"
else
    fail "jalv lists ${#preset_lines[@]} presets, kelvo-render $preset_count"; show list.log
fi
for i in "${!preset_lines[@]}"; do
    preset="${preset_lines[$i]}"
    label="${preset#* (}"
    label="${label%)}"
    "$kelvo_render" --quiet --bits 32 --preset "$label" signal.wav "ref-p$i.wav" 2>/dev/null
    start_jalv "p$i"
    add_take "p$i" "preset $preset" "ref-p$i.wav"
done

# --- every instance ready and set, then the signal through all of them at once ------------------
ready=()
for t in "${!takes[@]}"; do
    name="${takes[$t]}"
    wait_for 20 jalv_ready "$name" || { fail "${labels[$t]}: jalv did not open its JACK ports"; show "$name.log"; continue; }
    case "$name" in
        set)
            ok=1
            for setting in ${case_settings[$set_case]}; do
                type_line set "set ${setting%%=*} ${setting#*=}" "${setting%%=*}" || ok=0
            done
            [ $ok = 1 ] || continue ;;
        # A preset sets every control; jalv echoes them in port order, autoGain last.
        p*) type_line "$name" "preset ${preset_lines[${name#p}]%% *}" autoGain || continue ;;
    esac
    ready+=("$t")
done

# jack_lsp may come back empty-handed on a loaded machine: each take's ports are asked for until
# both lists are whole.
take_ports() { # name; sets inputs and outputs
    inputs="$(ports_of "$1" input | tr '\n' ' ')" outputs="$(ports_of "$1" output | tr '\n' ' ')"
    [ "$(wc -w <<<"$inputs")" -eq 2 ] && [ "$(wc -w <<<"$outputs")" -eq 2 ]
}
arguments=()
recorded=()
for t in "${ready[@]}"; do
    wait_for 20 take_ports "${takes[$t]}" || { fail "${labels[$t]}: jack_lsp does not list jalv's ports"; continue; }
    # shellcheck disable=SC2086 # two port names each
    arguments+=(--take "${takes[$t]}.f32" --to $inputs --from $outputs)
    recorded+=("$t")
done
if [ ${#recorded[@]} -gt 0 ]; then
    "$play_record" signal.f32 2 --freewheel --timeout 30 "${arguments[@]}" >play-record.log 2>&1
    status=$?
    if [ $status -eq 1 ]; then
        fail "playing through jalv failed"; show play-record.log
    else
        for t in "${recorded[@]}"; do check_render "${labels[$t]}" "${references[$t]}" "${takes[$t]}.f32"; done
    fi
fi
for name in "${takes[@]}"; do
    kill -0 "${jalv_pid[$name]}" 2>/dev/null || { fail "jalv $name ended before its input closed"; show "$name.log"; }
done

# The settings reached the sound: each line's render differs from the defaults' render.
render_reference ref-defaults.wav signal.wav 2>/dev/null
for i in "${!case_names[@]}"; do
    "${compare_audio[@]}" --differ ref-defaults.wav "ref-$i.wav" >/dev/null \
        || fail "-c ${case_settings[$i]} renders as the defaults do: its comparison proves nothing"
done

finish
