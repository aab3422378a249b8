#!/usr/bin/env bash
# Builds the optimised configuration in build/release: the program, the tools and the benchmarks,
# or only the targets named as arguments. HARVO_JOBS limits the parallel build jobs (default: every
# core). HARVO_RELEASE_TESTS=ON builds the test suite there too (what CI runs).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${HARVO_JOBS:-$(nproc)}
cmake -S . -B build/release -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DHARVO_BUILD_TESTS="${HARVO_RELEASE_TESTS:-OFF}" \
    -DHARVO_BUILD_BENCH=ON
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build build/release -j "$jobs" "${targets[@]}"
