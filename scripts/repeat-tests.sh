#!/usr/bin/env bash
# Runs the tests of a build whose names match a regular expression (ctest -R) again and again, one
# at a time as CI runs the JACK tests, and prints the tally: for each test the runs, passes and
# failures, and where the logs of the failed runs are kept. A race passes most runs, so a test
# that guards one is repeated (50 times and more), with a build beside it to load the machine.
#
#   scripts/repeat-tests.sh [options] <regex>
#     --build <dir>       the build whose tests run (default build/test, the sanitizer build)
#     --runs <n>          how many times (default 50)
#     --exclude <regex>   leaves out the tests it matches (ctest -E)
#     --jobs <n>          tests run at once (default 1; the OnJack tests need 1)
#     --beside <dir>      builds that build folder from clean, again and again, while the tests
#                         run (with no compiler cache, so that it compiles for real); a folder
#                         not configured yet is configured as the optimised build with its tests
#     --beside-jobs <n>   the build's parallel jobs (default 2)
#     --logs <dir>        where the logs of failed runs go (default a fresh folder in /tmp)
#     --keep-logs         keeps the logs of the runs that passed too
#     --keep-jack-state   leaves JACK's machine-wide state alone between runs (see below)
#
# It exports the sanitizer options scripts/test.sh does, and between runs clears what JACK keeps
# for the whole machine while no JACK server runs (scripts/test-env.sh), as scripts/test.sh does
# before its runs. Exits 0 when every run of every test passed.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

build=build/test
runs=50
exclude=
jobs=1
beside=
beside_jobs=2
logs=
keep_jack=no
keep_logs=no
regex=
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --exclude) exclude=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --beside) beside=$2; shift 2 ;;
        --beside-jobs) beside_jobs=$2; shift 2 ;;
        --logs) logs=$2; shift 2 ;;
        --keep-jack-state) keep_jack=yes; shift ;;
        --keep-logs) keep_logs=yes; shift ;;
        -h | --help) usage ;;
        -*) echo "repeat-tests: unknown option $1" >&2; usage ;;
        *)
            [ -z "$regex" ] || usage
            regex=$1
            shift
            ;;
    esac
done
[ -n "$regex" ] || usage
case "$runs$jobs$beside_jobs" in *[!0-9]*) usage ;; esac
[ -f "$build/CTestTestfile.cmake" ] || {
    echo "repeat-tests: $build holds no built tests" >&2
    exit 2
}

. scripts/test-env.sh

selection=(--test-dir "$build" -R "$regex")
[ -z "$exclude" ] || selection+=(-E "$exclude")
count=$(ctest "${selection[@]}" -N 2>/dev/null | sed -n 's/^Total Tests: //p')
if [ "${count:-0}" -eq 0 ]; then
    echo "repeat-tests: no test of $build matches '$regex'" >&2
    exit 2
fi

made_logs=no
if [ -z "$logs" ]; then
    logs=$(mktemp -d /tmp/harvo-repeat-XXXXXX)
    made_logs=yes
else
    mkdir -p "$logs"
fi
logs=$(cd "$logs" && pwd) # ctest takes a relative path from the build folder
tally="$logs/tally.tsv"
: >"$tally"

# The build beside the runs: in a session of its own, so that it ends with its compilers.
beside_pid=
stop_beside() {
    if [ -n "$beside_pid" ]; then
        kill -TERM -- "-$beside_pid" 2>/dev/null || true
        wait "$beside_pid" 2>/dev/null || true
        beside_pid=
    fi
}
trap stop_beside EXIT
trap 'exit 130' INT TERM
if [ -n "$beside" ]; then
    if [ ! -f "$beside/CMakeCache.txt" ]; then
        cmake -S . -B "$beside" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHARVO_BUILD_TESTS=ON \
            -DHARVO_BUILD_BENCH=OFF >"$logs/beside-configure.log"
    fi
    # shellcheck disable=SC2016 # the loop's own arguments
    CCACHE_DISABLE=1 setsid bash -c '
        while :; do
            cmake --build "$1" --clean-first -j "$2" >"$3" 2>&1 || true
            sleep 1
        done' beside-build "$beside" "$beside_jobs" "$logs/beside-build.log" &
    beside_pid=$!
fi

echo "repeat-tests: $count test(s) matching '$regex' in $build, $runs runs${beside:+, $beside built beside them}"
failed_runs=()
for ((run = 1; run <= runs; run++)); do
    [ "$keep_jack" = yes ] || clear_jack_leftovers
    name=$(printf 'run-%03d' "$run")
    status=0
    junit="$logs/$name.xml"
    # The whole output of every test is kept (ctest shortens it to 1 kB for one that passed).
    ctest "${selection[@]}" -j "$jobs" --timeout 600 --output-on-failure --output-junit "$junit" \
        --test-output-size-passed 100000000 --test-output-size-failed 100000000 \
        >"$logs/$name.log" 2>&1 || status=$?
    # One line per test of the run: its name and how it ended ("run" when it passed).
    sed -n 's/^[[:space:]]*<testcase name="\([^"]*\)".* status="\([a-z]*\)".*/\2\t\1/p' "$junit" 2>/dev/null |
        sed 's/&quot;/"/g; s/&apos;/'"'"'/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' |
        awk -F '\t' -v run="$run" '{ print run "\t" $1 "\t" $2 }' >>"$tally"
    if [ "$status" -ne 0 ]; then
        failed_runs+=("$name")
        echo "run $run: failed ($logs/$name.log)"
    else
        [ "$keep_logs" = yes ] || rm -f "$logs/$name.log" "$junit"
        echo "run $run: passed"
    fi
done
stop_beside

echo
echo "repeat-tests: $runs runs of $count test(s) matching '$regex' in $build${beside:+, $beside built beside them}"
awk -F '\t' '
    {
        runs[$3]++
        if ($2 == "run") passed[$3]++
        else if ($2 == "fail") { failed[$3]++; which[$3] = which[$3] sprintf(" run-%03d.log", $1) }
        else other[$3]++
    }
    END {
        printf "%6s %6s %6s  %s\n", "runs", "passed", "failed", "test"
        for (test in runs) {
            line = sprintf("%6d %6d %6d  %s", runs[test], passed[test], failed[test], test)
            if (failed[test]) line = line "  (" substr(which[test], 2) ")"
            if (other[test]) line = line "  (" other[test] " not run or skipped)"
            print line
        }
    }' "$tally" | { IFS= read -r header; echo "$header"; sort -k4; }
if [ ${#failed_runs[@]} -eq 0 ]; then
    echo "every run passed"
    if [ "$keep_logs" = yes ]; then
        echo "the runs' logs are in $logs"
    else
        rm -f "$tally" "$logs/beside-configure.log" "$logs/beside-build.log"
        [ "$made_logs" = no ] || rmdir "$logs" 2>/dev/null || true
    fi
    exit 0
fi
echo "${#failed_runs[@]} run(s) with a failure; their logs are in $logs:"
echo "  run-NNN.log (ctest's output, each failed test's output after it), run-NNN.xml (every test's output)"
exit 1
