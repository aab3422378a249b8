#!/usr/bin/env bash
# What CI runs: checks the formatting, the include direction of the layers and that the views
# take their colours from the palette, builds Harvo's test suite (AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs it, then builds the optimised configuration with the
# benchmarks and runs each benchmark briefly so that none of them rots, and runs the tests that
# need no window in that configuration too.
# HARVO_JOBS limits the parallel build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's wall time, printed at the end, whether the run passed or not.
stage_times=()
stage() {
    local name=$1 began
    shift
    began=$(date +%s)
    "$@"
    stage_times+=("$(printf '%-44s %5d s' "$name" $(($(date +%s) - began)))")
}
print_stage_times() {
    local status=$?
    echo
    echo "Stages (wall time):"
    local line
    for line in "${stage_times[@]}"; do
        echo "  $line"
    done
    return $status
}
trap print_stage_times EXIT

stage "set-up" scripts/setup.sh

stage "checks" sh -c 'scripts/check-format.sh && scripts/check-includes.sh && scripts/check-colours.sh'

# Compiler cache entries hold paths relative to the checkout and not its folder's name, so that
# another clone of the same sources (CI's fresh one) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

jobs=${HARVO_JOBS:-$(nproc)}
# The tests that need a JACK server or a window each run in namespaces of their own
# (scripts/run-apart.sh), half as many at once as the other tests: they start servers and programs.
apart_jobs=$(((jobs + 1) / 2))
build_tests() {
    cmake -S . -B build/test -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug \
        -DHARVO_SANITIZE=ON \
        -DHARVO_BUILD_BENCH=OFF
    cmake --build build/test -j "$jobs"
}
stage "sanitizer build" build_tests

# The sanitizers' options, and what JACK left for the whole machine cleared while no server runs.
. scripts/test-env.sh
clear_jack_leftovers

# For the metadata database's sake (scripts/test-env.sh), the tests with a JACK server of their own
# ("OnJack") run apart from the others, which open JACK clients (every audio device scan does) in
# parallel: each in namespaces of its own where the machine allows it, else one at a time.
non_window_tests() {
    stage "$2 tests" ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 600 -LE window -E 'OnJack[.]'
    stage "$2 JACK tests" scripts/run-apart.sh "$1" "$apart_jobs" -LE window -R 'OnJack[.]'
}

# The tests labelled "window" drive real windows, the mouse and a real audio device: they run after
# the rest, apart from each other, and each waits for the state it needs rather than for a time, so
# they pass on their first try; a failure there is a fault to find, not a run to repeat.
non_window_tests build/test sanitizer
stage "sanitizer window tests" scripts/run-apart.sh build/test "$apart_jobs" -L window

# The optimised configuration is the one on stage: the tests that need no window run there too, so
# that a test which holds in one configuration only is seen (the benchmarks are built there anyway).
export HARVO_RELEASE_TESTS=ON
# The benchmarks paint views into images and load the test plug-ins, whose framework opens the X
# display at once (":0" where DISPLAY is unset): like the tests that need no window, they run on no
# display at all (":none" names no server), so that an X server coming and going there cannot end one.
stage "benchmarks (build and brief run)" env DISPLAY=:none scripts/bench.sh
stage "optimised build" scripts/build-release.sh
non_window_tests build/release optimised
