# shellcheck shell=bash
# What the runs of the test suite share, sourced by scripts/test.sh and scripts/repeat-tests.sh:
# the options of the sanitizers the test build is made with, and the clean-up of what JACK keeps
# for the whole machine.

# LeakSanitizer's scan at exit reads every thread's dynamic thread-local storage; an entry left by
# a plug-in module that has been unloaded makes the scan itself die now and then ("Tracer caught
# signal 11"). Not tracking that storage keeps every other leak check.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_odr_violation=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# What LeakSanitizer passes over: what the libraries of others keep to the program's end.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/lsan-suppressions.txt"

# JACK keeps two things for the whole machine that outlive a server. Its registry holds eight
# servers, and an entry left by a killed server is freed only when a server of the same name
# starts again. Its metadata database is one for every server and client of a user: each client
# opens it, and a server deletes it when it ends, even while others use it, which can leave it
# locked for good (every client then waits in jack_client_open). While no JACK server runs, both
# hold only what earlier runs left, so they go and JACK makes them afresh. A jackd that has ended
# and is not reaped yet (a zombie, which a test that died leaves to an init process that reaps it
# late or never) is no server: it holds neither.
clear_jack_leftovers() {
    local stat line command state
    for stat in /proc/[0-9]*/stat; do
        { read -r line <"$stat"; } 2>/dev/null || continue
        # "pid (command) state ...": the command may hold spaces and parentheses.
        command=${line#*(}
        command=${command%)*}
        state=${line##*) }
        state=${state%% *}
        case "$command" in
            jackd | jackdbus) [ "$state" = Z ] || return 0 ;;
        esac
    done
    rm -rf /dev/shm/jack-shm-registry "/dev/shm/jack_db-$(id -u)" || true
}
