# Sourced by the tests that run a private JACK server (dummy driver).
#
# JACK keeps a registry of its servers in shared memory with room for eight names. A server
# that ends without its own shutdown (killed, crashed, its machine's session torn down) keeps
# its entry, and JACK reclaims a dead entry only for a server of the same name; the tests name
# their servers uniquely, so such entries pile up until no server can start ("Too many servers
# already active"). While no JACK server runs at all, every entry is dead: the registry and the
# segments it lists can go, and the next server makes them anew.

kelvo_jack_clear_stale_registry() {
    if pgrep -x 'jackd|jackdbus|jackdmp' >/dev/null 2>&1; then
        return 0
    fi
    find /dev/shm -maxdepth 1 -user "$(id -u)" \( -name 'jack-*' -o -name 'jack_*' \) \
        -exec rm -rf {} + 2>/dev/null
    return 0
}

# Ends a JACK server so that it takes its own registry entry out: a polite signal, time to
# shut down, and only then a kill.
kelvo_jack_stop_server() { # pid
    local pid="$1" i
    kill "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 50; ++i)); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}
