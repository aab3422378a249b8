#!/usr/bin/env bash
# Runs the tests of a build that each need something of the whole machine to themselves (a JACK
# server's registry and metadata in /dev/shm, an X display, the window lock in /tmp, the program's
# single-instance lock in /var/tmp) side by side: each test in namespaces of its own (mount, network,
# process), where those folders are fresh and empty and nothing of another test's is seen. Where the
# machine does not allow that (not root, or no unshare), they run one at a time, as before.
#
#   scripts/run-apart.sh <build dir> <jobs> <ctest selection>...
#     e.g. scripts/run-apart.sh build/test 4 -LE window -R 'OnJack[.]'
#
# Prints each failed test's output, then a closing line as ctest's ("N% tests passed, ...") and
# exits non-zero when a test failed. HARVO_APART=0 runs them one at a time whatever the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
jobs=$2
shift 2

can_run_apart() {
    [ "${HARVO_APART:-1}" != 0 ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null &&
        command -v ip >/dev/null &&
        unshare --mount --net --pid --fork --propagation private true 2>/dev/null
}

if ! can_run_apart; then
    exec ctest --test-dir "$build" --output-on-failure -j 1 --timeout 600 "$@"
fi

# The tests' numbers, as ctest lists them ("  Test #12: Name").
mapfile -t numbers < <(ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#\([0-9]*\):.*/\1/p')
total=${#numbers[@]}
if [ "$total" -eq 0 ]; then
    echo "run-apart: no tests match: $*" >&2
    exit 1
fi

logs=$(mktemp -d /tmp/harvo-apart-XXXXXX)
# The checkout itself may lie below one of the folders made fresh (a clone in /tmp): it is held
# aside before they are, and put back at its place in the fresh one.
top=$(pwd -P)
build=$(cd "$build" && pwd -P)
export build logs top
run_one() {
    local number=$1
    if unshare --mount --net --pid --fork --mount-proc --propagation private sh -c '
        ip link set lo up
        mount --bind "$1" /mnt
        for d in /dev/shm /tmp /var/tmp; do mount -t tmpfs -o mode=1777 tmpfs "$d"; done
        case "$1" in /dev/shm/* | /tmp/* | /var/tmp/*) mkdir -p "$1" && mount --bind /mnt "$1" ;; esac
        exec ctest --test-dir "$2" --output-on-failure --timeout 600 -I "$3,$3"' sh "$top" "$build" "$number" \
        >"$logs/$number.log" 2>&1; then
        echo "passed" >"$logs/$number.result"
    else
        echo "failed" >"$logs/$number.result"
    fi
    # The test's name, its result and its time, as ctest says them, without the dots between.
    sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) [ .]*\(.*\)$/\1  \2/p' "$logs/$number.log" | head -n 1
}
export -f run_one

start=$(date +%s)
printf '%s\n' "${numbers[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

failed=0
for number in "${numbers[@]}"; do
    if [ "$(cat "$logs/$number.result" 2>/dev/null)" != passed ]; then
        failed=$((failed + 1))
        echo "=== failed: test #$number"
        cat "$logs/$number.log"
    fi
done
passed=$((total - failed))
echo
echo "$((passed * 100 / total))% tests passed, $failed tests failed out of $total"
echo "Total Test time (real) = $(($(date +%s) - start)) sec"
rm -rf "$logs"
[ "$failed" -eq 0 ]
